// The whole update run: every queued file downloaded from the test server, decompressed on a
// pool thread, checked and dropped from the queue, and the first failure reported once.

#include "bz2_fixtures.h"
#include "core/constants.h"
#include "core/game_paths.h"
#include "core/version.h"
#include "downloads_in_flight.h"
#include "failure_cause_text.h"
#include "release_manifest.h"
#include "test_tls.h"
#include "transfer_timing.h"
#include "updater/download_error.h"
#include "updater/extraction.h"
#include "updater/updater.h"
#include "updater_checks.h"
#include "updater_fixture.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <cstring>
#include <memory>
#include <utility>

namespace {

// How the first file of the queue fails in a run with several in flight, while a later one has
// failed before it.
enum class EarlyFault {
    Stalled,      // part of the archive, then silence until the time-out
    OtherContent, // arrives slowly, whole, but is not the listed content
};

enum class Fault {
    NotServed,         // the server answers with its 404 page
    OtherContent,      // a valid archive of content the manifest does not describe
    StalledDownload,   // part of the archive, then silence
    CutDownload,       // part of the archive, then the connection closes
    LongerThanListed,  // the archive decodes to more than the manifest's "size"
    FolderLinksOut,    // the file's folder is a link to a folder outside the game folder
    TargetIsDirectory, // the file to produce can't be created
    NoArchiveFolder,   // the archive itself can't be created
    NotAnArchive,      // a 200 answer of bytes that are no archive
    TargetLinksOut,    // the file itself is a link to a file outside the game folder
};

// Run as a child of the test: extracts one archive of a game folder and exits, so that the test
// can kill it with SIGKILL in the middle, as a crash or a killed launcher would end it.
const char EXTRACT_IN_CHILD[] = "--extract-in-child";

int extract_in_child(const char *game_dir, const char *target)
{
    try {
        extract_first_stream(QString::fromLocal8Bit(game_dir),
                             QString::fromLocal8Bit(target) + ".bz2",
                             QString::fromLocal8Bit(target));
    } catch (...) {
        return 1;
    }
    return 0;
}

} // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(EarlyFault)

class UpdateLoopTest : public QObject, private UpdaterFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void queue_of_real_files_is_brought_up_to_date();
    void first_failure_stops_the_run_and_a_second_run_resumes_data();
    void first_failure_stops_the_run_and_a_second_run_resumes();
    void killed_extraction_is_repaired_by_the_next_run();
    void empty_queue_does_nothing();
    void gui_thread_keeps_processing_events();
    void files_are_installed_in_queue_order_whatever_arrives_first();
    void archives_arrive_while_an_earlier_file_is_unpacked();
    void archive_cut_short_fails_alone();
    void earliest_failure_in_queue_order_is_reported_data();
    void earliest_failure_in_queue_order_is_reported();
    void connections_are_kept_alive_with_several_in_flight_data();
    void connections_are_kept_alive_with_several_in_flight();

private:
    // Puts the archive of `content` on the server under `key` and describes it in the manifest.
    void publish(const QString &key, const QByteArray &content);
    void describe(const QString &key, const QByteArray &content);
    QByteArray archive_path_on_server(const QString &key) const;
    void fetch_manifest();

    QVector<ManifestEntry> files; // of one key listed twice, the last entry counts
};

void UpdateLoopTest::initTestCase()
{
    test_tls::trust_test_ca();
}

void UpdateLoopTest::init()
{
    set_up_fixture(WithUpdater::Yes, GameFolder::Made);
    files = {};
}

void UpdateLoopTest::cleanup()
{
    tear_down_fixture();
}

QByteArray UpdateLoopTest::archive_path_on_server(const QString &key) const
{
    return QUrl(server->base_url() + key + ".bz2", QUrl::TolerantMode)
        .path(QUrl::FullyEncoded)
        .toLatin1();
}

void UpdateLoopTest::publish(const QString &key, const QByteArray &content)
{
    server->serve(archive_path_on_server(key), bz2_fixtures::compress(content));
    describe(key, content);
}

void UpdateLoopTest::describe(const QString &key, const QByteArray &content)
{
    const int slash = key.lastIndexOf('/');
    files.append(listed_file(key, content, slash < 0 ? QString() : key.left(slash)));
}

