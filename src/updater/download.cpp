#include "updater/updater.h"

#include "core/constants.h"
#include "updater/download_error.h"
#include "updater/download_status.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

// Qt's network thread outruns the disk otherwise and the reply buffers the difference without
// bound; with a bounded buffer only what arrived since the last readyRead is held in memory.
constexpr qint64 REPLY_BUFFER_BYTES = 64 * 1024;

} // namespace

void Updater::download_file(const QString &name)
{
    archive_file = new QFile(install_dir + QLatin1Char('/') + name);
    if (!archive_file->open(QIODevice::WriteOnly)) {
        delete archive_file;
        archive_file = nullptr;
        throw DownloadError(902, OPEN_FOR_WRITE_ERROR.arg(QFileInfo(name).fileName()));
    }

    QNetworkAccessManager manager;
    reply = manager.get(make_request(name));
    reply->setReadBufferSize(REPLY_BUFFER_BYTES);

    connect(reply, SIGNAL(readyRead()), this, SLOT(readyRead()));
    connect(reply, SIGNAL(finished()), this, SLOT(finished()));
    connect(reply, SIGNAL(downloadProgress(qint64, qint64)), this,
            SLOT(downloadProgress(qint64, qint64)));

    // Connected after finished() above, so the archive is closed before the loop ends.
    QEventLoop loop;
    connect(reply, SIGNAL(finished()), &loop, SLOT(quit()));
    loop.exec();

    tls_session.keep_from(*reply);
    delete reply;
    reply = nullptr;
}

void Updater::readyRead()
{
    if (archive_file && reply)
        archive_file->write(reply->readAll());
}

void Updater::finished()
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
