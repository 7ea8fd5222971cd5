/*
 * Gets the test program into its own mount namespace by running it twice. The first pass of
 * enter() sets a marker in the environment and replaces itself with unshare running the same
 * command line; the second finds the marker and clears `reason`. An empty `reason` is what
 * available() reports, and mount_tmpfs() mounts nothing without it.
 */
#include "private_mounts.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdlib>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace private_mounts {

namespace {

const char *const INSIDE = "WT_PRIVATE_MOUNT_NAMESPACE";
std::string reason = "the test program did not call private_mounts::enter";

std::vector<std::string> unshare_command()
{
    std::vector<std::string> command{"unshare", "--mount", "--propagation", "private"};
    // Index 2 is just behind "--mount", so "--propagation" keeps its value "private" next to it.
    if (geteuid() != 0)
        command.insert(command.begin() + 2, "--map-root-user");
    return command;
}

// Runs `command` with `argument` appended and waits; true when it ran and exited 0.
bool runs(std::vector<std::string> command, const std::string &argument)
{
    command.push_back(argument);
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        std::vector<char *> argv;
        for (std::string &part : command)
            argv.push_back(&part[0]);
        argv.push_back(nullptr);
        if (!freopen("/dev/null", "w", stderr))
            _exit(126);
        execvp(argv[0], argv.data());
        // _exit skips the exit handlers and buffered output that the child copied from the test
        // program.
        _exit(127);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

void enter(int argc, char **argv)
{
    if (std::getenv(INSIDE)) {
        reason.clear();
        return;
    }
    // Tried in a child first: once execvp succeeds there is no way back, and an unshare that then
    // failed would end the test program.
    if (!runs(unshare_command(), "true")) {
        reason = "no private mount namespace can be made here (unshare --mount failed), so no "
                 "tmpfs of a chosen size can be mounted";
        return;
    }
    // Must be set before execvp, or the second pass would start a third, and so on.
    setenv(INSIDE, "1", 1);
    std::vector<std::string> command = unshare_command();
    for (int i = 0; i < argc; ++i)
        command.push_back(argv[i]);
    std::vector<char *> arguments;
    for (std::string &part : command)
        arguments.push_back(&part[0]);
    arguments.push_back(nullptr);
    execvp(arguments[0], arguments.data());
    // Reached only when execvp failed.
    unsetenv(INSIDE);
    reason = "unshare could not be started";
}

bool available()
{
    return reason.empty();
}

const char *why_not()
{
    return reason.c_str();
}

bool mount_tmpfs(const QString &folder, qint64 bytes, qint64 inodes)
{
    if (!available() || !QDir().mkpath(folder))
        return false;
    // 1048576 bytes and 16 inodes give "mode=0755,size=1048576,nr_inodes=16".
    QByteArray options = "mode=0755,size=" + QByteArray::number(bytes);
    if (inodes > 0)
        options += ",nr_inodes=" + QByteArray::number(inodes);
    return mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) ==
           0;
}

void unmount(const QString &folder)
{
    // MNT_DETACH succeeds even while files on it are still open.
    umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
}

bool remount_read_only(const QString &folder)
{
    return mount(nullptr, QFile::encodeName(folder).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                 nullptr) == 0;
}

qint64 free_bytes(const QString &folder)
{
    struct statvfs volume;
    if (statvfs(QFile::encodeName(folder).constData(), &volume) != 0)
        return -1;
    // Blocks are counted in units of f_frsize: 256 free blocks of 4096 bytes are 1048576.
    return qint64(volume.f_bavail) * qint64(volume.f_frsize);
}

qint64 total_bytes(const QString &folder)
{
    struct statvfs volume;
    if (statvfs(QFile::encodeName(folder).constData(), &volume) != 0)
        return -1;
    return qint64(volume.f_blocks) * qint64(volume.f_frsize);
}

} // namespace private_mounts