void UpdateLoopTest::fetch_manifest()
{
    server->serve(content_path("manifest.json"), manifest_text(files));
    updater->fetch_manifest(MANIFEST_FILE);
}

void UpdateLoopTest::queue_of_real_files_is_brought_up_to_date()
{
    // Given three files to fetch (one empty, one of several bzip2 blocks in a subfolder) and one
    // that is already current...
    const QByteArray exe = "MZ the game itself";
    const QByteArray map = bz2_fixtures::noise(300000, 5) + QByteArray(200000, 'w');
    publish("wobbleton.exe", exe);
    publish("data/maps/town.dat", map);
    publish("Z.dat", QByteArray());
    publish("current.dat", "already here");
    game->write("current.dat", "already here");
    fetch_manifest();
    QCOMPARE(queue_of(*updater),
             (std::vector<QString>{"Z.dat", "data/maps/town.dat", "wobbleton.exe"}));
    server->clear_requests();

    QSignalSpy errors(updater.get(), SIGNAL(download_error(int, QString)));
    QSignalSpy progress(updater.get(), SIGNAL(download_progress(qint64, qint64, QString)));
    QSignalSpy finished(updater.get(), SIGNAL(extract_finished()));
    // Listeners time the download and the extraction of a file apart by these signals, so
    // their order matters (repeated progress reports are folded into one), and an extraction
    // must announce its start while its archive is still all there is of the file. With several
    // in flight the archives behind it may be there too, and their progress comes in between:
    // the first archive in queue order is then the one being extracted.
    const bool overlap = downloads_overlap_under_test();
    QStringList order;
    const auto note = [&order](const QString &what) {
        if (order.isEmpty() || order.last() != what)
            order << what;
    };
    connect(updater.get(), &Updater::download_progress, [&note, overlap] {
        if (!overlap)
            note("progress");
    });
    connect(
        updater.get(), &Updater::extract_started, this,
        [this, &note, overlap] {
            QStringList archives;
            for (const QString &path : archives_left(game->path()))
                archives << QDir(game->path()).relativeFilePath(path);
            archives.sort();
            note("started with " + (overlap ? archives.value(0) : archives.join(' ')));
        },
        Qt::DirectConnection);
    connect(
        updater.get(), &Updater::extract_finished, this, [&note] { note("finished"); },
        Qt::DirectConnection);

    // ...when the queue is worked off...
    QVERIFY(updater->update_files());

    // ...every file is in place, every archive gone, and the counters show the run.
    QVERIFY(errors.isEmpty());
    QCOMPARE(finished.count(), 3);
    if (overlap)
        QCOMPARE(order, QStringList({"started with Z.dat.bz2", "finished",
                                     "started with data/maps/town.dat.bz2", "finished",
                                     "started with wobbleton.exe.bz2", "finished"}));
    else
        QCOMPARE(order, QStringList({"progress", "started with Z.dat.bz2", "finished", "progress",
                                     "started with data/maps/town.dat.bz2", "finished", "progress",
                                     "started with wobbleton.exe.bz2", "finished"}));
    QCOMPARE(game->read("wobbleton.exe"), exe);
    QVERIFY(game->read("data/maps/town.dat") == map);
    QVERIFY(game->exists("Z.dat"));
    QCOMPARE(game->read("Z.dat"), QByteArray());
    QCOMPARE(archives_left(game->path()), QStringList());
    QVERIFY(queue_of(*updater).empty());
    QCOMPARE(updater->current_file_count(), 3u);
    QCOMPARE(updater->current_file_index(), 4u);

    const auto requests = server->requests();
    QCOMPARE(requests.size(), 3);
    // Requested in queue order; with several in flight they may reach the server in any order.
    QStringList paths;
    for (const auto &request : requests)
        paths << request.path;
    if (overlap)
        paths.sort();
    QCOMPARE(paths, QStringList({content_path("Z.dat.bz2"), content_path("data/maps/town.dat.bz2"),
                                 content_path("wobbleton.exe.bz2")}));
    for (const auto &request : requests)
        QCOMPARE(request.headers.value("user-agent"),
                 QByteArray("WT-Launcher/" WT_LAUNCHER_VERSION));
    QStringList texts;
    for (const auto &report : progress)
        texts << report[2].toString();
    QVERIFY(texts.last().startsWith("Updating file 3 of 3 - "));
    if (overlap) {
        // The bar shows the whole update; without sizes in the manifest it has no total, and
        // counts the archives' bytes up to all of them.
        const qint64 archives = bz2_fixtures::compress(QByteArray()).size() +
                                bz2_fixtures::compress(map).size() +
                                bz2_fixtures::compress(exe).size();
        for (const auto &report : progress)
            QCOMPARE(report[1].toLongLong(), qint64(-1));
        QCOMPARE(progress.last()[0].toLongLong(), archives);
        QCOMPARE(texts.first(), QString("Updating file 1 of 3 - 0B"));
        QVERIFY(texts.filter(QRegularExpression("^Updating file 2 of 3 - ")).size() > 0);
    } else {
        QVERIFY(texts.contains("Updating file 1 of 3 - 14/14B")); // an empty stream is 14 bytes
        QVERIFY(texts.filter(QRegularExpression("^Updating file 2 of 3 - .*/.*kB$")).size() > 0);
    }

    // The next check against the same manifest finds nothing left to fetch.
    fetch_manifest();
    QVERIFY(queue_of(*updater).empty());
}

