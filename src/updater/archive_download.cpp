#include "updater/archive_download.h"

#include "core/archive_limits.h"
#include "core/constants.h"
#include "updater/disk_space.h"
#include "updater/on_disk_path.h"
#include "updater/reply_failure.h"
#include "updater/tls_session.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>

namespace {

// Qt's network thread outruns the disk otherwise and the reply buffers the difference without
// bound; with a bounded buffer only what arrived since the last readyRead is held in memory.
constexpr qint64 REPLY_BUFFER_BYTES = 64 * 1024;

// How often the free space is looked at while an archive arrives.
constexpr qint64 SPACE_CHECK_BYTES = 1024 * 1024;

} // namespace

ArchiveDownload::ArchiveDownload(const QString &game_dir, const QString &name, qint64 listed_size)
    : game_dir(game_dir), archive_name(name), archive_path(game_dir + QLatin1Char('/') + name),
      listed_size(listed_size),
      archive_limit(listed_size >= 0 ? archive_limits::largest_archive_bytes(listed_size) : -1),
      pacer([this] {
          if (reply && archive_bytes != reported_bytes)
              downloadProgress(archive_bytes, announced_length());
      })
{
}

ArchiveDownload::~ArchiveDownload()
{
    delete reply; // aborts a transfer that is still running
    reply = nullptr;
    close_archive();
}

void ArchiveDownload::open()
{
    const QString folder = QFileInfo(archive_path).path();
    // Never written through a link out of the game folder: an old archive (or a link) in its
    // place goes, and the archive is made afresh.
    const bool inside = on_disk_path::stays_inside(game_dir, archive_name);
    if (inside)
        QFile::remove(archive_path);
    // A listed size is only a promise: one beyond what the disk can hold besides its reserve
    // cannot be true of a file this player can install, and fetching it would fill the disk.
    if (inside && listed_size >= 0 && !disk_space::leaves_reserve(folder, listed_size))
        throw DownloadError(904, EXTRACT_ERROR.arg(QFileInfo(archive_name).fileName()),
                            FailureCause::DiskFull);
    archive_file = std::make_unique<QFile>(archive_path);
    // Unbuffered: each write reaches the system at once, so a full disk is seen (with its
    // reason) at the write that meets it.
    if (!inside ||
        !archive_file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        const FailureCause cause =
            inside ? disk_space::cause_of_last_failure(folder) : FailureCause::Unknown;
        archive_file.reset();
        throw DownloadError(902, OPEN_FOR_WRITE_ERROR.arg(QFileInfo(archive_name).fileName()),
                            cause);
    }
    archive_made = true;
}

void ArchiveDownload::start(std::unique_ptr<QNetworkAccessManager> manager,
                            const QNetworkRequest &request)
{
    own_manager = std::move(manager);
    start(*own_manager, request);
}

void ArchiveDownload::start(QNetworkAccessManager &manager, const QNetworkRequest &request)
{
    reply = manager.get(request);
    reply->setReadBufferSize(REPLY_BUFFER_BYTES);
    reply_failure::watch(reply);

    connect(reply, SIGNAL(readyRead()), this, SLOT(readyRead()));
    // Before anyone waiting for ended() hears of the end, the archive is closed.
    connect(reply, SIGNAL(finished()), this, SLOT(finished()));
    connect(reply, SIGNAL(downloadProgress(qint64, qint64)), this,
            SLOT(downloadProgress(qint64, qint64)));

    // Names the new file at once: until its first bytes arrive, the status would otherwise
    // still show the previous file as complete, and a stall would look like a finished file.
    reported_bytes = -1;
    downloadProgress(0, -1);
}

