/*
 * Drives the helper program through its pipes: the constructor blocks until "locked" arrives,
 * release() closes its input so that it ends by itself, and crash() kills it.
 */
#include "lock_holder.h"

LockHolder::LockHolder(const QString &lock_file)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(WT_LOCK_HOLDER_EXE), {lock_file});
    // A helper that exits without that line leaves this false.
    locked = process.waitForStarted(10000) && process.waitForReadyRead(10000) &&
             process.readLine() == "locked\n";
}

LockHolder::~LockHolder()
{
    if (process.state() != QProcess::NotRunning)
        release();
}

void LockHolder::release()
{
    process.closeWriteChannel();
    process.waitForFinished(10000);
    locked = false;
}

void LockHolder::crash()
{
    process.kill();
    // Reaped here, so its process id names no process at all any more.
    process.waitForFinished(10000);
    locked = false;
}