void UpdateLoopTest::first_failure_stops_the_run_and_a_second_run_resumes_data()
{
    QTest::addColumn<QString>("second");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("404 page instead of an archive")
        << "b.dat" << Fault::NotServed << 904 << "Couldn't extract archive: b.dat.bz2";
    QTest::newRow("archive of other content")
        << "b.dat" << Fault::OtherContent << 904 << "Couldn't extract archive: b.dat.bz2";
    QTest::newRow("stalled download")
        << "b.dat" << Fault::StalledDownload << 904 << "Couldn't extract archive: b.dat.bz2";
    QTest::newRow("cut download") << "b.dat" << Fault::CutDownload << 904
                                  << "Couldn't extract archive: b.dat.bz2";
    QTest::newRow("decodes past the listed size")
        << "b.dat" << Fault::LongerThanListed << 904 << "Couldn't extract archive: b.dat.bz2";
    QTest::newRow("folder is a link out of the game folder")
        << "lnk/b.dat" << Fault::FolderLinksOut << 902 << "Couldn't open file for write: b.dat.bz2";
    QTest::newRow("target cannot be created")
        << "b.dat" << Fault::TargetIsDirectory << 902 << "Couldn't open file for write: b.dat";
    QTest::newRow("archive cannot be created") << "gone/b.dat" << Fault::NoArchiveFolder << 902
                                               << "Couldn't open file for write: b.dat.bz2";
    QTest::newRow("an answer that is not an archive")
        << "b.dat" << Fault::NotAnArchive << 904 << "Couldn't extract archive: b.dat.bz2";
    QTest::newRow("file is a link out of the game folder")
        << "b.dat" << Fault::TargetLinksOut << 902 << "Couldn't open file for write: b.dat";
    QTest::newRow("non-ascii name unchanged")
        << QString::fromUtf8("Straße_ø.dat") << Fault::NotServed << 904
        << QString::fromUtf8("Couldn't extract archive: Straße_ø.dat.bz2");
}

