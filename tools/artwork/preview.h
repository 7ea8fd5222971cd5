#pragma once

#include <QDir>
#include <QImage>

namespace art {

// The pictures of `dir` laid out as the launcher window places them (idle state, Settings
// disabled, placeholder version lines), for judging the artwork without building the launcher.
QImage composePreview(const QDir &dir, const QString &body_family);

} // namespace art
