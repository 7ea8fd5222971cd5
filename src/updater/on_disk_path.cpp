#include "updater/on_disk_path.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

bool is_inside(const QString &real_root, const QString &real_path)
{
    return real_path == real_root || real_path.startsWith(real_root + QLatin1Char('/')) ||
           (real_root.endsWith(QLatin1Char('/')) && real_path.startsWith(real_root));
}

QString parent_of(const QString &real_path)
{
    const int slash = real_path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? real_path.left(1) : real_path.left(slash);
}

} // namespace

namespace on_disk_path {

bool stays_inside(const QString &root, const QString &relative)
{
    const QString real_root = QFileInfo(root).canonicalFilePath();
    // A game folder that does not exist yet holds no links; the text decides alone.
    if (real_root.isEmpty())
        return !QDir::isAbsolutePath(relative);

    // `current` never holds a link, so ".." is its textual parent, as for the system.
    QString current = real_root;
    const QStringList names = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &name : names) {
        if (name == QLatin1String("."))
            continue;
        if (name == QLatin1String("..")) {
            current = parent_of(current);
        } else {
            current +=
                (current.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + name;
            // Checked by name alone (lstat), so only links cost a full resolution.
            const QFileInfo info(current);
            if (info.isSymbolicLink() || info.isJunction()) {
                current = info.canonicalFilePath();
                if (current.isEmpty())
                    return false;
            }
        }
        if (!is_inside(real_root, current))
            return false;
    }
    return true;
}

} // namespace on_disk_path