void UpdateLoopTest::first_failure_stops_the_run_and_a_second_run_resumes()
{
    QFETCH(QString, second);
    QFETCH(Fault, fault);

    // Given three queued files whose second one goes wrong...
    const QByteArray first_content = "first file";
    const QByteArray second_content = bz2_fixtures::noise(30000, 9);
    const QByteArray third_content = "third file";
    publish("A.dat", first_content);
    describe(second, second_content);
    publish("z.dat", third_content);
    if (fault == Fault::NoArchiveFolder) // an empty "path": nothing makes its folder
        files.append(listed_file(second, second_content));
    if (fault == Fault::LongerThanListed)
        files.append(listed_file(second, second_content, QString(), second_content.size() - 1));
    const QString outside = game->root() + "/outside";
    if (fault == Fault::FolderLinksOut) {
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(QFile::link(outside, game->file("lnk")));
    }
    // The player's working copy of the second file, where there can be one.
    const QByteArray second_old = "the second file as the last update left it";
    const bool has_old_copy = fault != Fault::TargetIsDirectory &&
                              fault != Fault::NoArchiveFolder && fault != Fault::FolderLinksOut &&
                              fault != Fault::TargetLinksOut;
    if (has_old_copy)
        game->write(second, second_old);
    if (fault == Fault::TargetLinksOut) {
        QVERIFY(QDir().mkpath(outside));
        QFile victim(outside + "/b.dat");
        QVERIFY(victim.open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(outside + "/b.dat", game->file(second)));
    }
    fetch_manifest();
    QCOMPARE(queue_of(*updater), (std::vector<QString>{"A.dat", second, "z.dat"}));

    TestServer::Route route;
    switch (fault) {
    case Fault::NotServed:
        break;
    case Fault::OtherContent:
        server->serve(archive_path_on_server(second), bz2_fixtures::compress("an older build"));
        break;
    case Fault::StalledDownload:
        route.body = bz2_fixtures::compress(second_content);
        route.behaviour = TestServer::Behaviour::StallAfterHeaders;
        route.partial_bytes = route.body.size() / 2;
        server->serve(archive_path_on_server(second), route);
        updater->set_transfer_timeout(transfer_timing::SILENCE_MS);
        break;
    case Fault::CutDownload:
        route.body = bz2_fixtures::compress(second_content);
        route.behaviour = TestServer::Behaviour::CutMidBody;
        route.partial_bytes = route.body.size() / 2;
        server->serve(archive_path_on_server(second), route);
        break;
    case Fault::LongerThanListed:
        server->serve(archive_path_on_server(second), bz2_fixtures::compress(second_content));
        break;
    case Fault::TargetIsDirectory:
        server->serve(archive_path_on_server(second), bz2_fixtures::compress(second_content));
        QVERIFY(QDir().mkpath(game->file(second)));
        break;
    case Fault::NotAnArchive:
        server->serve(archive_path_on_server(second), QByteArray(200000, 'x'));
        break;
    case Fault::TargetLinksOut:
        server->serve(archive_path_on_server(second), bz2_fixtures::compress(second_content));
        break;
    case Fault::NoArchiveFolder:
    case Fault::FolderLinksOut:
        break;
    }
    server->clear_requests();
    QSignalSpy errors(updater.get(), SIGNAL(download_error(int, QString)));
    QSignalSpy started(updater.get(), SIGNAL(extract_started()));
    QSignalSpy finished(updater.get(), SIGNAL(extract_finished()));
    QElapsedTimer clock;
    clock.start();

    // ...the run stops there...
    QVERIFY(!updater->update_files());
    // ...every extraction that began, the failed one too, announced its end...
    QCOMPARE(started.count(), finished.count());

    // ...with one report naming the file, the failed entry and those behind it still queued...
    QCOMPARE(errors.count(), 1);
    QTEST(errors[0][0].toInt(), "code");
    QTEST(errors[0][1].toString(), "message");
    QCOMPARE(queue_of(*updater), (std::vector<QString>{second, "z.dat"}));
    QCOMPARE(updater->current_file_count(), 3u);
    QCOMPARE(updater->current_file_index(), 2u);
    // ...the first file complete, nothing of the failed one's archive, whether its download or
    // its extraction failed, and the third file untouched.
    QCOMPARE(game->read("A.dat"), first_content);
    QVERIFY(!game->exists("A.dat.bz2"));
    const bool downloaded = fault != Fault::NoArchiveFolder && fault != Fault::FolderLinksOut;
    const bool extracted = fault == Fault::OtherContent || fault == Fault::LongerThanListed ||
                           fault == Fault::TargetIsDirectory || fault == Fault::NotAnArchive ||
                           fault == Fault::TargetLinksOut;
    QVERIFY(!game->exists(second + ".bz2"));
    QCOMPARE(finished.count(), extracted ? 2 : 1);
    QCOMPARE(server->request_count(archive_path_on_server(second)), downloaded ? 1 : 0);
    // The failed file is exactly what the player had, and nothing was written outside.
    if (has_old_copy)
        QCOMPARE(game->read(second), second_old);
    QVERIFY(!game->exists(second + ".wt-partial"));
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             fault == Fault::TargetLinksOut ? QStringList{"b.dat"} : QStringList());
    if (fault == Fault::TargetLinksOut)
        QCOMPARE(QFileInfo(outside + "/b.dat").size(), qint64(0));
    // With several in flight the third archive may have been fetched, but it is gone with the
    // run: nothing of it stays.
    if (!downloads_overlap_under_test())
        QCOMPARE(server->request_count(archive_path_on_server("z.dat")), 0);
    QVERIFY(!game->exists("z.dat"));
    QVERIFY(!game->exists("z.dat.bz2"));
    if (fault == Fault::StalledDownload)
        QVERIFY2(clock.elapsed() < 15000, "a stalled download must end at the inactivity time-out");

    // A later session whose manifest fetch fails has nothing queued and so would start the game:
    // with the player's copy of the file as it was, never a half-written one.
    if (has_old_copy) {
        Updater next_session(QUrl(server->base_url()));
        next_session.set_downloads_in_flight(downloads_in_flight_under_test());
        server->serve(content_path("manifest.json"), "<html>internal server error</html>", 500);
        next_session.fetch_manifest(MANIFEST_FILE);
        QVERIFY(next_session.pending_files().empty());
        QVERIFY(next_session.update_files());
        QCOMPARE(game->read(second), second_old);
    }

    // When the cause is gone, running again picks up at the failed entry.
    publish(second, second_content);
    if (fault == Fault::TargetIsDirectory)
        QVERIFY(QDir(game->file(second)).removeRecursively());
    if (fault == Fault::NoArchiveFolder)
        QVERIFY(QDir().mkpath(game->file("gone")));
    if (fault == Fault::FolderLinksOut) {
        QVERIFY(QFile::remove(game->file("lnk")));
        QVERIFY(QDir().mkpath(game->file("lnk")));
    }
    if (fault == Fault::TargetLinksOut)
        QVERIFY(QFile::remove(game->file(second)));
    if (fault == Fault::LongerThanListed) { // the size was wrong: only a new manifest mends it
        fetch_manifest();
        QCOMPARE(queue_of(*updater), (std::vector<QString>{second, "z.dat"}));
    }

    QVERIFY(updater->update_files());

    QCOMPARE(errors.count(), 1);
    QCOMPARE(updater->current_file_count(), 2u);
    QCOMPARE(updater->current_file_index(), 3u);
    QVERIFY(queue_of(*updater).empty());
    QVERIFY(game->read(second) == second_content);
    QCOMPARE(game->read("z.dat"), third_content);
    QCOMPARE(archives_left(game->path()), QStringList());
}

