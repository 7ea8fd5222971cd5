#include "updater/updater.h"

#include "core/constants.h"
#include "core/content_names.h"
#include "core/game_paths.h"
#include "updater/archive_download.h"
#include "updater/chunk_assembly.h"
#include "updater/chunked_fetch.h"
#include "updater/download_error.h"
#include "updater/download_status.h"
#include "updater/kept_chunks.h"
#include "updater/on_disk_path.h"
#include "updater/report_pacer.h"
#include "updater/update_lock.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>

namespace {

// Qt opens at most this many HTTP/1.1 connections to one server and queues further requests,
// whose transfer time-out would run out while they wait for a connection behind slow archives.
constexpr int HTTP1_CONNECTIONS_PER_SERVER = 6;

// While earlier files wait for their turn to be unpacked, archives go on arriving behind them,
// but no more than this many bytes of stored archives wait at once, however many files.
constexpr qint64 WAITING_ARCHIVE_BYTES = 256 * 1024 * 1024;

// One queued file of a run, from the request for its archive until it is installed.
struct FileFetch {
    QString path;
    ListedContent expected;
    std::unique_ptr<ArchiveDownload> download;
    // Instead of the archive, the chunks of a file that has an old copy or kept chunks to reuse.
    std::unique_ptr<ChunkedFetch> chunked;
    // Set once its archive (or every chunk) is whole on disk.
    bool stored = false;
    // Why it cannot be installed; reported when its turn comes, unless an earlier file fails.
    std::optional<DownloadError> failure;

    bool in_transfer() const { return download || chunked; }
    bool has_ended() const { return chunked ? chunked->has_ended() : download->has_ended(); }
    qint64 stored_bytes() const
    {
        return chunked ? chunked->stored_bytes() : download->stored_bytes();
    }
    qint64 announced_length() const
    {
        return chunked ? chunked->announced_length() : download->announced_length();
    }
    void discard()
    {
        if (download)
            download->discard();
        if (chunked)
            chunked->discard();
    }
};

} // namespace

QSet<QString> Updater::chunks_still_listed() const
{
    QSet<QString> listed;
    for (const QueuedFile &queued : file_queue) {
        for (const ChunkRef &chunk : listed_files[queued.entry].chunks)
            listed.insert(chunk.sha256);
    }
    return listed;
}

// One update run over the queue. The front files of the queue that have been requested are the
// fetches, in queue order; the front one is installed first, each by its own extraction on the
// worker, so files always become whole in queue order, whatever order their archives arrive in.
// With one download in flight each archive has a network access manager of its own and is
// extracted before the next is requested; with more, one manager keeps its connections alive
// for the whole run and the extraction of one file overlaps the downloads of those behind it.
class Updater::Run {
public:
    Run(Updater &updater, UpdateLock &lock);
    // As update_files, once the lock is held and the counters are set.
    bool go();

private:
    int requests_at_once() const;
    int on_the_network() const;
    void request_more();
    bool may_request_another() const;
    void request(const QueuedFile &queued);
    void record_in_flight();
    void conclude_ended();
    void start_extraction();
    bool finish_extraction();
    void install_front();
    bool quit();
    void discard_behind(std::size_t index);
    bool wait();
    void wake();
    void report_progress();
    void progressed();

    Updater &updater;
    UpdateLock &lock;
    const bool shared_connections;
    // Receives the worker's extract_finished() on this thread.
    QObject receiver;
    std::deque<FileFetch> fetches;
    bool failure_seen = false;
    QFuture<void> extraction;
    bool extracting = false;
    bool extraction_signalled = false;
    QEventLoop *waiting = nullptr;
    bool woken = false;
    // The whole run in the bytes of the files it installs (-1 when the manifest leaves a size
    // out: then in archive bytes, without a total), and what of it is installed.
    qint64 total_bytes = 0;
    qint64 installed_bytes = 0;
    ReportPacer pacer;
};

Updater::Run::Run(Updater &updater, UpdateLock &lock)
    : updater(updater), lock(lock), shared_connections(updater.kept_alive != nullptr),
      pacer([this] { report_progress(); })
{
    QObject::connect(&updater, &Updater::extract_finished, &receiver, [this] {
        extraction_signalled = true;
        wake();
    });
    for (const QueuedFile &queued : updater.file_queue) {
        const qint64 size = updater.listed_files[queued.entry].size;
        if (size < 0) {
            total_bytes = -1;
            break;
        }
        total_bytes += size;
    }
}

