#pragma once

#include "updater/content_decoding.h"
#include "updater/download_error.h"
#include "updater/report_pacer.h"

#include <QObject>
#include <QString>

#include <memory>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class TlsSession;

// One archive on its way from the content server into the game folder: its file, its bounds,
// what has been stored and the reply it arrives on. Streams each chunk to disk as it arrives;
// an archive longer than its bound, one that would eat into the disk's free-space reserve, or a
// write that fails ends the transfer at once. However many are in flight, each is one of these.
class ArchiveDownload : public QObject {
    Q_OBJECT

public:
    // `name` is relative to `game_dir`; a `listed_size` of 0 or more is the size of the file the
    // archive decodes to, which bounds the archive (archive_limits::largest_archive_bytes).
    ArchiveDownload(const QString &game_dir, const QString &name, qint64 listed_size);
    // Aborts a transfer that is still running; the archive stays on disk (see discard()).
    ~ArchiveDownload() override;

    // Makes the archive afresh, never through a link out of the game folder. Throws
    // DownloadError 902 naming the archive, with the cause, when it cannot be made, and 904
    // (DiskFull) when the listed size is more than the disk holds besides its reserve; nothing
    // has been requested then.
    void open();
    // Requests the archive through `manager`, which outlives the transfer...
    void start(QNetworkAccessManager &manager, const QNetworkRequest &request);
    // ...or through a manager of its own, which goes when the transfer is concluded.
    void start(std::unique_ptr<QNetworkAccessManager> manager, const QNetworkRequest &request);

    // The reply has finished (the archive is closed by then): ended() has been sent.
    bool has_ended() const { return reply_ended; }
    // Lets go of the reply. True when the whole archive is stored and closed. A failed reply (an
    // HTTP or network error, the time-out, a refused or failed write) removes what was written
    // and throws DownloadError 904 naming the archive, with the cause. A reply that has not
    // ended is aborted, the partial archive removed, and the result is false.
    bool conclude(TlsSession &tls_session);
    // Gives up on the archive: aborts a transfer still running and removes the archive, whole or
    // not. Sends nothing.
    void discard();

    QString name() const { return archive_name; }
    qint64 stored_bytes() const { return archive_bytes; }
    // The length the server announced, -1 while unknown (and for an encoded answer, whose
    // length is not the archive's).
    qint64 announced_length() const;

signals:
    void ended();
    // What has been stored of the archive and its announced length (-1: not known yet): once
    // when the request goes out, at every progress report of the reply, and paced between them.
    void progressed(qint64 bytes_read, qint64 bytes_total);

private slots:
    void readyRead();
    void finished();
    void downloadProgress(qint64 bytes_read, qint64 bytes_total);

private:
    void fail(FailureCause cause);
    // Writes one piece of the archive; false (having failed the transfer) when it may not be.
    bool store(const QByteArray &piece);
    void report_arrived();
    void close_archive();

    const QString game_dir;
    const QString archive_name;
    const QString archive_path;
    const qint64 listed_size;
    // -1: nothing but the free space bounds the archive.
    const qint64 archive_limit;
    std::unique_ptr<QFile> archive_file;
    bool archive_made = false;
    std::unique_ptr<QNetworkAccessManager> own_manager;
    QNetworkReply *reply = nullptr;
    // Set at the first bytes, from the answer's Content-Encoding.
    std::unique_ptr<ContentDecoding> decoding;
    bool reply_ended = false;
    qint64 archive_bytes = 0;
    qint64 length = -1;
    qint64 next_space_check = 0;
    bool failed = false;
    FailureCause failure = FailureCause::Unknown;
    qint64 reported_bytes = -1;
    ReportPacer pacer;
};