void UpdateLoopTest::killed_extraction_is_repaired_by_the_next_run()
{
    // Given an old copy of a file that takes a while to decode, and its new archive downloaded...
    const QByteArray content = bz2_fixtures::noise(16 * 1024 * 1024, 21);
    const QByteArray old = "the old build, still playable";
    publish("big.dat", content);
    game->write("big.dat", old);
    fetch_manifest();
    updater->download_file("big.dat.bz2");

    // ...a launcher killed with SIGKILL in the middle of its extraction...
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {EXTRACT_IN_CHILD, game->path(), "big.dat"});
    QVERIFY(child.waitForStarted());
    const QString partial = game->file("big.dat.wt-partial");
    QElapsedTimer clock;
    clock.start();
    while (QFileInfo(partial).size() < 1024 * 1024 && child.state() == QProcess::Running &&
           clock.elapsed() < 30000)
        QThread::msleep(1);
    QCOMPARE(child.state(), QProcess::Running);
    child.kill();
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // ...leaves the old file whole, with the half-decoded partial file and the archive beside it.
    QCOMPARE(game->read("big.dat"), old);
    QVERIFY(QFileInfo(partial).size() >= 1024 * 1024);
    QVERIFY(game->exists("big.dat.bz2"));

    // The next start checks the files and Play repairs it; the leftovers go, none pile up.
    fetch_manifest();
    QCOMPARE(queue_of(*updater), std::vector<QString>{"big.dat"});
    QVERIFY(updater->update_files());
    QVERIFY(game->read("big.dat") == content);
    QVERIFY(!game->exists("big.dat.wt-partial"));
    QCOMPARE(archives_left(game->path()), QStringList());
}

