#pragma once

#include <QImage>
#include <QVector>

namespace art {

// The sizes the launcher's icon carries, smallest first.
const QVector<int> &iconSizes();

// The icon at every size: a round badge with a crooked cottage on a green hill under a warm sky.
// Each size is drawn, not scaled, and the smallest ones drop the finer details.
QVector<QImage> drawIconImages();

} // namespace art
