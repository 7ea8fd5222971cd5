/*
 * Brings the chunks of one file onto this machine and reports progress as it goes. start() has the
 * old copy searched on a pool thread, scanned() sorts out which chunks are still missing, and
 * request_more() and chunk_ended() then take turns until nothing is left to fetch. Success and
 * failure both pass through finish(), which emits ended() once; conclude() then tells them apart,
 * and plan() is meaningful only after it returned true. The scan thread shares only the `stop`
 * flag with the object.
 */
#include "updater/chunked_fetch.h"

#include "core/constants.h"
#include "core/content_chunks.h"
#include "core/content_names.h"
#include "updater/archive_download.h"
#include "updater/local_chunks.h"
#include "updater/on_disk_path.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSet>
#include <QTimer>
#include <QtConcurrent>

namespace {

bool old_copy_readable(const QString &game_dir, const QString &key)
{
    const QFileInfo info(game_dir + QLatin1Char('/') + key);
    return info.isFile() && info.size() > 0 && on_disk_path::stays_inside(game_dir, key);
}

} // namespace

ChunkedFetch::ChunkedFetch(const QString &game_dir, const QString &key,
                           const QVector<ChunkRef> &chunks)
    : game_dir(game_dir), key(key), chunks(chunks), kept(game_dir)
{
    for (const ChunkRef &chunk : chunks)
        total_bytes += chunk.size;
}

ChunkedFetch::~ChunkedFetch()
{
    stop_all();
}

bool ChunkedFetch::worthwhile(const QString &game_dir, const QString &key,
                              const QVector<ChunkRef> &chunks)
{
    if (chunks.isEmpty())
        return false;
    const KeptChunks kept(game_dir);
    if (old_copy_readable(game_dir, key))
        return kept.prepare();
    // One kept chunk is enough, since it is one request fewer than the whole list.
    for (const ChunkRef &chunk : chunks) {
        if (kept.holds(chunk.sha256))
            return kept.prepare();
    }
    return false;
}

void ChunkedFetch::start(QNetworkAccessManager *shared, RequestMaker request_maker,
                         int requests_at_once, TlsSession &session)
{
    make_request = std::move(request_maker);
    at_once = std::max(1, requests_at_once);
    tls_session = &session;
    manager = shared;
    if (!manager) {
        own_manager = std::make_unique<QNetworkAccessManager>();
        manager = own_manager.get();
    }
    emit progressed(0, total_bytes);
    // Connected before the future is set, so a scan that finishes at once is not missed.
    connect(&scan, &QFutureWatcher<QHash<QString, qint64>>::finished, this, &ChunkedFetch::scanned);
    if (!old_copy_readable(game_dir, key)) {
        // Later, so that whoever waits for ended() is waiting by then.
        QTimer::singleShot(0, this, &ChunkedFetch::scanned);
        return;
    }
    QSet<QString> wanted;
    for (const ChunkRef &chunk : chunks)
        wanted.insert(chunk.sha256);
    // Cutting and digesting a big file takes seconds: off the GUI thread.
    scan.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), &local_chunks::find,
                                     game_dir + QLatin1Char('/') + key, wanted, std::cref(stop)));
}

// Reached from the watcher or, without an old copy, from the timer. Either call may arrive after
// stop_all(), when a scan that was cut short must not decide what to fetch.
void ChunkedFetch::scanned()
{
    if (stop.load() || ended_flag)
        return;
    // Without an old copy no scan ran, so there is no result to read and the offsets stay empty.
    if (scan.future().isFinished() && scan.future().resultCount() > 0)
        old_copy_offsets = scan.result();
    // A chunk may occur several times in a file. Each occurrence counts towards the bytes, but it
    // is fetched once: a missing chunk of 100 bytes listed twice gives one request, and
    // chunk_ended() adds 200.
    QSet<QString> queued;
    for (const ChunkRef &chunk : chunks) {
        if (old_copy_offsets.contains(chunk.sha256) || kept.holds(chunk.sha256)) {
            present_bytes += chunk.size;
            continue;
        }
        if (!queued.contains(chunk.sha256))
            to_fetch.append(chunk);
        queued.insert(chunk.sha256);
    }
    emit progressed(present_bytes, total_bytes);
    request_more();
}

