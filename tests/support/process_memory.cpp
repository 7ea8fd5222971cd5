/*
 * Scans the status text for one line and converts its figure to bytes.
 */
#include "process_memory.h"

#include <QFile>

namespace process_memory {

qint64 resident_bytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (!line.startsWith("VmRSS:"))
            continue;
        // "VmRSS:     12345 kB"
        bool ok = false;
        // The six characters of "VmRSS:" and the padding go, and 12345 becomes 12641280 bytes.
        const qint64 kib = line.mid(6).trimmed().split(' ').value(0).toLongLong(&ok);
        return ok ? kib * 1024 : -1;
    }
    return -1;
}

} // namespace process_memory
