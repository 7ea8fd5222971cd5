#pragma once

#include <QSet>
#include <QString>

// Where a manifest may put things. The launcher skips an entry these rules reject, and the
// publisher refuses to publish a game file they would reject, so both ends agree.
namespace game_paths {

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
// "<key>.wt-partial", beside it.
QString partial_name_of(const QString &key);

// True when the archive the launcher downloads for `key` ("<key>.bz2"), or the partial file it
// decodes it into, would be the file of another key, on a disk that folds case as Windows
// does; `folded_keys` holds every key of the manifest, case-folded. Updating that key would
// overwrite and then delete the other file.
bool archive_is_another_key(const QString &key, const QSet<QString> &folded_keys);

// Why a game file with this key cannot be published, or an empty string if it can. Stricter
// than entry_is_safe: keys are checked as Windows will treat them, since that is where the
// launcher runs, so a published name always lands as the same file on every player's disk.
QString key_problem(const QString &root, const QString &key);

} // namespace game_paths