void ChunkedFetch::request_more()
{
    // With at_once 4 and ten missing chunks, four start here and each one stored lets the next
    // begin.
    while (!ended_flag && int(in_flight.size()) < at_once && next < to_fetch.size()) {
        const ChunkRef chunk = to_fetch[next++];
        auto download = std::make_unique<ArchiveDownload>(
            game_dir, KeptChunks::arriving_name(chunk.sha256, key), chunk.size);
        try {
            download->open();
        } catch (const DownloadError &error) {
            fail(DownloadError(
                902, OPEN_FOR_WRITE_ERROR.arg(content_names::archive_of(QFileInfo(key).fileName())),
                error.cause()));
            return;
        }
        ArchiveDownload *raw = download.get();
        // Queued: the download is concluded, and its reply deleted, outside the reply's signal.
        connect(
            raw, &ArchiveDownload::ended, this,
            [this, raw, chunk] { chunk_ended(raw, chunk.sha256, chunk.size); },
            Qt::QueuedConnection);
        in_flight.emplace(raw, std::move(download));
        raw->start(*manager, make_request(content_chunks::archive_name(chunk.sha256)));
    }
    // Also ends a fetch that had nothing to request, since scanned() calls this with an empty list
    // too.
    if (!ended_flag && in_flight.empty() && next >= to_fetch.size())
        finish();
}

void ChunkedFetch::chunk_ended(ArchiveDownload *download, const QString &sha256, qint64 size)
{
    // Once the fetch has ended every transfer went with it.
    if (ended_flag)
        return;
    // An ended() already queued when stop_all() emptied the map can still arrive, so the pointer
    // is only looked up, not followed.
    const auto found = in_flight.find(download);
    if (found == in_flight.end())
        return;
    // Taken out of the map first, so that stop_all(), reached through fail(), does not discard a
    // download being concluded here.
    const std::unique_ptr<ArchiveDownload> done = std::move(found->second);
    in_flight.erase(found);
    bool whole = false;
    try {
        whole = done->conclude(*tls_session);
    } catch (const DownloadError &error) {
        fail(naming_archive(error));
        return;
    }
    if (!whole)
        return;
    if (!kept.keep(sha256, key)) {
        fail(DownloadError(
            902, OPEN_FOR_WRITE_ERROR.arg(content_names::archive_of(QFileInfo(key).fileName()))));
        return;
    }
    for (const ChunkRef &chunk : chunks) {
        if (chunk.sha256 == sha256)
            present_bytes += size;
    }
    emit progressed(present_bytes, total_bytes);
    request_more();
}

DownloadError ChunkedFetch::naming_archive(const DownloadError &error) const
{
    return DownloadError(error.code(),
                         EXTRACT_ERROR.arg(content_names::archive_of(QFileInfo(key).fileName())),
                         error.cause());
}

void ChunkedFetch::fail(const DownloadError &error)
{
    // The first failure is the one conclude() throws.
    if (!failure)
        failure = error;
    stop_all();
    finish();
}

void ChunkedFetch::finish()
{
    if (ended_flag)
        return;
    ended_flag = true;
    emit ended();
}

void ChunkedFetch::stop_all()
{
    // Set before the wait, so that the scan can see it and end early. The wait is needed because
    // the scan holds a reference to this member.
    stop = true;
    scan.waitForFinished();
    for (auto &download : in_flight) {
        download.second->disconnect(this);
        download.second->discard();
    }
    in_flight.clear();
    // Goes last, after the downloads that were started on it.
    own_manager.reset();
}

bool ChunkedFetch::conclude()
{
    // Checked before ended_flag, which a failed fetch sets as well.
    if (failure)
        throw *failure;
    if (!ended_flag) {
        stop_all();
        return false;
    }
    return true;
}

void ChunkedFetch::discard()
{
    stop_all();
}

ChunkPlan ChunkedFetch::plan() const
{
    return ChunkPlan{key, chunks, old_copy_offsets};
}
