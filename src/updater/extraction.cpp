#include "updater.h"

#include "constants.h"
#include "download_error.h"
#include "game_paths.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <bzlib.h>
#include <cstdio>

namespace {

enum class DecodeStep { More, StreamEnd, Failed };

// Every libbz2 status the reader can report, and what it means for the extraction. Anything but
// BZ_OK and BZ_STREAM_END (bad magic, corrupt data or CRC, an archive that ends early, an I/O
// error, no memory) makes the archive unusable.
DecodeStep decode_step(int bz_status)
{
    switch (bz_status) {
    case BZ_OK:
        return DecodeStep::More;
    case BZ_STREAM_END:
        return DecodeStep::StreamEnd;
    default:
        return DecodeStep::Failed;
    }
}

DownloadError error_naming(int code, const QString &message_template, const QString &path)
{
    return DownloadError(code, message_template.arg(QFileInfo(path).fileName()));
}

// What one extraction has open. Released in a fixed order, reader first, whichever way the
// extraction ends; the reader does not own the archive stream, so it must go before it.
class OpenStreams {
public:
    OpenStreams() = default;
    OpenStreams(const OpenStreams &) = delete;
    OpenStreams &operator=(const OpenStreams &) = delete;
    ~OpenStreams() { release(); }

    void release()
    {
        if (reader) {
            int ignored;
            BZ2_bzReadClose(&ignored, reader);
            reader = nullptr;
        }
        if (archive) {
            std::fclose(archive);
            archive = nullptr;
        }
        if (target) {
            std::fclose(target);
            target = nullptr;
        }
    }

    FILE *archive = nullptr;
    BZFILE *reader = nullptr;
    FILE *target = nullptr;
};

// Decodes the first bzip2 stream of `archive_path` into `target_path`; throws DownloadError.
// When `expected_md5` is a well-formed digest, the decoded bytes must have it, or the archive
// is treated as bad: a stale or mixed-up copy must never be installed as the current file.
void decode_first_stream(const QString &archive_path, const QString &target_path,
                         const QString &expected_md5)
{
    OpenStreams streams;

    streams.archive = std::fopen(archive_path.toStdString().c_str(), "rb");
    if (!streams.archive)
        throw error_naming(903, OPEN_FOR_READ_ERROR, archive_path);

    int status = BZ_OK;
    streams.reader = BZ2_bzReadOpen(&status, streams.archive, 0, 0, nullptr, 0);
    if (decode_step(status) != DecodeStep::More)
        throw error_naming(904, EXTRACT_ERROR, archive_path);

    streams.target = std::fopen(target_path.toStdString().c_str(), "wb");
    if (!streams.target)
        throw error_naming(902, OPEN_FOR_WRITE_ERROR, target_path);

    // The digest follows the bytes as they are written, so the file is never read back.
    QCryptographicHash digest(QCryptographicHash::Md5);
    char buffer[4096];
    DecodeStep step = DecodeStep::More;
    while (step == DecodeStep::More) {
        const int count = BZ2_bzRead(&status, streams.reader, buffer, sizeof buffer);
        step = decode_step(status);
        if (step == DecodeStep::Failed)
            break;
        const size_t length = static_cast<size_t>(count);
        if (std::fwrite(buffer, 1, length, streams.target) < length)
            throw error_naming(904, EXTRACT_ERROR, archive_path);
        digest.addData(buffer, count);
    }
    if (step != DecodeStep::StreamEnd)
        throw error_naming(904, EXTRACT_ERROR, archive_path);

    if (game_paths::is_md5_hex(expected_md5) &&
        QString::fromLatin1(digest.result().toHex()).compare(expected_md5, Qt::CaseInsensitive) !=
            0)
        throw error_naming(904, EXTRACT_ERROR, archive_path);

    streams.release();
    QFile::remove(archive_path);
}

} // namespace

void Updater::extract_archive(const QString &archive, const QString &target,
                              const QString &expected_md5)
{
    const QString game_dir = install_dir;
    const QString archive_path = game_dir + QLatin1Char('/') + archive;
    const QString target_path = game_dir + QLatin1Char('/') + target;

    // The update loop waits for extract_finished(), so it is sent however the call ends; by
    // then the streams are closed and, after a success, the archive is gone.
    try {
        decode_first_stream(archive_path, target_path, expected_md5);
    } catch (const DownloadError &error) {
        emit extract_finished();
        throw DownloadThreadError(error);
    } catch (...) {
        emit extract_finished();
        throw;
    }
    emit extract_finished();
}
