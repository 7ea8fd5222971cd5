#pragma once

#include <QString>

// Where a manifest may put things. The launcher skips an entry these rules reject, and the
// publisher refuses to publish a game file they would reject, so both ends agree.
namespace game_paths {

// True when `relative` is a relative path that stays inside `root` once "." and ".." are
// resolved; the root itself counts as inside. Absolute paths never pass.
bool stays_inside(const QString &root, const QString &relative);

// True when the launcher may act on a manifest entry with this key and "path" below `root`:
// it creates, reads and writes nothing for any other entry.
bool entry_is_safe(const QString &root, const QString &key, const QString &path);

// Why a game file with this key cannot be published, or an empty string if it can. Stricter
// than entry_is_safe: keys are checked as Windows will treat them, since that is where the
// launcher runs, so a published name always lands as the same file on every player's disk.
QString key_problem(const QString &root, const QString &key);

} // namespace game_paths
