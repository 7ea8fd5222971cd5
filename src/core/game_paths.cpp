/*
 * Judges by text alone, without looking at the disk, which names a manifest may use below the game
 * folder, and derives the names and forms that keys are compared by. entry_is_safe gives the yes
 * or no, while key_problem puts a reason into words, checks more, and asks entry_is_safe last.
 * Both rest on the same helpers for staying inside the root, device names, reserved names and
 * lengths. The helpers that explain a refusal return an empty string when they find nothing.
 */
#include "core/game_paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QStringList>

#include <algorithm>

namespace game_paths {

bool stays_inside(const QString &root, const QString &relative)
{
    if (QDir::isAbsolutePath(relative))
        return false;
    // cleanPath resolves ".." in the text only: root "/g" with "a/../../h" becomes "/h" and is
    // refused.
    const QString clean_root = QDir::cleanPath(root);
    const QString joined = QDir::cleanPath(root + QLatin1Char('/') + relative);
    // The added slash matters: without it "/g2/x", reached from root "/g" by "../g2/x", would
    // count as inside.
    return joined == clean_root || joined.startsWith(clean_root + QLatin1Char('/'));
}

namespace {

// Covers U+007F to U+009F as well as everything below U+0020, so it is wider than the character
// test in key_problem.
bool has_control_character(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// Refused is for keys, Ignored for an entry's "path", where "a//b" and "a/" still name one folder.
enum class EmptyComponents { Refused, Ignored };

// Stricter than stays_inside: "a/../b" ends inside the root but is refused, since it is a second
// spelling of "b". An empty text splits into one empty component, so an empty key is refused too.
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
    // Still needed after the loop: with empty components ignored, "/etc" gets through it and is
    // stopped here as an absolute path.
    return stays_inside(root, relative);
}

} // namespace

bool entry_is_safe(const QString &root, const QString &key, const QString &path)
{
    if (!names_one_place(root, key, EmptyComponents::Refused) ||
        !launcher_name_problem(key).isEmpty() || !name_length_problem(key).isEmpty())
        return false;
    // Accepted ahead of the component checks, which would refuse ".".
    if (path.isEmpty() || path == QLatin1String("."))
        return true;
    if (!names_one_place(root, path, EmptyComponents::Ignored) ||
        !launcher_name_problem(path).isEmpty())
        return false;
    // Measured here and not by name_length_problem, which would hold the last name to the shorter
    // limit of a file, while a "path" names folders only.
    const QStringList folders = path.split(QLatin1Char('/'));
    for (const QString &folder : folders) {
        if (folder.toUtf8().size() > MAX_NAME_BYTES)
            return false;
    }
    return true;
}

// Only the name from the manifest is folded, so the constants it is compared with must stay in
// lowercase.
QString launcher_name_problem(const QString &relative)
{
    // The lock and the chunk store lie directly in the game folder, so only the first component is
    // compared with them. Skipping empty parts keeps a doubled or leading slash from shifting
    // which one is first.
    const QStringList components = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!components.isEmpty() &&
        components.first().toCaseFolded() == QLatin1String(UPDATE_LOCK_NAME))
        return QStringLiteral("\"%1\" is the launcher's update lock").arg(components.first());
    if (!components.isEmpty() &&
        components.first().toCaseFolded() == QLatin1String(CHUNK_STORE_NAME))
        return QStringLiteral("\"%1\" is the launcher's store of fetched chunks")
            .arg(components.first());
    // A partial file lies beside its key in whatever folder that is, so this ending is refused at
    // every level, for folders too.
    for (const QString &component : components) {
        if (component.toCaseFolded().endsWith(QLatin1String(PARTIAL_SUFFIX)))
            return QStringLiteral("names ending in \"%1\" are the launcher's unfinished files")
                .arg(QLatin1String(PARTIAL_SUFFIX));
    }
    return QString();
}

QString name_length_problem(const QString &key)
{
    const QStringList components = key.split(QLatin1Char('/'));
    for (int i = 0; i < components.size(); ++i) {
        const bool last = i == components.size() - 1;
        const int limit = last ? MAX_KEY_NAME_BYTES : MAX_NAME_BYTES;
        // Bytes, not characters: a name of 200 letters "é" takes 400 and is too long.
        const int bytes = components.at(i).toUtf8().size();
        if (bytes > limit)
            return QStringLiteral("%1 name of %2 bytes (UTF-8); at most %3 fit, the archive's "
                                  "\".bz2\" included")
                .arg(last ? QStringLiteral("file") : QStringLiteral("folder"))
                .arg(bytes)
                .arg(limit);
    }
    return QString();
}

