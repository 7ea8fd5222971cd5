/*
 * Picks the folder for a run's files and reports whether it lies in memory. That answer comes from
 * asking the file system, even for a folder the caller chose; a failed query counts as not in
 * memory.
 */
#include "work_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <linux/magic.h>
#include <sys/vfs.h>

namespace bench {

namespace {

bool is_tmpfs(const QString &path)
{
    struct statfs about {};
    return statfs(QFile::encodeName(path).constData(), &about) == 0 && about.f_type == TMPFS_MAGIC;
}

} // namespace

WorkFolder work_folder(const QString &chosen)
{
    if (!chosen.isEmpty())
        return {chosen, is_tmpfs(chosen)};
    const QString shared_memory = QStringLiteral("/dev/shm");
    if (is_tmpfs(shared_memory) && QFileInfo(shared_memory).isWritable())
        return {shared_memory, true};
    return {QDir::tempPath(), is_tmpfs(QDir::tempPath())};
}

} // namespace bench
