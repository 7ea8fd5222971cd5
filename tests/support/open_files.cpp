/*
 * Compares the link target of each open descriptor with the absolute path as text, so a path that
 * leads through a symbolic link does not match.
 */
#include "open_files.h"

#include <QDir>
#include <QFileInfo>

namespace open_files {

bool is_open(const QString &path)
{
    const QString wanted = QFileInfo(path).absoluteFilePath();
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    const QStringList entries = descriptors.entryList(QDir::Files | QDir::System);
    for (const QString &entry : entries) {
        if (QFileInfo(descriptors.filePath(entry)).symLinkTarget() == wanted)
            return true;
    }
    return false;
}

} // namespace open_files
