#pragma once

#include "core/manifest.h"

#include <QString>

#include <vector>

// The costly half of the file check, reading and hashing every listed file, spread over worker
// threads so that a large game is read at the speed of the disk rather than of one core.
namespace content_check {

// For each entry, in the same order, whether its file below `game_folder` opens for reading and
// holds the listed content: MD5 always, and with `with_sha256` (a signed release) SHA-256 as well,
// since a file made to share the listed MD5, once on disk, would otherwise pass every later check.
// A file that cannot be opened (missing, unreadable, a folder) is not current.
//
// Entries are handed out in order to one thread per core of the machine, the calling
// thread among them, each reading one file at a time in fixed blocks; a check of a single file
// starts no thread at all. Each file's whole path is made only while it is read: for a game of a
// million files the paths would otherwise take more memory than the manifest itself.
std::vector<bool> current(const QString &game_folder,
                          const std::vector<const ManifestEntry *> &entries, bool with_sha256);

} // namespace content_check
