#include "updater/updater.h"

#include "core/archive_limits.h"
#include "core/constants.h"
#include "updater/disk_space.h"
#include "updater/download_error.h"
#include "updater/download_status.h"
#include "updater/nested_wait.h"
#include "updater/on_disk_path.h"

#include <QFile>
#include <QFileInfo>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <algorithm>

namespace {

// Qt's network thread outruns the disk otherwise and the reply buffers the difference without
// bound; with a bounded buffer only what arrived since the last readyRead is held in memory.
constexpr qint64 REPLY_BUFFER_BYTES = 64 * 1024;

// How often the free space is looked at while an archive of unknown size arrives.
constexpr qint64 SPACE_CHECK_BYTES = 1024 * 1024;

// The status line shows what has arrived at most this often, and never later than this after
// the last bytes: Qt's own progress signal drops the last report of a burst, so after a burst
// and a stall the line would keep showing what it showed before the burst.
constexpr int PROGRESS_INTERVAL_MS = 100;

} // namespace

bool Updater::download_file(const QString &name, qint64 listed_size)
{
    const QString archive_path = install_dir + QLatin1Char('/') + name;
    const QString folder = QFileInfo(archive_path).path();
    // Never written through a link out of the game folder: an old archive (or a link) in its
    // place goes, and the archive is made afresh.
    const bool inside = on_disk_path::stays_inside(install_dir, name);
    if (inside)
        QFile::remove(archive_path);
    archive_file = new QFile(archive_path);
    // Unbuffered: each write reaches the system at once, so a full disk is seen (with its
    // reason) at the write that meets it.
    if (!inside ||
        !archive_file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        const FailureCause cause =
            inside ? disk_space::cause_of_last_failure(folder) : FailureCause::Unknown;
        close_archive();
        throw DownloadError(902, OPEN_FOR_WRITE_ERROR.arg(QFileInfo(name).fileName()), cause);
    }

    // A listed size bounds the archive; without one only the free space does.
    archive_limit = listed_size >= 0 ? archive_limits::largest_archive_bytes(listed_size) : -1;
    archive_bytes = 0;
    next_space_check = 0;
    download_failure = FailureCause::Unknown;
    download_failed = false;

    QNetworkAccessManager manager;
    reply = manager.get(make_request(name));
    reply->setReadBufferSize(REPLY_BUFFER_BYTES);

    connect(reply, SIGNAL(readyRead()), this, SLOT(readyRead()));
    connect(reply, SIGNAL(finished()), this, SLOT(finished()));
    connect(reply, SIGNAL(downloadProgress(qint64, qint64)), this,
            SLOT(downloadProgress(qint64, qint64)));

    // Names the new file at once: until its first bytes arrive, the status would otherwise
    // still show the previous file as complete, and a stall would look like a finished file.
    reported_bytes = -1;
    downloadProgress(0, -1);
    // Connected after finished() above, so the archive is closed before the wait ends.
    wait_for_signal(reply, &QNetworkReply::finished);
    const bool reply_finished = reply->isFinished();
    const QNetworkReply::NetworkError network_error = reply->error();
    // Redirects are not followed: only a 2xx answer carries the archive.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool answered = network_error == QNetworkReply::NoError && status >= 200 && status < 300;

    tls_session.keep_from(*reply);
    delete reply; // aborts a transfer that is still running
    reply = nullptr;
    if (progress_timer)
        progress_timer->stop();
    if (reply_finished && !download_failed && answered)
        return true;

    // What arrived is only a part of the archive and worthless: it must never be extracted, and
    // it must not stay on the disk.
    close_archive();
    QFile::remove(archive_path);
    if (!reply_finished) {
        // The application is quitting in the middle of the transfer.
        quitting = true;
        return false;
    }
    // The code and message are those a cut archive always had; the cause tells the advice what
    // really happened. A reply that this side did not abort but that ended as cancelled ran
    // into the transfer time-out.
    FailureCause cause = download_failure;
    if (!download_failed && network_error == QNetworkReply::OperationCanceledError)
        cause = FailureCause::Stalled;
    throw DownloadError(904, EXTRACT_ERROR.arg(QFileInfo(name).fileName()), cause);
}

void Updater::readyRead()
{
    if (!archive_file || !reply || download_failed)
        return;
    const QByteArray chunk = reply->readAll();
    const qint64 after = archive_bytes + chunk.size();
    if (archive_limit >= 0 && after > archive_limit) {
        // More than any archive of the listed file can hold: not the studio's archive.
        fail_download(FailureCause::Unknown);
        return;
    }
    if (archive_limit < 0 && after >= next_space_check) {
        next_space_check = after + SPACE_CHECK_BYTES;
        // Until the next look, this chunk and up to SPACE_CHECK_BYTES more are written.
        if (!disk_space::leaves_reserve(QFileInfo(archive_file->fileName()).path(),
                                        SPACE_CHECK_BYTES + chunk.size())) {
            fail_download(FailureCause::DiskFull);
            return;
        }
    }
    if (archive_file->write(chunk) != chunk.size()) {
        fail_download(
            disk_space::cause_of_last_failure(QFileInfo(archive_file->fileName()).path()));
        return;
    }
    archive_bytes = after;
    report_arrived();
}

void Updater::fail_download(FailureCause cause)
{
    download_failed = true;
    download_failure = cause;
    if (reply)
        reply->abort(); // finished() follows and ends the wait
}

void Updater::finished()
{
    close_archive();
}

void Updater::close_archive()
{
    if (archive_file) {
        archive_file->close();
        delete archive_file;
        archive_file = nullptr;
    }
}

void Updater::downloadProgress(qint64 bytes_read, qint64 bytes_total)
{
    // The reply counts what it has received, which may be ahead of what is on disk (and past
    // the bound of an archive that is refused): the player sees what was stored.
    bytes_read = std::min(bytes_read, archive_bytes);
    reported_bytes = bytes_read;
    progress_clock.start();
    emit download_progress(bytes_read, bytes_total,
                           download_status(file_index, file_count, bytes_read, bytes_total));
}

// What has been written so far, reported at most every PROGRESS_INTERVAL_MS, and the last of a
// burst always within that time.
void Updater::report_arrived()
{
    if (!progress_timer) {
        progress_timer = new QTimer(this);
        progress_timer->setSingleShot(true);
        connect(progress_timer, &QTimer::timeout, this, [this] {
            if (reply && archive_bytes != reported_bytes)
                downloadProgress(archive_bytes, announced_length());
        });
    }
    if (progress_clock.isValid() && progress_clock.elapsed() < PROGRESS_INTERVAL_MS) {
        if (!progress_timer->isActive())
            progress_timer->start(PROGRESS_INTERVAL_MS);
        return;
    }
    progress_timer->stop();
    downloadProgress(archive_bytes, announced_length());
}

qint64 Updater::announced_length() const
{
    if (!reply)
        return -1;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? length.toLongLong() : -1;
}
