/*
 * Decodes the body of an answer as it arrives, through zlib when it is compressed and unchanged
 * when it is not. coding_of() picks the coding, decode() takes the input in order, and complete()
 * is asked after the last of it. The zlib state lives from call to call, and once a compressed
 * stream has failed it stays failed.
 */
#include "updater/content_decoding.h"

#include <zlib.h>

namespace {

constexpr int PIECE_BYTES = 64 * 1024;
// zlib's header or gzip's, whichever the stream starts with.
constexpr int ZLIB_OR_GZIP = 15 + 32;

} // namespace

struct ContentDecoding::Stream {
    z_stream z{};
    bool open = false;
    bool ended = false;
    bool failed = false;
};

ContentDecoding::Coding ContentDecoding::coding_of(const QByteArray &content_encoding)
{
    // Compared as a whole, so a list such as "gzip, br" is unsupported.
    const QByteArray coding = content_encoding.trimmed().toLower();
    if (coding.isEmpty() || coding == "identity")
        return Coding::Identity;
    if (coding == "gzip" || coding == "x-gzip" || coding == "deflate")
        return Coding::Compressed;
    return Coding::Unsupported;
}

ContentDecoding::ContentDecoding(Coding coding) : kind(coding), stream(std::make_unique<Stream>())
{
    if (kind == Coding::Compressed)
        stream->open = inflateInit2(&stream->z, ZLIB_OR_GZIP) == Z_OK;
}

ContentDecoding::~ContentDecoding()
{
    if (stream->open)
        inflateEnd(&stream->z);
}

bool ContentDecoding::decode(const QByteArray &input, const Sink &sink)
{
    if (kind == Coding::Identity)
        return input.isEmpty() || sink(input);
    if (kind == Coding::Unsupported || !stream->open || stream->failed)
        return false;
    if (input.isEmpty())
        return true;
    // Bytes after the end of the stream are no part of the archive.
    if (stream->ended) {
        stream->failed = true;
        return false;
    }
    z_stream &z = stream->z;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    z.avail_in = static_cast<uInt>(input.size());
    QByteArray piece;
    // A full piece may leave output inside zlib although all input is taken, hence the second
    // condition. Input that decodes to exactly 65536 bytes in mid-stream needs another pass, which
    // writes nothing and ends with Z_BUF_ERROR.
    while (z.avail_in > 0 || z.avail_out == 0) {
        piece.resize(PIECE_BYTES);
        z.next_out = reinterpret_cast<Bytef *>(piece.data());
        z.avail_out = PIECE_BYTES;
        const int status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            stream->failed = true;
            return false;
        }
        piece.resize(PIECE_BYTES - static_cast<int>(z.avail_out));
        if (!piece.isEmpty() && !sink(piece)) {
            stream->failed = true;
            return false;
        }
        if (status == Z_STREAM_END) {
            stream->ended = true;
            // A second gzip member is refused too, though the first one's bytes have already gone
            // to the sink.
            if (z.avail_in > 0) {
                stream->failed = true;
                return false;
            }
            break;
        }
        if (status == Z_BUF_ERROR)
            break; // needs more input
    }
    return true;
}

bool ContentDecoding::complete() const
{
    // Plain bytes carry no end mark, so a cut cannot be noticed here.
    return kind == Coding::Identity || (stream->ended && !stream->failed);
}
