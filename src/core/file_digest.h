#pragma once

#include <QString>

class QIODevice;

// The one digest rule of the update format. The publisher writes MD5 digests as 32 lowercase
// hexadecimal digits; readers compare without regard to case, since the digits name the same
// digest either way and a manifest written by hand in capitals must not make every file look
// changed on every Play.
namespace file_digest {

// Lowercase hexadecimal MD5 of everything left to read in `device`, read in 8192-byte blocks
// through one buffer on the stack. A read error ends the digest at the bytes read so far.
QString md5_hex(QIODevice &device);

// True for 32 hexadecimal digits in either case: a "hash" that a file can be checked against.
bool is_md5_hex(const QString &text);

// True when the manifest's `listed` digest names the same digest as `actual`.
bool matches(const QString &listed, const QString &actual);

} // namespace file_digest
