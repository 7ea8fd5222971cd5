/*
 * Deletes a folder tree, file or link by name; a name already free counts as success.
 */
#include "updater/leftover_removal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool remove_leftover(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    if (QFile::remove(path))
        return true;
    const QFileInfo after(path);
    // exists() follows links, so it is false for a dangling one.
    return !after.exists() && !after.isSymLink();
}
