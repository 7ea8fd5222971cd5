#pragma once

#include <QString>

// Decodes the first bzip2 stream of the archive `archive` into the game file `target`, both
// relative to `game_dir`, and deletes the archive, whether or not that succeeds (an archive
// reached through a link out of `game_dir` excepted); throws DownloadError (902 target not
// writable, 903 archive not readable, 904 not a whole archive, not the listed content, or a
// short write). When `expected_md5` is a well-formed digest the decoded bytes must have it, and
// when `expected_size` is 0 or more they must be exactly that long; decoding stops as soon as
// they pass it. A stale or mixed-up copy must never be installed as the current file. A
// non-empty `expected_sha256` (signed releases) must match as well: MD5 alone no longer stops a
// file made to collide with the listed one.
//
// The bytes go to a partial file beside the target (game_paths::partial_name_of), which takes
// the target's place in one step only once everything has gone well, so a failure of any kind (a
// cut download, a full disk, a killed launcher) leaves the player's working file exactly as it was.
// Its name is fixed, so what a killed run left behind is cleared by the next extraction of the same
// file instead of piling up. Nothing is created or written through a link that leads out of
// `game_dir` (902).
//
// Runs on any thread; touches nothing but these files.
void extract_first_stream(const QString &game_dir, const QString &archive, const QString &target,
                          const QString &expected_md5 = QString(), qint64 expected_size = -1,
                          const QString &expected_sha256 = QString());
