#include "updater/extraction.h"

#include "core/bz2_decoder.h"
#include "core/constants.h"
#include "core/game_paths.h"
#include "core/listed_content.h"
#include "native/native_file.h"
#include "updater/disk_space.h"
#include "updater/download_error.h"
#include "updater/on_disk_path.h"
#include "updater/updater.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

namespace {

DownloadError error_naming(int code, const QString &message_template, const QString &path,
                           FailureCause cause = FailureCause::Unknown)
{
    return DownloadError(code, message_template.arg(QFileInfo(path).fileName()), cause);
}

// What one extraction has open. Released in a fixed order, reader first, whichever way the
// extraction ends; the reader does not own the archive stream, so it must go before it. A
// partial file that was not handed over to the target is deleted: it never holds anything the
// player needs, and a bomb's output must not stay on the disk it filled. The archive goes too,
// however the extraction ends: the next attempt fetches it anew anyway, and an archive that
// failed may be as large as the server cared to make it.
class OpenStreams {
public:
    OpenStreams() = default;
    OpenStreams(const OpenStreams &) = delete;
    OpenStreams &operator=(const OpenStreams &) = delete;
    ~OpenStreams()
    {
        release();
        if (!partial_path.empty())
            native_file::remove_file(partial_path);
        if (!archive_path.empty())
            native_file::remove_file(archive_path);
    }

    // The archive goes once it is closed.
    void remove_archive_on_release(const std::string &path) { archive_path = path; }

    void release()
    {
        decoder.reset();
        if (archive)
            std::fclose(std::exchange(archive, nullptr));
        if (partial)
            std::fclose(std::exchange(partial, nullptr));
    }

    // Flushes and closes the partial file: false when its last bytes did not reach the disk,
    // with errno saying why.
    bool close_partial() { return native_file::close_file(std::exchange(partial, nullptr)); }

    std::FILE *archive = nullptr;
    std::unique_ptr<Bz2Decoder> decoder;
    std::FILE *partial = nullptr;
    std::string partial_path; // set while the partial file is ours to delete
    std::string archive_path; // set when the archive is ours to delete
};

// A folder in the partial file's place is a leftover too (the name is the launcher's own, never
// a game file's), but one that remove_file cannot take; a link is removed as itself.
void remove_partial_leftover(const QString &partial_path)
{
    const QFileInfo leftover(partial_path);
    if (leftover.isDir() && !leftover.isSymLink())
        QDir(partial_path).removeRecursively();
    native_file::remove_file(partial_path.toStdString());
}

} // namespace

void extract_first_stream(const QString &game_dir, const QString &archive, const QString &target,
                          const QString &expected_md5, qint64 expected_size,
                          const QString &expected_sha256)
{
    const QString archive_path = game_dir + QLatin1Char('/') + archive;
    const QString target_path = game_dir + QLatin1Char('/') + target;
    OpenStreams streams;
    // Written by this launcher's download, never through a link out of the game folder.
    if (on_disk_path::stays_inside(game_dir, archive))
        streams.remove_archive_on_release(archive_path.toStdString());

    streams.archive = native_file::open_file(archive_path.toStdString(), "rb");
    if (!streams.archive)
        throw error_naming(903, OPEN_FOR_READ_ERROR, archive_path);

    streams.decoder = std::make_unique<Bz2Decoder>(streams.archive);
    if (!streams.decoder->is_open())
        throw error_naming(904, EXTRACT_ERROR, archive_path);

    // The partial file lies beside the target, so the target's folder decides for both.
    if (!on_disk_path::stays_inside(game_dir, target) || QFileInfo(target_path).isDir())
        throw error_naming(902, OPEN_FOR_WRITE_ERROR, target_path);
    const QString folder = QFileInfo(target_path).path();
    const std::string partial_path = game_paths::partial_name_of(target_path).toStdString();
    // Whatever has the name now is a leftover of a killed run (or a link someone put there):
    // it goes, and the file is made afresh, so nothing is ever written through a link.
    remove_partial_leftover(game_paths::partial_name_of(target_path));
    streams.partial = native_file::create_new_file(partial_path);
    if (!streams.partial)
        throw error_naming(902, OPEN_FOR_WRITE_ERROR, target_path,
                           disk_space::cause_of_last_failure(folder));
    streams.partial_path = partial_path;

    // Without a listed size nothing bounds the output but the disk, so it stops while the
    // volume still has its reserve.
    Bz2Decoder::RoomCheck has_room;
    if (expected_size < 0)
        has_room = [&folder](qint64 more) { return disk_space::leaves_reserve(folder, more); };
    const Bz2Decoder::Result result = streams.decoder->decode_into(
        streams.partial, expected_size,
        expected_sha256.isEmpty() ? Bz2Decoder::Sha256::Skip : Bz2Decoder::Sha256::Compute,
        has_room);
    // A full disk is not the archive's fault: the archive goes as well, since the next attempt
    // fetches it anew anyway and the space is what the player needs now.
    if (result.outcome == Bz2Decoder::Outcome::NoRoom)
        throw error_naming(904, EXTRACT_ERROR, archive_path, FailureCause::DiskFull);
    if (result.outcome == Bz2Decoder::Outcome::WriteFailed) {
        errno = result.write_errno;
        throw error_naming(904, EXTRACT_ERROR, archive_path,
                           disk_space::cause_of_last_failure(folder));
    }
    // The whole archive arrived (a cut one never reaches here), so what fails now is its data.
    if (result.outcome != Bz2Decoder::Outcome::StreamEnd)
        throw error_naming(904, EXTRACT_ERROR, archive_path, FailureCause::Damaged);
    const ListedContent listed{expected_md5, expected_size, expected_sha256};
    if (listed.mismatch(result.size, result.md5_hex, result.sha256_hex) !=
        ListedContent::Mismatch::None)
        throw error_naming(904, EXTRACT_ERROR, archive_path, FailureCause::Damaged);
    // A full disk often shows only here, when the last buffered bytes are written: the digest
    // above was taken of what was decoded, not of what reached the disk.
    if (!streams.close_partial())
        throw error_naming(904, EXTRACT_ERROR, archive_path,
                           disk_space::cause_of_last_failure(folder));
    streams.release();

    // Fails when the target cannot be replaced, e.g. on Windows while the game still runs it.
    if (!native_file::replace_file(partial_path, target_path.toStdString()))
        throw error_naming(902, OPEN_FOR_WRITE_ERROR, target_path);
    streams.partial_path.clear();
}

void Updater::extract_archive(const QString &archive, const QString &target,
                              const ListedContent &listed)
{
    const QString game_dir = install_dir;
    // By the time extract_finished() is sent the streams are closed and, after a success, the
    // archive is gone.
    as_worker_job([&] {
        extract_first_stream(game_dir, archive, target, listed.md5, listed.size, listed.sha256);
    });
}

void Updater::as_worker_job(const std::function<void()> &job)
{
    emit extract_started();
    // The update loop waits for extract_finished(), so it is sent however the job ends.
    try {
        job();
    } catch (const DownloadError &error) {
        emit extract_finished();
        throw DownloadThreadError(error);
    } catch (...) {
        emit extract_finished();
        throw;
    }
    emit extract_finished();
}
