#include "core/content_chunks.h"
#include "core/content_names.h"

#include "core/file_digest.h"

#include <QCryptographicHash>
#include <QIODevice>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>

#include <bzlib.h>

namespace content_chunks {

namespace {

// SplitMix64 from a fixed seed fills the table at compile time: no table of 256 numbers to
// mistype, and one that can never change by accident between the two ends.
constexpr std::array<std::uint64_t, 256> make_gear_table()
{
    std::array<std::uint64_t, 256> table{};
    std::uint64_t state = 0x57b7a5c3d1e90f21ULL;
    for (std::uint64_t &value : table) {
        state += 0x9e3779b97f4a7c15ULL;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        value = z ^ (z >> 31);
    }
    return table;
}

constexpr std::array<std::uint64_t, 256> GEAR = make_gear_table();

// The top bits of the hash depend on the last 64 bytes, the low bits on only the last few, so
// the masks look at the top. Below the average length a cut needs one more zero bit than the
// average asks for, past it one fewer: chunk lengths gather nearer the average than a single
// mask makes them. Two bits would gather them closer still, but then a cut depends more on how
// far it lies from the chunk's start, so after an edit the chunks take longer to fall back into
// step with the old ones: measured on 64 MiB of noise, a 1 MiB change cost 3.0 MiB of new chunks
// on average (4.8 at most) with one bit, 3.5 (8.5) with two.
constexpr std::uint64_t top_bits(int count)
{
    return ~std::uint64_t(0) << (64 - count);
}
constexpr int AVERAGE_BITS = 20;
static_assert(qint64(1) << AVERAGE_BITS == AVERAGE_CHUNK_BYTES, "the mask follows the average");
constexpr std::uint64_t STRICT_MASK = top_bits(AVERAGE_BITS + 1);
constexpr std::uint64_t LOOSE_MASK = top_bits(AVERAGE_BITS - 1);

constexpr qint64 READ_BYTES = 1024 * 1024;

} // namespace

QString archive_name(const QString &sha256_hex)
{
    return QStringLiteral("%1/%2/%3")
        .arg(QLatin1String(FOLDER), sha256_hex.left(2), content_names::archive_of(sha256_hex));
}

bool is_archive_name(const QString &relative)
{
    const QStringList parts = relative.split(QLatin1Char('/'));
    if (parts.size() != 3 || parts[0] != QLatin1String(FOLDER) ||
        !content_names::is_archive(parts[2]))
        return false;
    const QString digest = content_names::key_of_archive(parts[2]);
    return file_digest::is_sha256_hex(digest) && parts[1] == digest.left(2);
}

qint64 cut_length(const unsigned char *data, qint64 size)
{
    if (size <= MIN_CHUNK_BYTES)
        return size;
    const qint64 end = std::min(size, MAX_CHUNK_BYTES);
    const qint64 normal = std::min(end, AVERAGE_CHUNK_BYTES);
    std::uint64_t hash = 0;
    // The first MIN_CHUNK_BYTES are never a cut, so they are not hashed either.
    qint64 i = MIN_CHUNK_BYTES;
    for (; i < normal; ++i) {
        hash = (hash << 1) + GEAR[data[i]];
        if (!(hash & STRICT_MASK))
            return i + 1;
    }
    for (; i < end; ++i) {
        hash = (hash << 1) + GEAR[data[i]];
        if (!(hash & LOOSE_MASK))
            return i + 1;
    }
    return end;
}

bool cut(QIODevice &in, const std::function<bool(const QByteArray &chunk)> &each)
{
    QByteArray pending;
    bool at_end = false;
    for (;;) {
        while (!at_end && pending.size() < MAX_CHUNK_BYTES) {
            const int before = pending.size();
            pending.resize(before + int(READ_BYTES));
            const qint64 count = in.read(pending.data() + before, READ_BYTES);
            if (count < 0)
                return false;
            pending.resize(before + int(count));
            at_end = count == 0;
        }
        if (pending.isEmpty())
            return true;
        const qint64 length =
            cut_length(reinterpret_cast<const unsigned char *>(pending.constData()),
                       at_end ? pending.size() : std::min<qint64>(pending.size(), MAX_CHUNK_BYTES));
        if (!each(pending.left(int(length))))
            return false;
        pending.remove(0, int(length));
    }
}

Decoded decode(const QByteArray &archive, const ChunkRef &chunk, QByteArray &content,
               int *bz_status)
{
    content = QByteArray();
    if (chunk.size < 1 || chunk.size > MAX_CHUNK_BYTES)
        return Decoded::WrongContent;
    // One byte more than the chunk: a stream that fills it is longer than the chunk, while one
    // that fills exactly the chunk's length still has its checks and its end read, so a flipped
    // byte or a missing end is told from other content.
    content.resize(int(chunk.size) + 1);
    unsigned int length = static_cast<unsigned int>(content.size());
    const int status =
        BZ2_bzBuffToBuffDecompress(content.data(), &length, const_cast<char *>(archive.constData()),
                                   static_cast<unsigned int>(archive.size()), 0, 0);
    if (bz_status)
        *bz_status = status;
    if (status == BZ_OUTBUFF_FULL)
        return Decoded::WrongContent;
    if (status != BZ_OK) {
        content = QByteArray();
        return Decoded::Undecodable;
    }
    content.resize(int(length));
    if (content.size() != chunk.size ||
        QString::fromLatin1(
            QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()) != chunk.sha256)
        return Decoded::WrongContent;
    return Decoded::Whole;
}

} // namespace content_chunks