bool ArchiveDownload::conclude(TlsSession &tls_session)
{
    const bool reply_finished = reply->isFinished();
    const QNetworkReply::NetworkError network_error = reply->error();
    // Redirects are not followed: only a 2xx answer carries the archive.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An encoded answer that stopped short of its stream's end is a cut archive.
    const bool answered = network_error == QNetworkReply::NoError && status >= 200 &&
                          status < 300 && (!decoding || decoding->complete());
    length = announced_length();
    // Read before the reply goes: the code and message are those a cut archive always had, the
    // cause tells the advice what really happened.
    const FailureCause cause = failed ? failure : reply_failure::cause_of(*reply);

    tls_session.keep_from(*reply);
    delete reply; // aborts a transfer that is still running
    reply = nullptr;
    own_manager.reset();
    pacer.stop();
    if (reply_finished && !failed && answered)
        return true;

    // What arrived is only a part of the archive and worthless: it must never be extracted, and
    // it must not stay on the disk.
    close_archive();
    QFile::remove(archive_path);
    if (!reply_finished)
        return false;
    throw DownloadError(904, EXTRACT_ERROR.arg(QFileInfo(archive_name).fileName()), cause);
}

void ArchiveDownload::discard()
{
    if (reply) {
        reply->disconnect(this);
        delete reply;
        reply = nullptr;
    }
    own_manager.reset();
    pacer.stop();
    close_archive();
    if (archive_made)
        QFile::remove(archive_path);
    archive_made = false;
}

qint64 ArchiveDownload::announced_length() const
{
    if (!reply)
        return length;
    if (decoding && decoding->coding() != ContentDecoding::Coding::Identity)
        return -1;
    const QVariant header = reply->header(QNetworkRequest::ContentLengthHeader);
    return header.isValid() ? header.toLongLong() : -1;
}

void ArchiveDownload::readyRead()
{
    if (!archive_file || !reply || failed)
        return;
    if (!decoding)
        decoding = std::make_unique<ContentDecoding>(
            ContentDecoding::coding_of(reply->rawHeader("Content-Encoding")));
    const QByteArray chunk = reply->readAll();
    if (!decoding->decode(chunk, [this](const QByteArray &piece) { return store(piece); })) {
        // Not of its coding (or of none this side reads): not the studio's archive.
        if (!failed)
            fail(FailureCause::Unknown);
        return;
    }
    report_arrived();
}

bool ArchiveDownload::store(const QByteArray &piece)
{
    const qint64 after = archive_bytes + piece.size();
    if (archive_limit >= 0 && after > archive_limit) {
        // More than any archive of the listed file can hold: not the listed file's archive.
        fail(FailureCause::Damaged);
        return false;
    }
    const QString folder = QFileInfo(archive_path).path();
    // The reserve holds with a size listed too: the bound above lets an archive run a little
    // past its file, and several may be arriving at once.
    if (after >= next_space_check) {
        next_space_check = after + SPACE_CHECK_BYTES;
        // Until the next look, this piece and up to SPACE_CHECK_BYTES more are written.
        if (!disk_space::leaves_reserve(folder, SPACE_CHECK_BYTES + piece.size())) {
            fail(FailureCause::DiskFull);
            return false;
        }
    }
    if (archive_file->write(piece) != piece.size()) {
        fail(disk_space::cause_of_last_failure(folder));
        return false;
    }
    archive_bytes = after;
    return true;
}

void ArchiveDownload::fail(FailureCause cause)
{
    failed = true;
    failure = cause;
    if (reply)
        reply->abort(); // finished() follows and ends the transfer
}

void ArchiveDownload::finished()
{
    close_archive();
    reply_ended = true;
    emit ended();
}

void ArchiveDownload::close_archive()
{
    if (archive_file) {
        archive_file->close();
        archive_file.reset();
    }
}

void ArchiveDownload::downloadProgress(qint64 bytes_read, qint64 bytes_total)
{
    // The reply counts what it has received, which may be ahead of what is on disk (and past
    // the bound of an archive that is refused): the player sees what was stored.
    bytes_read = std::min(bytes_read, archive_bytes);
    reported_bytes = bytes_read;
    pacer.note_sent();
    emit progressed(bytes_read, bytes_total);
}

// What has been written so far, paced, the last of a burst always reported.
void ArchiveDownload::report_arrived()
{
    if (pacer.may_send_now())
        downloadProgress(archive_bytes, announced_length());
}
