/*
 * Keeps one list of encoded paths and a flag that says whether they are still to be removed. arm()
 * fills the list and installs the exit and signal hooks once; whichever hook runs first takes the
 * flag and deletes the files, and disarm() only lowers it.
 */
#include "app/instance_files_cleanup.h"

#include <QFile>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Encoded once while arming: a signal handler may not allocate or call into Qt.
#ifdef Q_OS_WIN
using NativePath = std::wstring;
NativePath native_path(const QString &path)
{
    return path.toStdWString();
}
void remove_native(const NativePath &path)
{
    _wremove(path.c_str());
}
#else
using NativePath = QByteArray;
NativePath native_path(const QString &path)
{
    return QFile::encodeName(path);
}
void remove_native(const NativePath &path)
{
    std::remove(path.constData()); // unlink(): safe in a signal handler
}
#endif

std::vector<NativePath> &armed_paths()
{
    static std::vector<NativePath> paths;
    return paths;
}
std::atomic<bool> armed{false};

void remove_armed_files()
{
    if (!armed.exchange(false))
        return;
    for (const NativePath &path : armed_paths())
        remove_native(path);
}

extern "C" void remove_at_exit()
{
    remove_armed_files();
}

#ifndef Q_OS_WIN
extern "C" void remove_and_end(int signal_number)
{
    remove_armed_files();
    // With the default action back, raising the signal again lets the process end by it, so its
    // parent sees the true cause.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}
#endif

} // namespace

namespace instance_files_cleanup {

void arm(const QStringList &paths)
{
    static bool installed = false;
    // Lowered first, so a signal during the refill does not walk a half-built list.
    armed = false;
    armed_paths().clear();
    for (const QString &path : paths)
        armed_paths().push_back(native_path(path));
    armed = true;
    if (installed)
        return;
    installed = true;
    // Registered after the list's first use above: exit runs in reverse order, so the files are
    // removed before the list is destroyed.
    std::atexit(remove_at_exit);
#ifndef Q_OS_WIN
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal_number, remove_and_end);
#endif
}

void disarm()
{
    armed = false;
}

} // namespace instance_files_cleanup