// "nul .txt" is cut to "nul ", then to "NUL", and is found.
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
    // The length test also guards the at(3) below. "COM" and "COM10" are ordinary names, and so is
    // "COM0" by the digit test.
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
    const QLatin1String suffix(PARTIAL_SUFFIX);
    const int slash = key.lastIndexOf(QLatin1Char('/'));
    const QString folder = key.left(slash + 1);
    const QString name = key.mid(slash + 1);
    const QByteArray utf8 = name.toUtf8();
    // With a suffix of 11 bytes, a name of up to 244 bytes simply gets it appended.
    if (utf8.size() + suffix.size() <= MAX_NAME_BYTES)
        return key + suffix;
    // "~", 16 hexadecimal digits of the whole name's digest, and the suffix.
    const QString tail =
        QLatin1Char('~') +
        QString::fromLatin1(
            QCryptographicHash::hash(utf8, QCryptographicHash::Md5).toHex().left(16)) +
        suffix;
    QString front = name;
    // The tail is plain ASCII, 28 characters and as many bytes, which leaves 227 bytes for the
    // front. A name of 250 ASCII letters keeps its first 227, and the digest, taken over all 250,
    // tells it from another name with the same front.
    while (front.toUtf8().size() + tail.size() > MAX_NAME_BYTES) {
        front.chop(1);
        // Never half a surrogate pair.
        if (!front.isEmpty() && front.at(front.size() - 1).isHighSurrogate())
            front.chop(1);
    }
    return folder + front + tail;
}

// Takes the list by value and folds it in place, so a caller that moves its list in pays for no
// second one. Keys that differ only in case stay as equal neighbours, which the binary search does
// not mind.
FoldedKeys::FoldedKeys(QVector<QString> keys) : sorted(std::move(keys))
{
    for (QString &key : sorted)
        key = key.toCaseFolded();
    // Keys in lowercase come sorted already, in the manifest's order.
    if (!std::is_sorted(sorted.cbegin(), sorted.cend()))
        std::sort(sorted.begin(), sorted.end());
}

bool FoldedKeys::contains(const QString &name) const
{
    // The name must be folded just as the keys were, or the search would look in the wrong place
    // of the sorted list.
    return std::binary_search(sorted.cbegin(), sorted.cend(), name.toCaseFolded());
}

// With the keys "Map" and "map.bz2", the archive of "Map" folds to the second key and is found.
bool archive_is_another_key(const QString &key, const FoldedKeys &keys)
{
    return keys.contains(content_names::archive_of(key)) || keys.contains(partial_name_of(key));
}

// Works on each component, as folder names lose their trailing dots and spaces too:
// "Data./Readme.TXT " becomes "data/readme.txt" under the Windows rules.
QString same_file_form(const QString &key, NameRules rules)
{
    if (rules == NameRules::Exact)
        return key;
    QStringList components = key.split(QLatin1Char('/'));
    for (QString &component : components) {
        int end = component.size();
        while (end > 0 && (component.at(end - 1) == QLatin1Char('.') ||
                           component.at(end - 1) == QLatin1Char(' ')))
            --end;
        // "." and ".." keep their meaning; no safe key holds them anyway.
        if (end > 0)
            component.truncate(end);
        component = component.toCaseFolded();
    }
    return components.join(QLatin1Char('/'));
}

// The order decides which reason is given when several apply: the specific ones come first, the
// general one last.
QString key_problem(const QString &root, const QString &key)
{
    // Must look at the whole key, as the split below knows only "/".
    if (key.contains(QLatin1Char('\\')))
        return QStringLiteral("backslash in the name (Windows reads it as a folder separator)");
    const QStringList components = key.split(QLatin1Char('/'));
    for (const QString &component : components) {
        if (component.isEmpty() || component == QLatin1String("."))
            return QStringLiteral("empty or \".\" path component");
        if (component == QLatin1String(".."))
            return QStringLiteral("\"..\" path component");
        for (const QChar c : component) {
            // A control character cannot be shown in a message, so a tab is reported as "U+0009".
            if (c.unicode() < 0x20 || QStringLiteral("<>:\"|?*").contains(c))
                return QStringLiteral("character %1 is not allowed in Windows file names")
                    .arg(c.unicode() < 0x20
                             ? QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))
                             : QString(c));
        }
        // "." and ".." have returned above with reasons of their own, so this meets names such as
        // "readme.".
        if (component.endsWith(QLatin1Char(' ')) || component.endsWith(QLatin1Char('.')))
            return QStringLiteral("Windows drops a trailing space or dot from names");
        if (is_device_name(component))
            return QStringLiteral("\"%1\" is a device name on Windows").arg(component);
    }
    if (!stays_inside(root, key))
        return QStringLiteral("leads outside the game folder");
    const QString reserved = launcher_name_problem(key);
    if (!reserved.isEmpty())
        return reserved;
    const QString too_long = name_length_problem(key);
    if (!too_long.isEmpty())
        return too_long;
    // Catches what has no reason of its own above, such as U+007F in a name, so that nothing is
    // published that the launcher skips. The empty "path" passes, which leaves the key alone to be
    // judged.
    if (!entry_is_safe(root, key, QString()))
        return QStringLiteral("the launcher would skip this name");
    return QString();
}

} // namespace game_paths
