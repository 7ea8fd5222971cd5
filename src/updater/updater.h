#pragma once

#include "core/game_paths.h"
#include "core/listed_content.h"
#include "core/manifest.h"
#include "updater/download_error.h"
#include "updater/tls_session.h"

#include <QNetworkRequest>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVector>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QByteArray;
class QDeadlineTimer;
class QNetworkAccessManager;
struct ChunkPlan;

// How long a request may go without receiving any data before it is abandoned. A stalled
// content server would otherwise keep the launcher waiting forever, with nothing on screen.
constexpr int TRANSFER_TIMEOUT_MS = 30000;
// The manifest is small and Play waits for it, so a silent server must not keep the player
// waiting for long; archives keep the longer time-out.
constexpr int MANIFEST_TIMEOUT_MS = 10000;
// A server that trickles a few bytes now and then never trips the time-out above; the manifest
// and its signature together get this long at most, however the bytes arrive.
constexpr int MANIFEST_DEADLINE_MS = 20000;

// The largest manifest body that is read. Real ones are a few hundred kB even for thousands
// of files; anything past this is a failed fetch rather than an ever-growing buffer.
constexpr qint64 MANIFEST_LIMIT_BYTES = 64 * 1024 * 1024;

// The most folders of the manifest's "path" values that a file check creates, counting those
// that are there already: so however many checks run on one release (every start and every
// Play), together they never make more than this. A real game has a few thousand; a manifest
// listing a folder tree per entry must not use up the disk's inodes or keep the check busy for
// minutes. The "path" of a queued file past the budget is made when the file is fetched.
constexpr int MAX_LISTED_FOLDERS = 10000;

// The most archives that one update fetches at once.
constexpr int MAX_DOWNLOADS_IN_FLIGHT = 16;

// The update engine: fetches the manifest, checks the game files against it and brings the
// game directory up to date, one archive at a time or several (set_downloads_in_flight). Lives
// on the GUI thread; every network wait and the decompression run inside nested event loops so
// the window stays responsive.
//
// One class, one job per file; its members are shared across these files:
//   updater.cpp         construction, the accessors and settings, make_request (the URL of a
//                       name, the User-Agent, the time-out, the TLS session)
//   manifest_fetch.cpp  fetch_manifest, fetch_whole, process_manifest
//   signed_release.cpp  release_is_trusted (core's release_acceptance and the release history)
//   file_check.cpp      check_files: which files are queued, with their ListedContent
//   download.cpp        download_file (one ArchiveDownload, archive_download.h) and its status
//                       line
//   extraction.cpp      extract_archive, on a pool thread (around extract_first_stream)
//   chunk_assembly.cpp  assemble_file, the same for a file fetched as chunks (chunked_fetch.h)
//   update_loop.cpp     update_files: the update lock, then the Run that downloads and extracts
//                       the queued files
class Updater : public QObject {
    Q_OBJECT

public:
    explicit Updater(QUrl base_url);
    ~Updater() override;

    // True when the manifest arrived whole (and, with a key pinned, signed and trusted) and was
    // processed; false when the server could not be reached or its answer was not taken.
    bool fetch_manifest(const QString &name);
    QString game_version() const;
    QString launcher_version() const;
    QString install_directory() const;
    // True when every queued file is in place. False after a failure it has reported through
    // download_error; after another_update_running when another launcher holds the game
    // directory's update lock, with nothing touched; and, without any report, when the
    // application is quitting: then it stops at once, extracts nothing half-downloaded and
    // leaves the installed files as they are.
    bool update_files();

    // Fetches one archive into the game directory: the update loop's first step for each file,
    // public so that it can be driven on its own. Returns true once the whole reply is stored.
    // A reply that fails (an HTTP or network error, the time-out), a failed write, an archive
    // longer than any that a file of `listed_size` bytes compresses to (when 0 or more), and an
    // archive that would eat into the disk's free-space reserve all remove what was written and
    // throw DownloadError 904 naming the archive, with the cause; so does a `listed_size` beyond
    // the free space less the reserve, before anything is requested. Returns false
    // instead, with the partial archive removed, when the application started quitting before
    // the reply finished.
    bool download_file(const QString &name, qint64 listed_size = -1);

    // What lay behind the last error reported through download_error.
    FailureCause last_failure_cause() const;
    // Why the last fetch_manifest failed, as far as the network tells (Unknown after a fetch
    // that arrived but was not taken, or after a success).
    FailureCause last_fetch_cause() const;

    // The keys still to fetch, in fetch order, and the numbers the progress text shows.
    std::vector<QString> pending_files() const;
    unsigned int current_file_index() const;
    unsigned int current_file_count() const;

    // Tests shorten the inactivity time-outs; the launcher keeps TRANSFER_TIMEOUT_MS and
    // MANIFEST_TIMEOUT_MS.
    void set_transfer_timeout(int milliseconds);
    void set_manifest_timeout(int milliseconds);
    void set_manifest_deadline(int milliseconds);

