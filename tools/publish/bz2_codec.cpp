/*
 * Squeezes a device's bytes through libbz2 in 64 KiB steps, while keeping a running MD5 and byte
 * count of the input. One loop reads, compresses and writes; it ends on the end-of-stream status,
 * an error or a raised cancel flag. The returned Outcome tells the caller which.
 */
#include "bz2_codec.h"

#include "core/bz2_decoder.h"

#include <QCryptographicHash>
#include <QIODevice>

#include <bzlib.h>

#include <cstring>
#include <vector>

namespace bz2_codec {

namespace {

constexpr int CHUNK_BYTES = 64 * 1024;

Outcome failure(const QString &error)
{
    Outcome outcome;
    outcome.error = error;
    return outcome;
}

// A short write counts as failure. A size of 0 is normal, since bzip2 gathers input for a whole
// block before it gives output.
bool write_all(QIODevice &out, const char *data, qint64 size)
{
    return size == 0 || out.write(data, size) == size;
}

} // namespace

Outcome compress(QIODevice &in, QIODevice &out, std::atomic<qint64> &bytes_done,
                 const std::atomic<bool> &cancelled)
{
    bz_stream stream;
    // Null allocator pointers make libbz2 use malloc and free.
    std::memset(&stream, 0, sizeof stream);
    int status = BZ2_bzCompressInit(&stream, BLOCK_SIZE_100K, 0, 0);
    if (status != BZ_OK)
        return failure(bz2_status_text(status));

    std::vector<char> input(CHUNK_BYTES);
    std::vector<char> output(CHUNK_BYTES);
    QCryptographicHash digest(QCryptographicHash::Md5);
    Outcome outcome;
    bool at_end = false;

    while (!outcome.ok && outcome.error.isEmpty()) {
        if (cancelled.load()) {
            outcome.cancelled = true;
            outcome.error = QStringLiteral("cancelled");
            break;
        }
        // The next read waits until the last chunk is used up. After the end of input, BZ_FINISH
        // repeats until the remaining output has been drained.
        if (!at_end && stream.avail_in == 0) {
            const qint64 count = in.read(input.data(), CHUNK_BYTES);
            if (count < 0) {
                outcome.error = QStringLiteral("read error: %1").arg(in.errorString());
                break;
            }
            if (count == 0) {
                at_end = true;
            } else {
                digest.addData(input.data(), static_cast<int>(count));
                outcome.size += count;
                bytes_done += count;
                stream.next_in = input.data();
                stream.avail_in = static_cast<unsigned int>(count);
            }
        }
        stream.next_out = output.data();
        stream.avail_out = CHUNK_BYTES;
        status = BZ2_bzCompress(&stream, at_end ? BZ_FINISH : BZ_RUN);
        if (status != BZ_RUN_OK && status != BZ_FINISH_OK && status != BZ_STREAM_END) {
            outcome.error = bz2_status_text(status);
            break;
        }
        if (!write_all(out, output.data(), CHUNK_BYTES - stream.avail_out)) {
            outcome.error = QStringLiteral("write error: %1").arg(out.errorString());
            break;
        }
        if (status == BZ_STREAM_END)
            outcome.ok = true;
    }
    // Each break also ends here, so the compressor's memory is freed after an error or a cancel
    // too.
    BZ2_bzCompressEnd(&stream);
    if (outcome.ok)
        outcome.md5_hex = QString::fromLatin1(digest.result().toHex());
    return outcome;
}

} // namespace bz2_codec
