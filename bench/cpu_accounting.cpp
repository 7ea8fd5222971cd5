/*
 * Adds up CPU seconds, for nginx by scanning /proc for the master and its direct children, and for
 * the benchmark itself through getrusage.
 */
#include "cpu_accounting.h"

#include <QDir>
#include <QFile>

#include <sys/resource.h>
#include <unistd.h>

namespace bench {

double server_cpu_s(const QString &pid_file)
{
    QFile file(pid_file);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QString master = QString::fromLatin1(file.readAll().trimmed());
    if (master.isEmpty())
        return -1;
    double ticks = 0;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat("/proc/" + entry + "/stat");
        // Only folders named by a number are processes. One that ends during the scan fails to
        // open and is skipped.
        if (!entry.at(0).isDigit() || !stat.open(QIODevice::ReadOnly))
            continue;
        // After the command's closing parenthesis: state, ppid, ... utime (14th), stime (15th).
        const QByteArray line = stat.readAll();
        // The command may itself hold spaces or parentheses, so the split starts after the last
        // one. The state is then field 0, and the 14th value is at index 11.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (entry == master || QString::fromLatin1(fields.value(1)) == master)
            ticks += fields.value(11).toDouble() + fields.value(12).toDouble();
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double own_and_children_cpu_s()
{
    double seconds = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        seconds += usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                   (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return seconds;
}

} // namespace bench