void UpdateLoopTest::empty_queue_does_nothing()
{
    // Given a run that has left its counters at file 2 of 1...
    publish("a.dat", "a");
    fetch_manifest();
    QVERIFY(updater->update_files());
    QCOMPARE(updater->current_file_index(), 2u);
    const int requests_before = server->requests().size();
    fetch_manifest();
    QSignalSpy errors(updater.get(), SIGNAL(download_error(int, QString)));
    QSignalSpy finished(updater.get(), SIGNAL(extract_finished()));

    // ...a run with nothing queued counts no files and leaves the file number alone.
    QVERIFY(updater->update_files());

    QCOMPARE(updater->current_file_count(), 0u);
    QCOMPARE(updater->current_file_index(), 2u);
    QVERIFY(errors.isEmpty());
    QVERIFY(finished.isEmpty());
    QCOMPARE(server->requests().size(), requests_before + 1); // the manifest only
}

void UpdateLoopTest::gui_thread_keeps_processing_events()
{
    // Given an archive that takes a while both to arrive and to decode...
    const QByteArray content = bz2_fixtures::noise(4 * 1024 * 1024, 11);
    TestServer::Route route;
    route.body = bz2_fixtures::compress(content);
    route.behaviour = TestServer::Behaviour::Trickle;
    route.chunk_bytes = 256 * 1024;
    route.interval_ms = 10;
    server->serve(archive_path_on_server("big.dat"), route);
    describe("big.dat", content);
    fetch_manifest();

    // ...a timer started before the run...
    int ticks_downloading = 0;
    int ticks_extracting = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] {
        if (game->exists("big.dat.bz2") && !game->exists("big.dat.wt-partial"))
            ++ticks_downloading;
        else if (game->exists("big.dat.bz2") && game->exists("big.dat.wt-partial"))
            ++ticks_extracting;
    });
    timer.start(1);

    QVERIFY(updater->update_files());

    // ...keeps firing while the archive is fetched and while it is decoded on the worker.
    QVERIFY(ticks_downloading > 0);
    QVERIFY(ticks_extracting > 0);
    QVERIFY(game->read("big.dat") == content);
}

void UpdateLoopTest::files_are_installed_in_queue_order_whatever_arrives_first()
{
    // Given three files with their sizes listed, the first one's archive trickling in while the
    // other two arrive at once...
    const QByteArray first = bz2_fixtures::noise(40 * 1024, 31);
    const QByteArray second = "the second file";
    const QByteArray third = bz2_fixtures::noise(20 * 1024, 32);
    TestServer::Route slow;
    slow.body = bz2_fixtures::compress(first);
    slow.behaviour = TestServer::Behaviour::Trickle;
    slow.chunk_bytes = 4 * 1024;
    slow.interval_ms = 30;
    server->serve(archive_path_on_server("a.dat"), slow);
    server->serve(archive_path_on_server("b.dat"), bz2_fixtures::compress(second));
    server->serve(archive_path_on_server("c.dat"), bz2_fixtures::compress(third));
    files = {listed_file("a.dat", first, QString(), first.size()),
             listed_file("b.dat", second, QString(), second.size()),
             listed_file("c.dat", third, QString(), third.size())};
    fetch_manifest();
    updater->set_downloads_in_flight(3);

    // (what the disk and the lock show as each extraction starts, on the worker)
    QStringList extracting;
    bool later_ones_were_whole = false;
    QByteArray recorded_in_lock;
    connect(
        updater.get(), &Updater::extract_started, this,
        [&] {
            QStringList archives;
            for (const QString &path : archives_left(game->path()))
                archives << QDir(game->path()).relativeFilePath(path);
            archives.sort();
            extracting << archives.value(0);
            if (extracting.size() == 1) {
                later_ones_were_whole = QFileInfo(game->file("b.dat.bz2")).size() ==
                                            bz2_fixtures::compress(second).size() &&
                                        QFileInfo(game->file("c.dat.bz2")).size() ==
                                            bz2_fixtures::compress(third).size() &&
                                        !game->exists("b.dat") && !game->exists("c.dat");
                recorded_in_lock = game->read(game_paths::UPDATE_LOCK_NAME);
            }
        },
        Qt::DirectConnection);
    // (the status line while the first file is not yet in place)
    QStringList texts_before_first;
    QList<qint64> done;
    QList<qint64> totals;
    connect(updater.get(), &Updater::download_progress, this,
            [&](qint64 bytes_read, qint64 bytes_total, const QString &status) {
                if (game->read("a.dat") != first)
                    texts_before_first << status;
                done << bytes_read;
                totals << bytes_total;
            });

    // ...when the update runs...
    QVERIFY(updater->update_files());

    // ...the later archives were whole before the first had arrived, yet each file was extracted
    // in queue order, and each only after the one before it was in place...
    QVERIFY(later_ones_were_whole);
    QCOMPARE(extracting, QStringList({"a.dat.bz2", "b.dat.bz2", "c.dat.bz2"}));
    QCOMPARE(game->read("a.dat"), first);
    QCOMPARE(game->read("b.dat"), second);
    QCOMPARE(game->read("c.dat"), third);
    QCOMPARE(archives_left(game->path()), QStringList());
    // ...the lock named every key in flight, for a launcher killed meanwhile...
    QCOMPARE(recorded_in_lock, QByteArray("a.dat\nb.dat\nc.dat"));
    // ...the status line named the first file until it was in place...
    QVERIFY(!texts_before_first.isEmpty());
    for (const QString &text : texts_before_first)
        QVERIFY2(text.startsWith("Updating file 1 of 3 - "), qPrintable(text));
    // ...and the bar counted the whole update in the files' bytes, never going back, to full.
    const qint64 total = first.size() + second.size() + third.size();
    QVERIFY(!totals.isEmpty());
    for (qint64 each : totals)
        QCOMPARE(each, total);
    for (int i = 1; i < done.size(); ++i)
        QVERIFY2(done[i] >= done[i - 1],
                 qPrintable(QString("%1 after %2").arg(done[i]).arg(done[i - 1])));
    QCOMPARE(done.last(), total);
}

