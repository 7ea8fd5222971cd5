#pragma once

#include <QByteArray>
#include <QImage>
#include <QVector>

namespace art {

// A Windows icon file holding `images` (square, at most 256 pixels) at 32 bits per pixel.
// The 256-pixel image is stored as PNG, the smaller ones as uncompressed bitmaps, which is the
// mix every Windows version since Vista reads and older tools still understand.
QByteArray icoFile(const QVector<QImage> &images);

} // namespace art
