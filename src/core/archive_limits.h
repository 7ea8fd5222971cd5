#pragma once

#include <QtGlobal>

// How much disk an archive and its content may take, so that a server answering without end,
// or an archive that decodes without end, never fills the player's disk.
namespace archive_limits {

// The longest archive that can hold a file of `content_bytes`. libbz2 promises that compressed
// data never exceeds its input by more than 1 % plus 600 bytes; measured, incompressible data
// grows by 0.45 % at block size 9 and 0.8 % at block size 1, plus 37 bytes for a one-byte file.
// The bound doubles both parts of the promise (2 % plus 1200 bytes) and rounds the constant up to
// 4 KiB, so no archive of a real encoder comes near it, yet a flood stops within a few percent of
// the listed size.
qint64 largest_archive_bytes(qint64 content_bytes);

// The free space a download or an extraction of unknown size leaves untouched on the volume: 5 %
// of the volume, the share many file systems hold back for the system by default, at least
// 1 MiB and at most 256 MiB. Past it the file is given up and removed, and the disk stays usable.
qint64 free_space_reserve(qint64 volume_bytes);

} // namespace archive_limits
