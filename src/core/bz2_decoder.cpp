/*
 * Turns the first bzip2 stream of an open file into bytes, passing each chunk through one buffer
 * to the target and the digests in the same pass. The constructor opens the libbz2 reader,
 * decode_into drains it, and close, which the destructor also calls, frees it. Nothing rewinds the
 * reader, so one decoder serves one decode. A Result starts as Undecodable and keeps that outcome
 * until another is established.
 */
#include "core/bz2_decoder.h"

#include <QCryptographicHash>

#include <bzlib.h>

#include <cerrno>
#include <memory>

namespace {

constexpr int CHUNK_BYTES = 4096;

enum class Step { More, StreamEnd, Failed };

// Every status the reader can report, and what it means for the decoding. Anything but BZ_OK
// and BZ_STREAM_END (bad magic, corrupt data or CRC, an archive that ends early, an I/O error,
// no memory) makes the archive unusable.
Step step_of(int bz_status)
{
    switch (bz_status) {
    case BZ_OK:
        return Step::More;
    case BZ_STREAM_END:
        return Step::StreamEnd;
    default:
        return Step::Failed;
    }
}

} // namespace

Bz2Decoder::Bz2Decoder(std::FILE *archive) : archive(archive)
{
    int status = BZ_OK;
    reader = BZ2_bzReadOpen(&status, archive, 0, 0, nullptr, 0);
    if (status != BZ_OK && reader) {
        int ignored;
        BZ2_bzReadClose(&ignored, reader);
        reader = nullptr;
    }
}

Bz2Decoder::~Bz2Decoder()
{
    close();
}

bool Bz2Decoder::is_open() const
{
    return reader != nullptr;
}

void Bz2Decoder::close()
{
    if (reader) {
        int ignored;
        BZ2_bzReadClose(&ignored, reader);
        reader = nullptr;
    }
}

Bz2Decoder::Result Bz2Decoder::decode_into(std::FILE *target, qint64 max_bytes, Sha256 sha256,
                                           const RoomCheck &has_room)
{
    Result result;
    if (!reader)
        return result;

    // In line: a hashing thread beside the decoder did not pay for itself (docs/performance.md).
    QCryptographicHash md5_digest(QCryptographicHash::Md5);
    std::unique_ptr<QCryptographicHash> sha256_digest;
    if (sha256 == Sha256::Compute)
        sha256_digest = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);
    char buffer[CHUNK_BYTES];
    int status = BZ_OK;
    Step step = Step::More;
    qint64 room_checked_up_to = 0;
    // Until the next check, up to ROOM_CHECK_BYTES and one more chunk are written.
    const qint64 stretch = ROOM_CHECK_BYTES + CHUNK_BYTES;
    // A refusal here sets the step to Failed so that the loop is skipped and nothing is read; the
    // MD5 is then that of no bytes.
    if (has_room && !has_room(stretch)) {
        result.outcome = Outcome::NoRoom;
        step = Step::Failed;
    }
    while (step == Step::More) {
        if (has_room && result.size - room_checked_up_to >= ROOM_CHECK_BYTES) {
            room_checked_up_to = result.size;
            if (!has_room(stretch)) {
                result.outcome = Outcome::NoRoom;
                break;
            }
        }
        // The read that reports BZ_STREAM_END can still carry the last bytes, so they go through
        // the limit, the write and the digests like any other chunk.
        const int count = BZ2_bzRead(&status, reader, buffer, sizeof buffer);
        step = step_of(status);
        if (step == Step::Failed)
            break;
        // With max_bytes 10000, two full chunks make 8192; a third would make 12288, so it is
        // dropped and size stays 8192.
        if (max_bytes >= 0 && result.size + count > max_bytes) {
            result.outcome = Outcome::TooLong;
            break;
        }
        const size_t length = static_cast<size_t>(count);
        if (target && std::fwrite(buffer, 1, length, target) < length) {
            result.outcome = Outcome::WriteFailed;
            // Saved at once, before a later call can change errno. Part of the chunk may have
            // reached the target, yet size and digests leave it out.
            result.write_errno = errno;
            break;
        }
        md5_digest.addData(buffer, count);
        if (sha256_digest)
            sha256_digest->addData(buffer, count);
        result.size += count;
    }
    result.bz_status = status;
    result.md5_hex = QString::fromLatin1(md5_digest.result().toHex());
    if (sha256_digest)
        result.sha256_hex = QString::fromLatin1(sha256_digest->result().toHex());
    // A last chunk that the limit or the target refused also leaves the step at StreamEnd, so the
    // outcome has to be tested too.
    if (result.outcome != Outcome::Undecodable || step != Step::StreamEnd)
        return result;

    result.outcome = Outcome::StreamEnd;
    void *unused = nullptr;
    int unused_count = 0;
    int ignored;
    // libbz2 reads the file in blocks and may already hold bytes from behind the stream; only when
    // it holds none is the file itself asked. The call needs a reader that is still open and has
    // reported BZ_STREAM_END.
    BZ2_bzReadGetUnused(&ignored, reader, &unused, &unused_count);
    result.trailing = unused_count > 0 || std::fgetc(archive) != EOF;
    return result;
}

QString bz2_status_text(int status)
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
