#pragma once

#include "updater/download_error.h"

#include <QString>

// The updater's view of the disk under the game folder.
namespace disk_space {

// True while writing `more` bytes into `folder` still leaves the free-space reserve
// (archive_limits::free_space_reserve) untouched; also true when the system cannot tell.
bool leaves_reserve(const QString &folder, qint64 more);

// The cause of the file call that failed just now in `folder`: read from errno (and the system's
// last error on Windows), then, for writes that report neither, from a volume with next to
// nothing free.
FailureCause cause_of_last_failure(const QString &folder);

} // namespace disk_space
