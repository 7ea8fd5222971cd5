#include "updater/on_disk_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

bool is_inside(const QString &real_root, const QString &real_path)
{
    if (real_path == real_root)
        return true;
    const QString prefix =
        real_root.endsWith(QLatin1Char('/')) ? real_root : real_root + QLatin1Char('/');
    return real_path.startsWith(prefix);
}

QString parent_of(const QString &real_path)
{
    const int slash = real_path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? real_path.left(1) : real_path.left(slash);
}

// One step of the walk from the real place `current` (which holds no link) by `name`: the real
// place reached, or an empty string when it cannot be known (a link that leads nowhere).
QString step(const QString &current, const QString &name)
{
    if (name == QLatin1String("."))
        return current;
    if (name == QLatin1String(".."))
        return parent_of(current);
    const QString next =
        current + (current.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + name;
    // Looked at by name alone, so only links cost a full resolution.
#ifdef Q_OS_WIN
    const QFileInfo info(next);
    const bool is_link = info.isSymbolicLink() || info.isJunction();
#else
    // The file check walks every listed file: a bare lstat costs a fraction of a QFileInfo.
    struct stat status;
    const bool is_link =
        ::lstat(QFile::encodeName(next).constData(), &status) == 0 && S_ISLNK(status.st_mode);
#endif
    return is_link ? QFileInfo(next).canonicalFilePath() : next;
}

} // namespace

namespace on_disk_path {

bool stays_inside(const QString &root, const QString &relative)
{
    return Walker(root).stays_inside(relative);
}

Walker::Walker(const QString &root) : real_root(QFileInfo(root).canonicalFilePath()) {}

bool Walker::stays_inside(const QString &relative, Last last)
{
    // A game folder that does not exist yet holds no links; the text decides alone.
    if (real_root.isEmpty())
        return !QDir::isAbsolutePath(relative);

    QString current = real_root;
    QString prefix;
    const QStringList names = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int i = 0; i < names.size(); ++i) {
        prefix += QLatin1Char('/') + names[i];
        const auto known = real_prefixes.constFind(prefix);
        if (known != real_prefixes.constEnd()) {
            current = known.value();
        } else {
            current = step(current, names[i]);
            if (!current.isEmpty() && !is_inside(real_root, current))
                current.clear();
            // Folders recur from file to file; a file's own name is looked at once.
            if (i + 1 < names.size() || last == Last::Folder)
                real_prefixes.insert(prefix, current);
        }
        if (current.isEmpty())
            return false;
    }
    return true;
}

} // namespace on_disk_path
