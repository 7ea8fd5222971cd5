#include "updater/disk_space.h"

#include "core/archive_limits.h"
#include "native/native_disk.h"

#include <QDir>
#include <QFileInfo>

namespace disk_space {

bool leaves_reserve(const QString &folder, qint64 more)
{
    unsigned long long available = 0, total = 0;
    if (!native_disk::volume_space(folder.toStdString(), available, total))
        return true;
    const qint64 reserve = archive_limits::free_space_reserve(static_cast<qint64>(total));
    // With a reserve of 100, 30 more bytes pass at 130 available but not at 129.
    return static_cast<qint64>(available) >= reserve + more;
}

FailureCause cause_of_last_failure(const QString &folder)
{
    switch (native_disk::last_failure()) {
    case native_disk::Failure::DiskFull:
        return FailureCause::DiskFull;
    case native_disk::Failure::ReadOnly:
        return FailureCause::ReadOnly;
    case native_disk::Failure::Other:
        break;
    }
    // A folder that could not be made fails the file below it as "no such file": on a first
    // install below a folder of another user, or on a read-only disk. What could not be written
    // is the nearest folder that exists.
    QFileInfo existing(folder);
    while (!existing.exists() && !existing.isRoot() &&
           existing.absolutePath() != existing.absoluteFilePath())
        existing = QFileInfo(existing.absolutePath());
    if (existing.isDir() && !existing.isWritable())
        return FailureCause::ReadOnly;
    // Less than what one more write of a download would need.
    constexpr unsigned long long NEXT_TO_NOTHING = 128 * 1024;
    unsigned long long available = 0, total = 0;
    if (native_disk::volume_space(folder.toStdString(), available, total) &&
        available < NEXT_TO_NOTHING)
        return FailureCause::DiskFull;
    return FailureCause::Unknown;
}

} // namespace disk_space
