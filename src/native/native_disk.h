#pragma once

#include <string>

// What the disk under a folder has room for, and why the last file call failed, in the terms the
// launcher reports to a player. Plain C++ like the rest of this layer.
namespace native_disk {

// Bytes free for this user on the volume that holds `utf8_folder`, and the volume's size; false
// when the system cannot tell (no such folder).
bool volume_space(const std::string &utf8_folder, unsigned long long &available,
                  unsigned long long &total);

enum class Failure {
    Other,
    DiskFull, // no space left, a quota, or a file-size limit
    ReadOnly, // a read-only volume or a folder this user may not write to
};

// What the last failed file call of this thread ran into, read from errno (and on Windows from
// the system's last error as well). Call it right after the failure, before anything else can
// overwrite them.
Failure last_failure();

} // namespace native_disk