void UpdateLoopTest::archives_arrive_while_an_earlier_file_is_unpacked()
{
    // Given a first file that takes a while to unpack and four small ones behind it, with two
    // archives in flight over kept-alive connections...
    publish("a.dat", bz2_fixtures::noise(4 * 1024 * 1024, 33));
    for (const char *key : {"b.dat", "c.dat", "d.dat", "e.dat"})
        publish(key, key);
    fetch_manifest();
    server->set_keep_alive(true);
    updater->set_downloads_in_flight(2);

    // ...the archives behind it go on arriving while it is unpacked: a stored archive waits for
    // its turn without holding a place on the network, though no more than twice as many files
    // as may be in flight are between their request and their install.
    QList<QByteArray> requested_while_unpacking;
    bool first = true;
    connect(
        updater.get(), &Updater::extract_finished, this,
        [&] {
            if (!std::exchange(first, false))
                return;
            for (const TestServer::Request &request : server->requests())
                requested_while_unpacking << request.path;
        },
        Qt::QueuedConnection);
    QVERIFY(updater->update_files());
    QVERIFY(requested_while_unpacking.contains(archive_path_on_server("b.dat")));
    QVERIFY(requested_while_unpacking.contains(archive_path_on_server("d.dat")));
    QVERIFY(!requested_while_unpacking.contains(archive_path_on_server("e.dat")));
    QCOMPARE(game->read("e.dat"), QByteArray("e.dat"));
}

void UpdateLoopTest::archive_cut_short_fails_alone()
{
    // Given two files, the second one's archive cut short by the server, both requested from
    // the start...
    const QByteArray second = bz2_fixtures::noise(30000, 9);
    publish("a.dat", "the first file");
    describe("b.dat", second);
    TestServer::Route cut;
    cut.body = bz2_fixtures::compress(second);
    cut.behaviour = TestServer::Behaviour::CutMidBody;
    cut.partial_bytes = cut.body.size() / 2;
    server->serve(archive_path_on_server("b.dat"), cut);
    fetch_manifest();
    updater->set_downloads_in_flight(2);
    QSignalSpy errors(updater.get(), SIGNAL(download_error(int, QString)));

    // ...the cut fails the second file only: the first arrives whole and is installed.
    QVERIFY(!updater->update_files());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors[0][1].toString(), QString("Couldn't extract archive: b.dat.bz2"));
    QCOMPARE(game->read("a.dat"), QByteArray("the first file"));
    QCOMPARE(queue_of(*updater), std::vector<QString>{"b.dat"});
}

void UpdateLoopTest::earliest_failure_in_queue_order_is_reported_data()
{
    QTest::addColumn<EarlyFault>("fault");
    QTest::addColumn<FailureCause>("cause");

    QTest::newRow("first stalls") << EarlyFault::Stalled << FailureCause::Stalled;
    QTest::newRow("first is other content") << EarlyFault::OtherContent << FailureCause::Damaged;
}

