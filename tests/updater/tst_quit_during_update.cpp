// An update cut short because the application is quitting: it stops at once, reports nothing,
// never extracts a half-downloaded archive and leaves the installed files as they were; the
// next run fetches the file again. Each case runs inside the application's own event loop, as
// the Play button's update does, and quits it the way the launcher's Close button ends up doing.

#include "bz2_fixtures.h"
#include "core/constants.h"
#include "downloads_in_flight.h"
#include "open_files.h"
#include "release_manifest.h"
#include "test_tls.h"
#include "updater/updater.h"
#include "updater_checks.h"
#include "updater_fixture.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

enum class QuitWhile {
    FetchingManifest,           // the manifest request is stalled
    FetchingManifestNothingDue, // likewise, with every file already current
    DownloadStalled,            // part of the archive arrived, then silence
    DownloadTrickling,          // the archive is arriving in small pieces
    Extracting,                 // the archive is whole and being decoded on the worker
};

// Runs `play` from inside QCoreApplication::exec(), the way a button's slot runs, and returns
// once the application's loop has ended (at the latest when `play` has).
void run_in_application(const std::function<void()> &play)
{
    QTimer::singleShot(0, [&play] {
        play();
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
}

// Calls `quit` on the first tick at which `due` holds, checking every millisecond.
class QuitWhen : public QTimer {
public:
    explicit QuitWhen(std::function<bool()> due)
    {
        connect(this, &QTimer::timeout, [this, due] {
            if (!due())
                return;
            stop();
            QCoreApplication::exit(0);
        });
        start(1);
    }
};

} // namespace

Q_DECLARE_METATYPE(QuitWhile)

class QuitDuringUpdateTest : public QObject, private UpdaterFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void quitting_stops_at_once_and_damages_nothing_data();
    void quitting_stops_at_once_and_damages_nothing();

private:
    QByteArray archive_path(const QString &key) const
    {
        return QUrl(server->base_url() + key + ".bz2").path(QUrl::FullyEncoded).toLatin1();
    }
    QByteArray manifest_of(const QMap<QString, QByteArray> &files) const;
};

void QuitDuringUpdateTest::initTestCase()
{
    test_tls::trust_test_ca();
}

void QuitDuringUpdateTest::init()
{
    set_up_fixture(WithUpdater::No, GameFolder::Made);
}

void QuitDuringUpdateTest::cleanup()
{
    tear_down_fixture();
}

QByteArray QuitDuringUpdateTest::manifest_of(const QMap<QString, QByteArray> &files) const
{
    return release_manifest(files);
}

void QuitDuringUpdateTest::quitting_stops_at_once_and_damages_nothing_data()
{
    QTest::addColumn<QuitWhile>("moment");

    QTest::newRow("manifest fetch, files due") << QuitWhile::FetchingManifest;
    QTest::newRow("manifest fetch, nothing due") << QuitWhile::FetchingManifestNothingDue;
    QTest::newRow("stalled download") << QuitWhile::DownloadStalled;
    QTest::newRow("trickling download") << QuitWhile::DownloadTrickling;
    QTest::newRow("extraction") << QuitWhile::Extracting;
}

