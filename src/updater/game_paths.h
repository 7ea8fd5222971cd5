#pragma once

#include <QString>

class QIODevice;

namespace game_paths {

// True when `relative` is a relative path that stays inside `root` once "." and ".." are
// resolved; the root itself counts as inside. Absolute paths never pass.
bool stays_inside(const QString &root, const QString &relative);

// Lowercase hexadecimal MD5 of everything left to read in `device`, read in 8192-byte blocks
// through one buffer on the stack. A read error ends the digest at the bytes read so far.
QString md5_hex(QIODevice &device);

// True for 32 hexadecimal digits in either case: a "hash" that a file can be checked against.
bool is_md5_hex(const QString &text);

} // namespace game_paths
