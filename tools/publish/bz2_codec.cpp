#include "bz2_codec.h"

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

bool write_all(QIODevice &out, const char *data, qint64 size)
{
    return size == 0 || out.write(data, size) == size;
}

} // namespace

QString status_text(int status)
{
    switch (status) {
    case BZ_OK:
    case BZ_RUN_OK:
    case BZ_FLUSH_OK:
    case BZ_FINISH_OK:
    case BZ_STREAM_END:
        return QStringLiteral("no error");
    case BZ_SEQUENCE_ERROR:
        return QStringLiteral("libbz2 called out of sequence");
    case BZ_PARAM_ERROR:
        return QStringLiteral("invalid libbz2 parameter");
    case BZ_MEM_ERROR:
        return QStringLiteral("out of memory");
    case BZ_DATA_ERROR:
        return QStringLiteral("corrupt bzip2 data (integrity check failed)");
    case BZ_DATA_ERROR_MAGIC:
        return QStringLiteral("not bzip2 data (bad magic bytes)");
    case BZ_IO_ERROR:
        return QStringLiteral("read or write error");
    case BZ_UNEXPECTED_EOF:
        return QStringLiteral("bzip2 stream cut short");
    case BZ_OUTBUFF_FULL:
        return QStringLiteral("output buffer full");
    case BZ_CONFIG_ERROR:
        return QStringLiteral("libbz2 built for another platform");
    default:
        return QStringLiteral("unknown libbz2 status %1").arg(status);
    }
}

Outcome compress(QIODevice &in, QIODevice &out, std::atomic<qint64> &bytes_done,
                 const std::atomic<bool> &cancelled)
{
    bz_stream stream;
    std::memset(&stream, 0, sizeof stream);
    int status = BZ2_bzCompressInit(&stream, BLOCK_SIZE_100K, 0, 0);
    if (status != BZ_OK)
        return failure(status_text(status));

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
                bytes_done += count;
                stream.next_in = input.data();
                stream.avail_in = static_cast<unsigned int>(count);
            }
        }
        stream.next_out = output.data();
        stream.avail_out = CHUNK_BYTES;
        status = BZ2_bzCompress(&stream, at_end ? BZ_FINISH : BZ_RUN);
        if (status != BZ_RUN_OK && status != BZ_FINISH_OK && status != BZ_STREAM_END) {
            outcome.error = status_text(status);
            break;
        }
        if (!write_all(out, output.data(), CHUNK_BYTES - stream.avail_out)) {
            outcome.error = QStringLiteral("write error: %1").arg(out.errorString());
            break;
        }
        if (status == BZ_STREAM_END)
            outcome.ok = true;
    }
    BZ2_bzCompressEnd(&stream);
    if (outcome.ok)
        outcome.md5_hex = QString::fromLatin1(digest.result().toHex());
    return outcome;
}

Outcome decode_first_stream(QIODevice &in)
{
    bz_stream stream;
    std::memset(&stream, 0, sizeof stream);
    int status = BZ2_bzDecompressInit(&stream, 0, 0);
    if (status != BZ_OK)
        return failure(status_text(status));

    std::vector<char> input(CHUNK_BYTES);
    std::vector<char> output(CHUNK_BYTES);
    QCryptographicHash digest(QCryptographicHash::Md5);
    Outcome outcome;
    bool input_ended = false;

    while (outcome.error.isEmpty()) {
        if (stream.avail_in == 0 && !input_ended) {
            const qint64 count = in.read(input.data(), CHUNK_BYTES);
            if (count < 0) {
                outcome.error = QStringLiteral("read error: %1").arg(in.errorString());
                break;
            }
            input_ended = count == 0;
            stream.next_in = input.data();
            stream.avail_in = static_cast<unsigned int>(count);
        }
        stream.next_out = output.data();
        stream.avail_out = CHUNK_BYTES;
        status = BZ2_bzDecompress(&stream);
        digest.addData(output.data(), static_cast<int>(CHUNK_BYTES - stream.avail_out));
        if (status == BZ_STREAM_END) {
            outcome.ok = true;
        } else if (status != BZ_OK) {
            outcome.error = status_text(status);
        } else if (input_ended && stream.avail_out != 0) {
            // No input left and the decoder had nothing more to give: the stream never ended.
            outcome.error = status_text(BZ_UNEXPECTED_EOF);
        }
        if (outcome.ok)
            break;
    }
    BZ2_bzDecompressEnd(&stream);
    if (outcome.ok)
        outcome.md5_hex = QString::fromLatin1(digest.result().toHex());
    return outcome;
}

} // namespace bz2_codec
