#pragma once

#include <QString>

#include <vector>

// The costly half of the file check, reading and hashing every listed file, spread over worker
// threads so that a large game is read at the speed of the disk rather than of one core.
namespace content_check {

// One file to read and what the manifest lists for it.
struct Job {
    QString key;    // the file's path below the game folder, as the manifest lists it
    QString md5;    // "hash", compared without regard to case
    QString sha256; // compared only when the check is of a signed release
};

// For each job, in the same order, whether its file opens for reading and holds the listed
// content: MD5 always, and with `with_sha256` (a signed release) SHA-256 as well, since a file
// made to share the listed MD5, once on disk, would otherwise pass every later check. A file
// that cannot be opened (missing, unreadable, a folder) is not current.
//
// Jobs are handed out in order to one thread per core of the machine, the calling
// thread among them, each reading one file at a time in fixed blocks; a check of a single file
// starts no thread at all.
// Each file's whole path is made only while it is read: for a game of a million files the paths
// would otherwise take more memory than the manifest itself.
std::vector<bool> current(const QString &game_folder, const std::vector<Job> &jobs,
                          bool with_sha256);

} // namespace content_check
