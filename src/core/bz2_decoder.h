#pragma once

#include <QString>

#include <cstdio>
#include <functional>

typedef void BZFILE;

// Decodes the first bzip2 stream of an archive through libbz2's stdio reading interface, the
// way the launcher installs a file; the publisher's check runs the same code. Bytes after the
// first stream are never decoded.
class Bz2Decoder {
public:
    enum class Outcome {
        StreamEnd,   // the first stream ended well
        Undecodable, // not bzip2, corrupt, cut short, a read error or no memory
        WriteFailed, // the target stored fewer bytes than a decoded chunk held
        TooLong,     // the stream holds more than the most bytes the caller allowed
        NoRoom,      // the caller's check of the free space said stop
    };

    struct Result {
        Outcome outcome = Outcome::Undecodable;
        int bz_status = 0;     // libbz2's last status, for messages
        QString md5_hex;       // lowercase MD5 of the decoded bytes, whatever the outcome
        QString sha256_hex;    // likewise, when asked for; empty otherwise
        qint64 size = 0;       // decoded bytes passed to the target
        bool trailing = false; // after StreamEnd: the archive holds more bytes after the stream
        int write_errno = 0;   // after WriteFailed: errno of the failed write
    };

    // Asked before every ROOM_CHECK_BYTES of output with the number of bytes the next stretch
    // may add; false ends the decoding as NoRoom before anything more is written.
    using RoomCheck = std::function<bool(qint64 more)>;
    static constexpr qint64 ROOM_CHECK_BYTES = 1024 * 1024;

    // Opens the reader on `archive`, which stays owned by the caller and must outlive the
    // decoder. Does not read yet.
    explicit Bz2Decoder(std::FILE *archive);
    ~Bz2Decoder();
    Bz2Decoder(const Bz2Decoder &) = delete;
    Bz2Decoder &operator=(const Bz2Decoder &) = delete;

    // False when libbz2 refused to open the reader.
    bool is_open() const;

    // Whether SHA-256 is computed beside MD5. Only signed releases list it, and it costs about
    // as much time again as MD5, so releases without it do not pay for it.
    enum class Sha256 { Skip, Compute };

    // Decodes the stream in chunks of 4096 bytes through one buffer on the stack, writing each
    // chunk to `target` (null: the bytes are only digested) and digesting it as it passes, so
    // the result is never read back. Stops at the first failure. With `max_bytes` of 0 or more,
    // a chunk that would take the output past it ends the decoding as TooLong before it is
    // written, so an archive that expands far beyond its file's size costs one chunk, not a disk.
    // A `has_room` check, when given, is asked at the start and after each ROOM_CHECK_BYTES.
    Result decode_into(std::FILE *target, qint64 max_bytes = -1, Sha256 sha256 = Sha256::Skip,
                       const RoomCheck &has_room = RoomCheck());

    // Releases the reader; the archive stream stays open. Safe to call twice.
    void close();

private:
    std::FILE *archive;
    BZFILE *reader = nullptr;
};

// What a libbz2 status means, in words for messages and logs.
QString bz2_status_text(int status);
