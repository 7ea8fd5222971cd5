#pragma once

#include "core/manifest.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>

class QIODevice;

// The one rule that cuts a big file into content-defined chunks. The publisher cuts every file
// it publishes in chunks with it, and the launcher cuts the player's old copy with it to find the
// chunks it already holds, so both ends must cut the same bytes at the same places, forever: the
// gear table and the sizes below are part of the update format.
//
// A rolling gear hash over the bytes decides where a chunk ends, so a cut depends on the content
// around it rather than on its offset: bytes inserted near the start of a file move the chunks
// behind them instead of changing every one of them.
namespace content_chunks {

// Files smaller than this are never cut: the whole archive is at most a few chunks anyway.
constexpr qint64 MIN_FILE_BYTES = 8 * 1024 * 1024;
constexpr qint64 MIN_CHUNK_BYTES = 256 * 1024;
constexpr qint64 AVERAGE_CHUNK_BYTES = 1024 * 1024;
constexpr qint64 MAX_CHUNK_BYTES = 4 * 1024 * 1024;

// The folder of the content tree that holds the chunks, each stored once however many files
// and releases share it.
constexpr const char *FOLDER = "chunks";

// Where the archive of the chunk with this SHA-256 lies below the content tree:
// "chunks/ab/abcdef….bz2", the first two digits as a folder so that no folder holds them all.
QString archive_name(const QString &sha256_hex);
// True when `relative` has the form archive_name gives: the publisher's pruning tells a chunk
// from the whole archive of a game file by it.
bool is_archive_name(const QString &relative);

// How long the chunk at the start of `data` (`size` bytes) is, when `at_end` says no byte follows
// them; at most MAX_CHUNK_BYTES, and at least MIN_CHUNK_BYTES unless fewer bytes are left. With
// `at_end` false, `size` must be at least MAX_CHUNK_BYTES.
qint64 cut_length(const unsigned char *data, qint64 size);

// Reads everything left in `in` and hands each chunk's bytes to `each`, in order, holding no
// more than one longest chunk and one read block in memory. Stops early when `each` returns
// false. False when the device could not be read to its end or `each` stopped it.
bool cut(QIODevice &in, const std::function<bool(const QByteArray &chunk)> &each);

// What the archive of a chunk decodes to.
enum class Decoded {
    Whole,        // exactly the chunk's listed length and SHA-256
    Undecodable,  // not bzip2, corrupt or cut short (`bz_status` says which)
    WrongContent, // a stream of other bytes: longer, shorter or of another digest
};

// Decodes the first bzip2 stream of a chunk's archive, held in memory since a chunk is small,
// into `content` and checks it against `chunk`. The launcher installs a chunk only when this
// says Whole, and the publisher's check runs the same code.
Decoded decode(const QByteArray &archive, const ChunkRef &chunk, QByteArray &content,
               int *bz_status = nullptr);

} // namespace content_chunks
