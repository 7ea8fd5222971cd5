#include "core/game_paths.h"

#include <QDir>
#include <QStringList>

namespace game_paths {

bool stays_inside(const QString &root, const QString &relative)
{
    if (QDir::isAbsolutePath(relative))
        return false;
    const QString clean_root = QDir::cleanPath(root);
    const QString joined = QDir::cleanPath(root + QLatin1Char('/') + relative);
    return joined == clean_root || joined.startsWith(clean_root + QLatin1Char('/'));
}

bool entry_is_safe(const QString &root, const QString &key, const QString &path)
{
    if (!stays_inside(root, key))
        return false;
    return path.isEmpty() || stays_inside(root, path);
}

QString key_problem(const QString &root, const QString &key)
{
    if (key.contains(QLatin1Char('\\')))
        return QStringLiteral("backslash in the name (Windows reads it as a folder separator)");
    const QStringList components = key.split(QLatin1Char('/'));
    for (const QString &component : components) {
        if (component.isEmpty() || component == QLatin1String("."))
            return QStringLiteral("empty or \".\" path component");
        if (component == QLatin1String(".."))
            return QStringLiteral("\"..\" path component");
        for (const QChar c : component) {
            if (c.unicode() < 0x20 || QStringLiteral("<>:\"|?*").contains(c))
                return QStringLiteral("character %1 is not allowed in Windows file names")
                    .arg(c.unicode() < 0x20
                             ? QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))
                             : QString(c));
        }
        if (component.endsWith(QLatin1Char(' ')) || component.endsWith(QLatin1Char('.')))
            return QStringLiteral("Windows drops a trailing space or dot from names");
    }
    if (!entry_is_safe(root, key, QString()))
        return QStringLiteral("leads outside the game folder");
    return QString();
}

} // namespace game_paths
