#pragma once

#include <QString>

namespace open_files {

// True while this process holds a file descriptor on `path` (read from /proc/self/fd): a file
// left open after the code that wrote it returned is a handle leak, and on Windows a file that
// nobody else may replace or delete.
bool is_open(const QString &path);

} // namespace open_files