    // How many archives an update may have in flight at once (clamped to 1..16). 1, the
    // default, fetches one archive after another, each over a connection of its own, and
    // unpacks each before the next is requested; more share one kept-alive network access
    // manager with the manifest (HTTP/1.1, at most six connections) and unpack in queue order
    // beside the downloads that follow.
    void set_downloads_in_flight(int count);

    // Whether a file whose entry lists chunks is brought in as the chunks it lacks when there is
    // an old copy or a kept chunk to reuse (the default), or always as its whole archive.
    void set_chunk_reuse(bool reuse);

    // Pins the key that every release must be signed with, as the one base64 line that
    // `wt-publish keygen` writes. Empty, the default: nothing is checked and nothing but the
    // manifest is requested. Anything else that is not a key makes every release fail.
    void set_release_public_key(const QByteArray &public_key_line);

signals:
    void download_error(int error_code, const QString &error_string);
    void download_progress(qint64 bytes_read, qint64 bytes_total, const QString &status);
    // Both sent on the extraction's worker thread, once per archive, however it ends: started
    // once the download is over and its network access manager gone, so that a listener can
    // tell the time spent decoding from the time spent fetching.
    void extract_started();
    void extract_finished();
    // An update run did not start because another launcher is updating the same game directory.
    void another_update_running();

private:
    // One update run: its downloads, their order and the extraction (update_loop.cpp).
    class Run;

    // The status line of the one archive being fetched, as the download reports it.
    void report_file_progress(qint64 bytes_read, qint64 bytes_total);
    void report(const DownloadError &error);
    void remove_leftovers_of(const QString &key);

private:
    void process_manifest(QByteArray data);
    bool fetch_whole(const QString &name, QByteArray &body, const QDeadlineTimer &deadline);
    bool release_is_trusted(const QByteArray &manifest, const QByteArray &signature) const;
    // Makes the listed folders, reads every listed file and queues, in the order of
    // `listed_files`, each entry whose file is missing, changed or reached through a link out
    // of the game folder.
    void check_files();
    // What the manifest lists for a queued file, for the check of what arrives.
    ListedContent listed_content(const ManifestEntry &entry) const;
    // Every chunk that a file still queued lists, so the store keeps what is yet to be used.
    QSet<QString> chunks_still_listed() const;
    void release_listed_files_when_done();
    QNetworkRequest make_request(const QString &name) const;
    void extract_archive(const QString &archive, const QString &target,
                         const ListedContent &listed);
    void assemble_file(const QString &target, const ListedContent &listed, const ChunkPlan &plan);
    // Runs one unpack or assembly on the worker between extract_started() and
    // extract_finished(), the latter sent however it ends; a DownloadError leaves as a
    // DownloadThreadError, which the update loop's future carries back to the GUI thread.
    void as_worker_job(const std::function<void()> &job);

    QString install_dir;
    QUrl base_url;
    QString manifest_launcher_version;
    QString manifest_game_version;
    // The entries of the last manifest with "files", in fetch order, and those of them still to
    // fetch, front first: the queue points into the list rather than copying a million entries.
    QVector<ManifestEntry> listed_files;
    struct QueuedFile {
        int entry; // in listed_files
        // Its "path" was past the check's budget of new folders: made when the file is fetched.
        bool folder_deferred;
    };
    std::deque<QueuedFile> file_queue;
    // The queue was made for a release signed with the pinned key: "sha256" is checked too.
    bool queued_signed = false;
    unsigned int file_index = 0;
    unsigned int file_count = 0;
    bool chunk_reuse = true;
    int transfer_timeout_ms = TRANSFER_TIMEOUT_MS;
    int manifest_timeout_ms = MANIFEST_TIMEOUT_MS;
    int manifest_deadline_ms = MANIFEST_DEADLINE_MS;
    int in_flight_limit = 1;
    // With several in flight: one manager for the manifest and every archive, so that their
    // connections stay alive from the manifest to the last archive of a Play and TLS is
    // negotiated once per connection. HTTP/1.1 only: Qt 5.15's HTTP/2 fails the requests in
    // flight when a server ends a connection after its request limit (nginx: 1000), which a
    // release of more files meets on every Play.
    std::unique_ptr<QNetworkAccessManager> kept_alive;
    TlsSession tls_session;
    QByteArray release_public_key;
    FailureCause failure_cause = FailureCause::Unknown;
    FailureCause fetch_cause = FailureCause::Unknown;
    // Keys whose archive or partial file is another key's file (on a disk that folds case), and
    // keys that are one file with another key on this system: installing one would overwrite
    // the other, so it fails with 902 when its turn comes.
    QSet<QString> colliding_keys;
    // Every key of the last manifest with "files" that is installed.
    game_paths::FoldedKeys listed_keys;
    // A nested wait of this Play ended because the application is quitting; nothing more may
    // start. Cleared when the next manifest fetch begins.
    bool quitting = false;
};