bool Updater::Run::go()
{
    for (;;) {
        // What has arrived first: a stored archive leaves its place on the network to the next.
        conclude_ended();
        request_more();
        if (extracting && extraction_signalled) {
            if (!finish_extraction())
                return false;
            if (updater.file_queue.empty())
                return true;
            if (updater.quitting)
                return false;
            continue;
        }
        if (!extracting && fetches.front().failure) {
            updater.report(*fetches.front().failure);
            return false;
        }
        if (!extracting && fetches.front().stored) {
            start_extraction();
            continue;
        }
        if (!wait())
            return quit();
    }
}

int Updater::Run::requests_at_once() const
{
    return std::min(updater.in_flight_limit, HTTP1_CONNECTIONS_PER_SERVER);
}

// Requests archives in queue order, none past a file that has failed, since the run ends there
// at the latest. One at a time, the next only once the file before it is installed. With
// several, as many as may be on the network at once; those whose archives are stored and wait
// for the unpack of the files before them leave their place to the next, as long as no more
// than twice that many files are between their request and their install and the stored
// archives hold less than WAITING_ARCHIVE_BYTES.
void Updater::Run::request_more()
{
    while (!failure_seen && fetches.size() < updater.file_queue.size() && may_request_another())
        request(updater.file_queue[fetches.size()]);
}

// Requests that are or may soon be on the network: a file fetched as chunks takes every
// connection it was given until its last chunk is here.
int Updater::Run::on_the_network() const
{
    int requests = 0;
    for (const FileFetch &fetch : fetches) {
        if (fetch.stored || fetch.failure)
            continue;
        requests += fetch.chunked ? requests_at_once() : 1;
    }
    return requests;
}

bool Updater::Run::may_request_another() const
{
    if (!shared_connections)
        return fetches.empty();
    qint64 waiting_bytes = 0;
    for (const FileFetch &fetch : fetches) {
        if (fetch.stored)
            waiting_bytes += fetch.stored_bytes();
    }
    const int at_once = requests_at_once();
    return on_the_network() < at_once && fetches.size() < std::size_t(2 * at_once) &&
           waiting_bytes < WAITING_ARCHIVE_BYTES;
}

void Updater::Run::request(const QueuedFile &queued)
{
    const ManifestEntry &entry = updater.listed_files[queued.entry];
    const QString &path = entry.key;
    fetches.emplace_back();
    FileFetch &fetch = fetches.back();
    fetch.path = path;
    fetch.expected = updater.listed_content(entry);
    const QString archive = content_names::archive_of(path);
    try {
        // Its archive or partial file would overwrite another listed file.
        if (updater.colliding_keys.contains(path))
            throw DownloadError(902, OPEN_FOR_WRITE_ERROR.arg(QFileInfo(path).fileName()));
        // The check makes only so many folders; one it left out is made now that its file is
        // fetched, never through a link out of the game folder.
        if (queued.folder_deferred && on_disk_path::stays_inside(updater.install_dir, entry.path))
            QDir(updater.install_dir).mkpath(entry.path);
        record_in_flight();
        if (updater.chunk_reuse && !entry.chunks.isEmpty() &&
            ChunkedFetch::worthwhile(updater.install_dir, path, entry.chunks)) {
            fetch.chunked = std::make_unique<ChunkedFetch>(updater.install_dir, path, entry.chunks);
        } else {
            fetch.download = std::make_unique<ArchiveDownload>(updater.install_dir, archive,
                                                               fetch.expected.size);
            fetch.download->open();
        }
    } catch (const DownloadError &error) {
        fetch.download.reset();
        fetch.failure = error;
        failure_seen = true;
        return;
    }
    if (fetch.chunked) {
        ChunkedFetch *chunked = fetch.chunked.get();
        QObject::connect(chunked, &ChunkedFetch::ended, &receiver, [this] { wake(); });
        const auto make_request = [this](const QString &name) {
            return updater.make_request(name);
        };
        if (shared_connections) {
            QObject::connect(chunked, &ChunkedFetch::progressed, &receiver,
                             [this] { progressed(); });
            // What the files before it leave of the connections.
            const int free = requests_at_once() - (on_the_network() - requests_at_once());
            chunked->start(updater.kept_alive.get(), make_request, std::max(1, free),
                           updater.tls_session);
        } else {
            QObject::connect(chunked, &ChunkedFetch::progressed, &updater,
                             &Updater::report_file_progress);
            chunked->start(nullptr, make_request, 1, updater.tls_session);
        }
        return;
    }
    ArchiveDownload *download = fetch.download.get();
    QObject::connect(download, &ArchiveDownload::ended, &receiver, [this] { wake(); });
    if (shared_connections) {
        QObject::connect(download, &ArchiveDownload::progressed, &receiver,
                         [this] { progressed(); });
        download->start(*updater.kept_alive, updater.make_request(archive));
    } else {
        QObject::connect(download, &ArchiveDownload::progressed, &updater,
                         &Updater::report_file_progress);
        download->start(std::make_unique<QNetworkAccessManager>(), updater.make_request(archive));
    }
}

