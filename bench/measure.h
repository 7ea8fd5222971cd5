#pragma once

#include <QByteArray>
#include <QFile>

namespace measure {

// Peak resident set size of this process so far, in kB, as the kernel counts it (VmHWM).
inline qint64 peak_rss_kb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Decimal megabytes per second, as the standard tools print them.
inline double mb_per_s(qint64 bytes, qint64 nanoseconds)
{
    return nanoseconds > 0 ? bytes / 1e6 / (nanoseconds / 1e9) : 0;
}

} // namespace measure