void QuitDuringUpdateTest::quitting_stops_at_once_and_damages_nothing()
{
    QFETCH(QuitWhile, moment);

    // Given an installed game whose two files both have a newer version on the server (or, in
    // one case, are both current already)...
    const QByteArray installed_a = "the installed a.dat, 30 bytes";
    const QByteArray installed_z = "the installed z.dat";
    game->write("a.dat", installed_a);
    game->write("z.dat", installed_z);
    const bool nothing_due = moment == QuitWhile::FetchingManifestNothingDue;
    const QMap<QString, QByteArray> release{
        {"a.dat", nothing_due ? installed_a : bz2_fixtures::noise(6 * 1024 * 1024, 3)},
        {"z.dat", nothing_due ? installed_z : QByteArray("the new z.dat")}};
    const QByteArray manifest = manifest_of(release);
    const QByteArray archive_a = bz2_fixtures::compress(release["a.dat"]);
    server->serve(content_path("manifest.json"), manifest);
    server->serve(archive_path("z.dat"), bz2_fixtures::compress(release["z.dat"]));

    TestServer::Route route;
    route.body = archive_a;
    switch (moment) {
    case QuitWhile::FetchingManifest:
    case QuitWhile::FetchingManifestNothingDue:
    case QuitWhile::Extracting:
        break;
    case QuitWhile::DownloadStalled:
        route.behaviour = TestServer::Behaviour::StallAfterHeaders;
        route.partial_bytes = archive_a.size() / 2;
        break;
    case QuitWhile::DownloadTrickling:
        route.behaviour = TestServer::Behaviour::Trickle;
        route.chunk_bytes = 64 * 1024;
        route.interval_ms = 20;
        break;
    }
    server->serve(archive_path("a.dat"), route);

    Updater updater{QUrl(server->base_url())};
    updater.set_downloads_in_flight(downloads_in_flight_under_test());
    updater.fetch_manifest(MANIFEST_FILE);
    const std::vector<QString> queued = queue_of(updater);
    QCOMPARE(queued,
             nothing_due ? std::vector<QString>{} : (std::vector<QString>{"a.dat", "z.dat"}));
    server->clear_requests();
    QSignalSpy errors(&updater, SIGNAL(download_error(int, QString)));
    QSignalSpy extractions(&updater, SIGNAL(extract_finished()));

    // ...when the application quits in the middle of a Play's check and update...
    std::unique_ptr<QuitWhen> quit;
    switch (moment) {
    case QuitWhile::FetchingManifest:
    case QuitWhile::FetchingManifestNothingDue: {
        TestServer::Route stalled;
        stalled.behaviour = TestServer::Behaviour::Stall;
        server->serve(content_path("manifest.json"), stalled);
        quit = std::make_unique<QuitWhen>(
            [&] { return server->request_count(content_path("manifest.json")) > 0; });
        break;
    }
    case QuitWhile::DownloadStalled:
    case QuitWhile::DownloadTrickling:
        quit = std::make_unique<QuitWhen>(
            [&] { return QFileInfo(game->file("a.dat.bz2")).size() >= archive_a.size() / 3; });
        break;
    case QuitWhile::Extracting:
        quit = std::make_unique<QuitWhen>(
            [&] { return QThreadPool::globalInstance()->activeThreadCount() > 0; });
        break;
    }
    bool updated = true;
    run_in_application([&] {
        updater.fetch_manifest(MANIFEST_FILE);
        updated = updater.update_files();
    });
    QVERIFY2(!quit->isActive(), "the update ended before the application was told to quit");

    // ...the update reports failure without any error, nothing runs on, and no file that was
    // not completely fetched has been touched.
    QVERIFY(!updated);
    QCOMPARE(errors.count(), 0);
    // With several in flight the second archive may have been requested too: it is never
    // extracted before the first file, and it goes with the run (no archive is left below).
    if (!downloads_overlap_under_test())
        QCOMPARE(server->request_count(archive_path("z.dat")), 0);
    QCOMPARE(game->read("z.dat"), installed_z);
    QCOMPARE(archives_left(game->path()), QStringList());
    QVERIFY(!open_files::is_open(game->file("a.dat.bz2")));
    if (moment == QuitWhile::Extracting) {
        // The archive had arrived whole: the worker finished the file before the run ended.
        QCOMPARE(extractions.count(), 1);
        QVERIFY(game->read("a.dat") == release["a.dat"]);
        QCOMPARE(queue_of(updater), (std::vector<QString>{"z.dat"}));
    } else {
        QCOMPARE(extractions.count(), 0);
        QCOMPARE(game->read("a.dat"), installed_a);
        QCOMPARE(queue_of(updater), queued);
    }
    const bool fetched_manifest = moment == QuitWhile::FetchingManifest || nothing_due;
    QCOMPARE(server->request_count(archive_path("a.dat")), fetched_manifest ? 0 : 1);

    // The next session's Play fetches what is still due and finishes the update.
    server->serve(content_path("manifest.json"), manifest);
    server->serve(archive_path("a.dat"), archive_a);
    Updater next_session{QUrl(server->base_url())};
    next_session.set_downloads_in_flight(downloads_in_flight_under_test());
    QSignalSpy next_errors(&next_session, SIGNAL(download_error(int, QString)));
    next_session.fetch_manifest(MANIFEST_FILE);
    QVERIFY(next_session.update_files());
    QCOMPARE(next_errors.count(), 0);
    QVERIFY(game->read("a.dat") == release["a.dat"]);
    QCOMPARE(game->read("z.dat"), release["z.dat"]);
    QCOMPARE(archives_left(game->path()), QStringList());
}

QTEST_GUILESS_MAIN(QuitDuringUpdateTest)
#include "tst_quit_during_update.moc"
