#pragma once

#include <QByteArray>

#include <functional>
#include <memory>

// Undoes the Content-Encoding of an answer. The launcher asks for archives as they are
// ("Accept-Encoding: identity"), which also keeps Qt from decoding on its own, where a small
// answer could decode into any amount; a server set up to encode regardless still gets its
// archives installed, decoded here piece by piece, so that what they decode to is bounded and
// stored like any other archive's bytes.
class ContentDecoding {
public:
    enum class Coding {
        Identity,    // no header, or "identity"
        Compressed,  // "gzip", "x-gzip" or "deflate" (zlib's format, or gzip's)
        Unsupported, // anything else: the bytes cannot be read
    };
    static Coding coding_of(const QByteArray &content_encoding);

    // Takes each decoded piece; false stops the decoding (the bytes are not wanted).
    using Sink = std::function<bool(const QByteArray &piece)>;

    explicit ContentDecoding(Coding coding);
    ~ContentDecoding();
    ContentDecoding(const ContentDecoding &) = delete;
    ContentDecoding &operator=(const ContentDecoding &) = delete;

    Coding coding() const { return kind; }
    // Hands what `input` decodes to to `sink`, in pieces of at most 64 KiB. False when the input
    // is not of its coding, the coding is not supported, or the sink said stop.
    bool decode(const QByteArray &input, const Sink &sink);
    // The encoded stream has ended, and nothing came after it.
    bool complete() const;

private:
    struct Stream;
    Coding kind;
    std::unique_ptr<Stream> stream;
};