// Every key whose archive or partial file this run may be writing, so that a launcher killed
// meanwhile has them removed by the next one.
void Updater::Run::record_in_flight()
{
    QStringList keys;
    for (const FileFetch &fetch : fetches) {
        if (!fetch.failure)
            keys << fetch.path;
    }
    lock.set_in_flight(keys);
}

// Takes in every archive that has arrived since the last look, in queue order. A failed one ends
// the downloads behind it at once: whatever happens before it, the run ends there.
void Updater::Run::conclude_ended()
{
    for (std::size_t i = 0; i < fetches.size(); ++i) {
        FileFetch &fetch = fetches[i];
        if (!fetch.in_transfer() || fetch.stored || fetch.failure || !fetch.has_ended())
            continue;
        try {
            fetch.stored = fetch.chunked ? fetch.chunked->conclude()
                                         : fetch.download->conclude(updater.tls_session);
        } catch (const DownloadError &error) {
            fetch.failure = error;
            failure_seen = true;
            discard_behind(i);
            return;
        }
    }
}

void Updater::Run::start_extraction()
{
    const FileFetch &front = fetches.front();
    extracting = true;
    extraction_signalled = false;
    if (front.chunked) {
        extraction =
            QtConcurrent::run(QThreadPool::globalInstance(), &updater, &Updater::assemble_file,
                              front.path, front.expected, front.chunked->plan());
        return;
    }
    extraction =
        QtConcurrent::run(QThreadPool::globalInstance(), &updater, &Updater::extract_archive,
                          content_names::archive_of(front.path), front.path, front.expected);
}

// The worker signals just before it returns or throws; waiting for its future bridges that gap
// and rethrows its error here, on the GUI thread.
bool Updater::Run::finish_extraction()
{
    try {
        extracting = false;
        extraction.waitForFinished();
    } catch (const DownloadThreadError &error) {
        discard_behind(0);
        updater.report(error.error());
        return false;
    }
    install_front();
    if (shared_connections && !updater.file_queue.empty())
        report_progress(); // names the next file at once
    return true;
}

void Updater::Run::install_front()
{
    const FileFetch &front = fetches.front();
    installed_bytes += total_bytes >= 0 ? front.expected.size : front.stored_bytes();
    const bool chunked = front.chunked != nullptr;
    updater.file_queue.pop_front();
    updater.release_listed_files_when_done();
    fetches.pop_front();
    ++updater.file_index;
    // Its chunks are in the file now; those that files still queued list stay.
    if (chunked)
        KeptChunks(updater.install_dir)
            .retain_only(updater.chunks_still_listed(), KeptChunks::Arriving::Keep);
}

// The application is quitting: every transfer stops at once and its archive goes; a file being
// extracted is finished, since its archive is whole, so that the worker does not outlive the
// Updater. Nothing is reported.
bool Updater::Run::quit()
{
    updater.quitting = true;
    discard_behind(0);
    if (!extracting) {
        fetches.front().discard();
        return false;
    }
    try {
        extracting = false;
        extraction.waitForFinished();
    } catch (const DownloadThreadError &) {
        return false;
    }
    install_front();
    return false;
}

