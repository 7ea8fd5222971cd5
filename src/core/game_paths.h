#pragma once

#include "core/content_names.h"

#include <QString>
#include <QVector>

// Where a manifest may put things. The launcher skips an entry these rules reject, and the
// publisher refuses to publish a game file they would reject, so both ends agree.
namespace game_paths {

// The file in the game folder that an updating launcher holds, so a second one stays out.
constexpr const char *UPDATE_LOCK_NAME = "wt-launcher-update.lock";
// The folder in the game folder where the launcher keeps the chunks an unfinished update fetched,
// so that the next Play need not fetch them again.
constexpr const char *CHUNK_STORE_NAME = "wt-launcher-chunks";
// The ending of the file the launcher decodes an archive into (see partial_name_of).
constexpr const char *PARTIAL_SUFFIX = ".wt-partial";

// The longest name of one file or folder, in UTF-8 bytes: the limit of the file systems the game
// lands on (255 UTF-16 units on Windows, never more than the UTF-8 bytes of the same name). A
// key's last name is shorter by the archive's ending, since "<name>.bz2" must fit as well.
constexpr int MAX_NAME_BYTES = 255;
constexpr int MAX_KEY_NAME_BYTES = MAX_NAME_BYTES - content_names::ARCHIVE_SUFFIX_LENGTH;

// True when `relative` is a relative path that stays inside `root` once "." and ".." are
// resolved; the root itself counts as inside. Absolute paths never pass.
bool stays_inside(const QString &root, const QString &relative);

// True when the launcher may act on a manifest entry with this key and "path" below `root`:
// it creates, reads, writes and requests nothing for any other entry. A key must name one file
// the same way everywhere: relative, inside the root, not empty, no empty, "." or ".."
// component, no backslash, no control character (the file calls would cut the name at a NUL),
// and no Windows device name. A "path" may be empty or "."; otherwise the same holds for it,
// but for empty components, which folder creation ignores.
bool entry_is_safe(const QString &root, const QString &key, const QString &path);

// True for a name that Windows opens as a device instead of a file, whatever follows it after
// a dot and in any case: CON, PRN, AUX, NUL, COM1-COM9 and LPT1-LPT9 ("nul.dat", "Com1.txt").
bool is_device_name(const QString &component);

// The file the launcher decodes `key` into before that takes the key's place in one step:
// "<key>.wt-partial", beside it. When that name would be longer than MAX_NAME_BYTES, its front
// part is kept and a digest of the whole name follows, so it still fits and is still fixed for
// the key: a leftover is found again by the next extraction of the same file.
QString partial_name_of(const QString &key);

// Why the launcher keeps a key or "path" for itself, or an empty string: its update lock and its
// chunk store (and anything below those names), and any name ending in ".wt-partial" (case-folded,
// as Windows compares). The launcher skips such entries and the publisher refuses such files.
QString launcher_name_problem(const QString &relative);

// Why a key's names are too long to install, or an empty string: a folder name over
// MAX_NAME_BYTES or a file name over MAX_KEY_NAME_BYTES (UTF-8 bytes).
QString name_length_problem(const QString &key);

// The keys of a manifest as a disk that folds case, as Windows does, sees them: whether a name
// is one of them there. A sorted list, since in a hash table a million keys take five times
// the room.
class FoldedKeys {
public:
    FoldedKeys() = default;
    // The keys as listed, in any order.
    explicit FoldedKeys(QVector<QString> keys);
    // `name` as it stands, before folding.
    bool contains(const QString &name) const;

private:
    QVector<QString> sorted;
};

// True when the archive the launcher downloads for `key` ("<key>.bz2"), or the partial file it
// decodes it into, would be the file of another key of `keys`, on a disk that folds case.
// Updating that key would overwrite and then delete the other file.
bool archive_is_another_key(const QString &key, const FoldedKeys &keys);

// How a system tells files apart. Windows compares names without regard to case and drops the
// dots and spaces that end a name, so "Readme.txt", "README.txt" and "readme.txt. " are one file
// there; elsewhere a name is its exact characters.
enum class NameRules { Windows, Exact };
#ifdef Q_OS_WIN
constexpr NameRules THIS_SYSTEM = NameRules::Windows;
#else
constexpr NameRules THIS_SYSTEM = NameRules::Exact;
#endif

// The form of `key` under which two keys name the same file by `rules`: equal forms, one file.
QString same_file_form(const QString &key, NameRules rules = THIS_SYSTEM);

// Why a game file with this key cannot be published, or an empty string if it can. Stricter
// than entry_is_safe: keys are checked as Windows will treat them, since that is where the
// launcher runs, so a published name always lands as the same file on every player's disk.
QString key_problem(const QString &root, const QString &key);

} // namespace game_paths