void UpdateLoopTest::earliest_failure_in_queue_order_is_reported()
{
    QFETCH(EarlyFault, fault);

    // Given four queued files: the first one arriving slowly and then failing, the second one
    // fine, the third one not on the server at all (its 404 comes at once), the fourth fine...
    const QByteArray first = bz2_fixtures::noise(30 * 1024, 41);
    describe("a.dat", first);
    publish("b.dat", "the second file");
    describe("c.dat", "the third file");
    publish("d.dat", "the fourth file");
    TestServer::Route route;
    if (fault == EarlyFault::Stalled) {
        route.body = bz2_fixtures::compress(first);
        route.behaviour = TestServer::Behaviour::StallAfterHeaders;
        route.partial_bytes = route.body.size() / 2;
        updater->set_transfer_timeout(transfer_timing::SILENCE_MS);
    } else {
        route.body = bz2_fixtures::compress("an older build of the first file");
        route.behaviour = TestServer::Behaviour::Trickle;
        route.chunk_bytes = 8;
        route.interval_ms = 20;
    }
    server->serve(archive_path_on_server("a.dat"), route);
    game->write("a.dat", "the first file as the player has it");
    fetch_manifest();
    QCOMPARE(queue_of(*updater), (std::vector<QString>{"a.dat", "b.dat", "c.dat", "d.dat"}));
    updater->set_downloads_in_flight(4);
    QSignalSpy errors(updater.get(), SIGNAL(download_error(int, QString)));

    // ...the run fails with the first file's error, as one at a time would report it...
    QVERIFY(!updater->update_files());
    QCOMPARE(server->request_count(archive_path_on_server("c.dat")), 1);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors[0][0].toInt(), 904);
    QCOMPARE(errors[0][1].toString(), QString("Couldn't extract archive: a.dat.bz2"));
    QTEST(updater->last_failure_cause(), "cause");
    QCOMPARE(queue_of(*updater), (std::vector<QString>{"a.dat", "b.dat", "c.dat", "d.dat"}));
    QCOMPARE(updater->current_file_index(), 1u);

    // ...and leaves nothing of the run but the first file as it was, the archive that failed to
    // extract included.
    QCOMPARE(files_below(game->path()), QStringList{"a.dat"});
    QCOMPARE(game->read("a.dat"), QByteArray("the first file as the player has it"));
}

void UpdateLoopTest::connections_are_kept_alive_with_several_in_flight_data()
{
    QTest::addColumn<int>("in_flight");
    QTest::addColumn<int>("least_connections");
    QTest::addColumn<int>("most_connections");

    // One at a time, each archive has a network access manager, and so a connection, of its own.
    QTest::newRow("one in flight") << 1 << 20 << 20;
    QTest::newRow("four in flight") << 4 << 1 << 4;
}

void UpdateLoopTest::connections_are_kept_alive_with_several_in_flight()
{
    QFETCH(int, in_flight);
    QFETCH(int, least_connections);
    QFETCH(int, most_connections);

    // Given twenty small files on a server that keeps its connections open...
    for (int i = 0; i < 20; ++i)
        publish(QString("file%1.dat").arg(i, 2, 10, QLatin1Char('0')),
                "content of file " + QByteArray::number(i));
    fetch_manifest();
    QCOMPARE(queue_of(*updater).size(), std::size_t(20));
    server->set_keep_alive(true);
    const int before = server->connection_count();
    updater->set_downloads_in_flight(in_flight);

    // ...an update with several in flight fetches them all over no more connections than it has
    // archives in flight.
    QVERIFY(updater->update_files());
    for (int i = 0; i < 20; ++i)
        QCOMPARE(game->read(QString("file%1.dat").arg(i, 2, 10, QLatin1Char('0'))),
                 "content of file " + QByteArray::number(i));
    const int used = server->connection_count() - before;
    QVERIFY2(used >= least_connections && used <= most_connections,
             qPrintable(QString("%1 connections").arg(used)));
}

int main(int argc, char *argv[])
{
    if (argc == 4 && std::strcmp(argv[1], EXTRACT_IN_CHILD) == 0)
        return extract_in_child(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    UpdateLoopTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_update_loop.moc"
