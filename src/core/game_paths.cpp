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

namespace {

bool has_control_character(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

enum class EmptyComponents { Refused, Ignored };

bool names_one_place(const QString &root, const QString &relative, EmptyComponents empty)
{
    if (has_control_character(relative) || relative.contains(QLatin1Char('\\')))
        return false;
    const QStringList components = relative.split(QLatin1Char('/'));
    for (const QString &component : components) {
        if (component.isEmpty() && empty == EmptyComponents::Ignored)
            continue;
        if (component.isEmpty() || component == QLatin1String(".") ||
            component == QLatin1String("..") || is_device_name(component))
            return false;
    }
    return stays_inside(root, relative);
}

} // namespace

bool entry_is_safe(const QString &root, const QString &key, const QString &path)
{
    if (!names_one_place(root, key, EmptyComponents::Refused))
        return false;
    return path.isEmpty() || path == QLatin1String(".") ||
           names_one_place(root, path, EmptyComponents::Ignored);
}

bool is_device_name(const QString &component)
{
    // Windows ignores what follows the first dot, and trailing blanks before it.
    QString stem = component.section(QLatin1Char('.'), 0, 0);
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    stem = stem.toUpper();
    static const QStringList plain{QStringLiteral("CON"), QStringLiteral("PRN"),
                                   QStringLiteral("AUX"), QStringLiteral("NUL")};
    if (plain.contains(stem))
        return true;
    if (stem.size() != 4 ||
        !(stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))))
        return false;
    const QChar digit = stem.at(3);
    // The superscript digits are device names too.
    return (digit >= QLatin1Char('1') && digit <= QLatin1Char('9')) || digit == QChar(0x00B9) ||
           digit == QChar(0x00B2) || digit == QChar(0x00B3);
}

QString partial_name_of(const QString &key)
{
    return key + QStringLiteral(".wt-partial");
}

bool archive_is_another_key(const QString &key, const QSet<QString> &folded_keys)
{
    return folded_keys.contains((key + QStringLiteral(".bz2")).toCaseFolded()) ||
           folded_keys.contains(partial_name_of(key).toCaseFolded());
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
        if (is_device_name(component))
            return QStringLiteral("\"%1\" is a device name on Windows").arg(component);
    }
    if (!stays_inside(root, key))
        return QStringLiteral("leads outside the game folder");
    if (!entry_is_safe(root, key, QString()))
        return QStringLiteral("the launcher would skip this name");
    return QString();
}

} // namespace game_paths
