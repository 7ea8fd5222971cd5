#pragma once

#include "core/manifest.h"
#include "updater/download_error.h"
#include "updater/kept_chunks.h"

#include <QFutureWatcher>
#include <QHash>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class ArchiveDownload;
class QNetworkAccessManager;
class TlsSession;

// Where each chunk of a file comes from once every one is on this machine: the player's old copy
// (at an offset, found by cutting it) or the chunk store, in the file's order.
struct ChunkPlan {
    QString key;
    QVector<ChunkRef> chunks;
    QHash<QString, qint64> old_copy_offsets; // by SHA-256; every other chunk is kept
};

// One file of an update brought in as chunks rather than as its whole archive: its old copy is
// cut on a pool thread to find the chunks it already holds, the chunk store gives those a cut or
// failed run fetched, and the rest are fetched into the store, several at once over a shared
// manager in the fast mode. Assembling the file is the extraction's job (chunk_assembly.h);
// this ends when every chunk is on this machine. Failures name the file's archive, as a failed
// archive does, with the cause.
class ChunkedFetch : public QObject {
    Q_OBJECT

public:
    using RequestMaker = std::function<QNetworkRequest(const QString &name)>;

    ChunkedFetch(const QString &game_dir, const QString &key, const QVector<ChunkRef> &chunks);
    // Stops the scan and every transfer; what arrived whole stays in the store.
    ~ChunkedFetch() override;

    // Chunks pay only with something to reuse: an old copy of the file in the game folder (not
    // reached through a link out of it) or a chunk kept from an earlier run. Without either the
    // chunks add up to the whole file, so its one archive is fewer bytes and requests.
    static bool worthwhile(const QString &game_dir, const QString &key,
                           const QVector<ChunkRef> &chunks);

    // Begins; `shared` null: one manager of its own, kept alive for all of the file's chunks.
    // `at_once` chunks are requested together. `tls_session` outlives the fetch.
    void start(QNetworkAccessManager *shared, RequestMaker make_request, int at_once,
               TlsSession &tls_session);

    bool has_ended() const { return ended_flag; }
    // True when every chunk is here; throws the DownloadError that ended the fetch. Not ended
    // (the application is quitting): stops everything and returns false.
    bool conclude();
    void discard();

    // The file's bytes that are on this machine, and its size, for the progress shown.
    qint64 stored_bytes() const { return present_bytes; }
    qint64 announced_length() const { return total_bytes; }
    ChunkPlan plan() const;

signals:
    void ended();
    void progressed(qint64 bytes_read, qint64 bytes_total);

private:
    void scanned();
    void request_more();
    void chunk_ended(ArchiveDownload *download, const QString &sha256, qint64 size);
    void fail(const DownloadError &error);
    void finish();
    void stop_all();
    DownloadError naming_archive(const DownloadError &error) const;

    const QString game_dir;
    const QString key;
    const QVector<ChunkRef> chunks;
    const KeptChunks kept;
    qint64 total_bytes = 0;
    qint64 present_bytes = 0;

    std::atomic<bool> stop{false};
    QFutureWatcher<QHash<QString, qint64>> scan;
    QHash<QString, qint64> old_copy_offsets;

    QNetworkAccessManager *manager = nullptr;
    std::unique_ptr<QNetworkAccessManager> own_manager;
    RequestMaker make_request;
    int at_once = 1;
    TlsSession *tls_session = nullptr;
    QVector<ChunkRef> to_fetch;
    int next = 0;
    std::map<ArchiveDownload *, std::unique_ptr<ArchiveDownload>> in_flight;

    bool ended_flag = false;
    std::optional<DownloadError> failure;
};
