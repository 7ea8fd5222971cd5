#include "updater/update_lock.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

// A launcher writes its name into the lock file right after creating it; a file that still
// has none after this long never will.
constexpr qint64 UNNAMED_LOCK_GRACE_MS = 10000;

} // namespace

UpdateLock::UpdateLock(const QString &game_dir)
    : path(game_dir + QLatin1Char('/') + QLatin1String(FILE_NAME)), file(path)
{
    // An update may take hours, so the lock never goes stale by age: only a dead owner counts.
    file.setStaleLockTime(0);
}

UpdateLock::Outcome UpdateLock::acquire()
{
    if (file.tryLock(0))
        return Outcome::Held;
    if (file.error() != QLockFile::LockFailedError)
        return Outcome::Unavailable;

    // With no age limit Qt only recognises a dead owner by the name in the file, so an empty
    // or garbled file would shut every launcher out for good.
    qint64 pid = 0;
    QString host, application;
    const QFileInfo info(path);
    const bool unnamed = !file.getLockInfo(&pid, &host, &application);
    // Either way round: a clock set back must not make a leftover look newly made for good.
    const bool old =
        qAbs(info.lastModified().msecsTo(QDateTime::currentDateTime())) > UNNAMED_LOCK_GRACE_MS;
    if (!unnamed || !old)
        return Outcome::HeldElsewhere;
    // Two launchers finding the same leftover must not both remove it, the second one the
    // first one's fresh lock; Qt guards its own stale-lock removal the same way.
    QLockFile removal(path + QStringLiteral(".rmlock"));
    if (removal.tryLock(0) && !file.getLockInfo(&pid, &host, &application) &&
        file.removeStaleLockFile() && file.tryLock(0))
        return Outcome::Held;
    return Outcome::HeldElsewhere;
}
