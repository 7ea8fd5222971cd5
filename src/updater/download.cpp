#include "updater/updater.h"

#include "core/constants.h"
#include "updater/download_error.h"
#include "updater/download_status.h"
#include "updater/nested_wait.h"
#include "updater/on_disk_path.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

// Qt's network thread outruns the disk otherwise and the reply buffers the difference without
// bound; with a bounded buffer only what arrived since the last readyRead is held in memory.
constexpr qint64 REPLY_BUFFER_BYTES = 64 * 1024;

} // namespace

bool Updater::download_file(const QString &name)
{
    const QString archive_path = install_dir + QLatin1Char('/') + name;
    // Never written through a link out of the game folder: an old archive (or a link) in its
    // place goes, and the archive is made afresh.
    const bool inside = on_disk_path::stays_inside(install_dir, name);
    if (inside)
        QFile::remove(archive_path);
    archive_file = new QFile(archive_path);
    if (!inside || !archive_file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        close_archive();
        throw DownloadError(902, OPEN_FOR_WRITE_ERROR.arg(QFileInfo(name).fileName()));
    }

    QNetworkAccessManager manager;
    reply = manager.get(make_request(name));
    reply->setReadBufferSize(REPLY_BUFFER_BYTES);

    connect(reply, SIGNAL(readyRead()), this, SLOT(readyRead()));
    connect(reply, SIGNAL(finished()), this, SLOT(finished()));
    connect(reply, SIGNAL(downloadProgress(qint64, qint64)), this,
            SLOT(downloadProgress(qint64, qint64)));

    // Names the new file at once: until its first bytes arrive, the status would otherwise
    // still show the previous file as complete, and a stall would look like a finished file.
    downloadProgress(0, -1);
    // Connected after finished() above, so the archive is closed before the wait ends.
    wait_for_signal(reply, &QNetworkReply::finished);
    const bool reply_finished = reply->isFinished();

    tls_session.keep_from(*reply);
    delete reply; // aborts a transfer that is still running
    reply = nullptr;
    if (reply_finished)
        return true;

    // The application is quitting in the middle of the transfer. What arrived is only a part
    // of the archive and worthless: it must never be extracted, so it goes.
    quitting = true;
    close_archive();
    QFile::remove(archive_path);
    return false;
}

void Updater::readyRead()
{
    if (archive_file && reply)
        archive_file->write(reply->readAll());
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
    emit download_progress(bytes_read, bytes_total,
                           download_status(file_index, file_count, bytes_read, bytes_total));
}
