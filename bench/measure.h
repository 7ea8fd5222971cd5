#pragma once

#include <QByteArray>
#include <QFile>

#include <ctime>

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

// CPU time of this whole process so far (every thread), in seconds.
inline double process_cpu_s()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// CPU time of the calling thread so far, in seconds.
inline double thread_cpu_s()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// The load average over 1, 5 and 15 minutes, as /proc/loadavg gives it ("2.96 3.23 2.44").
inline QString load_average()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    const QList<QByteArray> fields = file.readAll().split(' ');
    return QString::fromLatin1(fields.mid(0, 3).join(' '));
}

// Decimal megabytes per second, as the standard tools print them.
inline double mb_per_s(qint64 bytes, qint64 nanoseconds)
{
    return nanoseconds > 0 ? bytes / 1e6 / (nanoseconds / 1e9) : 0;
}

} // namespace measure