// Gives up on every file behind the one at `index`: their transfers stop and their archives go.
void Updater::Run::discard_behind(std::size_t index)
{
    while (fetches.size() > index + 1) {
        fetches.back().discard();
        fetches.pop_back();
    }
}

// Until an archive has arrived or an extraction ended; false when the wait ended because the
// application is quitting (see wait_for_signal).
bool Updater::Run::wait()
{
    QEventLoop loop;
    woken = false;
    waiting = &loop;
    loop.exec();
    waiting = nullptr;
    return woken;
}

void Updater::Run::wake()
{
    woken = true;
    if (waiting)
        waiting->quit();
}

void Updater::Run::progressed()
{
    if (pacer.may_send_now())
        report_progress();
}

// The first file not yet installed, and how far the whole run has got.
void Updater::Run::report_progress()
{
    qint64 done = installed_bytes;
    for (const FileFetch &fetch : fetches) {
        if (!fetch.in_transfer())
            continue;
        const qint64 stored = fetch.stored_bytes();
        if (total_bytes < 0) {
            done += stored;
            continue;
        }
        const qint64 length = fetch.announced_length();
        if (fetch.stored || (length > 0 && stored >= length))
            done += fetch.expected.size;
        else if (length > 0)
            done += qint64(double(fetch.expected.size) * double(stored) / double(length));
    }
    pacer.note_sent();
    emit updater.download_progress(
        done, total_bytes,
        download_status(updater.file_index, updater.file_count, done, total_bytes));
}

void Updater::report(const DownloadError &error)
{
    failure_cause = error.cause();
    emit download_error(error.code(), QString::fromUtf8(error.what()));
}

// The archive and partial file of a key that a killed launcher was fetching. The key may have
// left the manifest since, so nothing else would ever remove them; a listed game file that
// happens to carry the archive's name is left alone.
void Updater::remove_leftovers_of(const QString &key)
{
    if (key.isEmpty() || !game_paths::entry_is_safe(install_dir, key, QString()) ||
        !on_disk_path::stays_inside(install_dir, key))
        return;
    const QString archive = content_names::archive_of(key);
    if (!listed_keys.contains(archive))
        QFile::remove(install_dir + QLatin1Char('/') + archive);
    QFile::remove(install_dir + QLatin1Char('/') + game_paths::partial_name_of(key));
}

bool Updater::update_files()
{
    // Once the application is quitting nothing new starts, not even an update of nothing: the
    // caller would take true for leave to start the game.
    if (quitting)
        return false;

    // Two launchers writing the same archives and files would wreck each other's work, so a run
    // that writes holds this lock throughout. Even with nothing to fetch here (the manifest may
    // not have arrived) a held lock means the game's files are being written right now, and the
    // game must not start on them. A lock that cannot be made at all is no reason to stop: the
    // downloads meet the same obstacle and report it as they always have. On a first install
    // the lock lives in a game folder that nothing has made yet, so it is made first: without
    // it a second launcher would install beside this one, unlocked.
    if (!file_queue.empty())
        QDir().mkpath(install_dir);
    UpdateLock lock(install_dir);
    switch (lock.acquire()) {
    case UpdateLock::Outcome::HeldElsewhere:
        emit another_update_running();
        return false;
    case UpdateLock::Outcome::Blocked:
        report(DownloadError(902,
                             OPEN_FOR_WRITE_ERROR.arg(QLatin1String(game_paths::UPDATE_LOCK_NAME)),
                             FailureCause::LockInTheWay));
        return false;
    case UpdateLock::Outcome::Held:
    case UpdateLock::Outcome::Unavailable:
        break;
    }
    for (const QString &key : lock.left_behind())
        remove_leftovers_of(key);
    // Kept chunks that no queued file lists any more go, and so do chunks a killed launcher was
    // still receiving. A launcher that reuses no chunks leaves them to one that does.
    if (chunk_reuse)
        KeptChunks(install_dir).retain_only(chunks_still_listed(), KeptChunks::Arriving::Remove);
    file_count = static_cast<unsigned int>(file_queue.size());
    if (file_count == 0)
        return true;
    file_index = 1;
    return Run(*this, lock).go();
}
