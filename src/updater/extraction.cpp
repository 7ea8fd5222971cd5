#include "updater/extraction.h"

#include "core/bz2_decoder.h"
#include "core/constants.h"
#include "core/file_digest.h"
#include "updater/download_error.h"
#include "updater/updater.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <memory>
#include <utility>

namespace {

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
        decoder.reset();
        if (archive)
            std::fclose(std::exchange(archive, nullptr));
        if (target)
            std::fclose(std::exchange(target, nullptr));
    }

    std::FILE *archive = nullptr;
    std::unique_ptr<Bz2Decoder> decoder;
    std::FILE *target = nullptr;
};

} // namespace

void extract_first_stream(const QString &archive_path, const QString &target_path,
                          const QString &expected_md5)
{
    OpenStreams streams;

    streams.archive = std::fopen(archive_path.toStdString().c_str(), "rb");
    if (!streams.archive)
        throw error_naming(903, OPEN_FOR_READ_ERROR, archive_path);

    streams.decoder = std::make_unique<Bz2Decoder>(streams.archive);
    if (!streams.decoder->is_open())
        throw error_naming(904, EXTRACT_ERROR, archive_path);

    streams.target = std::fopen(target_path.toStdString().c_str(), "wb");
    if (!streams.target)
        throw error_naming(902, OPEN_FOR_WRITE_ERROR, target_path);

    const Bz2Decoder::Result result = streams.decoder->decode_into(streams.target);
    if (result.outcome != Bz2Decoder::Outcome::StreamEnd)
        throw error_naming(904, EXTRACT_ERROR, archive_path);
    if (file_digest::is_md5_hex(expected_md5) &&
        !file_digest::matches(expected_md5, result.md5_hex))
        throw error_naming(904, EXTRACT_ERROR, archive_path);

    streams.release();
    QFile::remove(archive_path);
}

void Updater::extract_archive(const QString &archive, const QString &target,
                              const QString &expected_md5)
{
    const QString game_dir = install_dir;
    const QString archive_path = game_dir + QLatin1Char('/') + archive;
    const QString target_path = game_dir + QLatin1Char('/') + target;

    // The update loop waits for extract_finished(), so it is sent however the call ends; by
    // then the streams are closed and, after a success, the archive is gone.
    try {
        extract_first_stream(archive_path, target_path, expected_md5);
    } catch (const DownloadError &error) {
        emit extract_finished();
        throw DownloadThreadError(error);
    } catch (...) {
        emit extract_finished();
        throw;
    }
    emit extract_finished();
}
