// Two launchers and one game folder: an update holds a lock there, a second update that finds
// it held touches nothing and says so, the lock of a launcher that crashed is taken over, and
// whatever else has the lock's name is never followed, never waited for and never a lasting
// obstacle.

#include "bz2_fixtures.h"
#include "core/constants.h"
#include "core/game_paths.h"
#include "downloads_in_flight.h"
#include "failure_cause_text.h"
#include "lock_holder.h"
#include "private_mounts.h"
#include "release_manifest.h"
#include "test_tls.h"
#include "updater/update_lock.h"
#include "updater/updater.h"
#include "updater_fixture.h"

#include <QLockFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Holder {
    SameProcess,     // another QLockFile of this very process, as a second Updater would hold
    OtherProcess,    // a second launcher in the middle of its update
    CrashedLauncher, // its lock file is left, naming a process that no longer exists
    UnnamedOld,      // an empty lock file nobody holds, from a while ago
    UnnamedFresh,    // the same, just created
    OtherHost,       // a lock file naming a process on another machine, held by nobody
    Folder,          // an empty folder in the lock's place
    FolderWithFile,  // the folder a release listing "wt-launcher-update.lock/x.dat" made
    Fifo,            // a FIFO, which blocks whoever opens it to read
    LinkToDevZero,   // a link to a device that never ends
    DanglingLink,    // a link to nothing
};

} // namespace

Q_DECLARE_METATYPE(Holder)

class UpdateLockTest : public QObject, private UpdaterFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void second_update_waits_for_the_first_data();
    void second_update_waits_for_the_first();
    void lock_is_held_while_writing_and_released_after_data();
    void lock_is_held_while_writing_and_released_after();
    void lock_that_cannot_be_removed_is_reported();
    void launcher_names_in_a_release_are_skipped();
    void killed_launcher_leftovers_are_removed_data();
    void killed_launcher_leftovers_are_removed();

private:
    QString lock_path() const { return game->file(UpdateLock::FILE_NAME); }
    // Serves a new a.dat, describes it in the manifest and has the updater queue it.
    void queue_new_file(const QByteArray &content);
};

void UpdateLockTest::initTestCase()
{
    test_tls::trust_test_ca();
}

void UpdateLockTest::init()
{
    set_up_fixture(WithUpdater::Yes, GameFolder::Made);
}

void UpdateLockTest::cleanup()
{
    tear_down_fixture();
}

void UpdateLockTest::queue_new_file(const QByteArray &content)
{
    server->serve(content_path("a.dat.bz2"), bz2_fixtures::compress(content));
    server->serve(content_path("manifest.json"), release_manifest({{"a.dat", content}}));
    updater->fetch_manifest(MANIFEST_FILE);
    QCOMPARE(updater->pending_files().size(), size_t(1));
}

void UpdateLockTest::second_update_waits_for_the_first_data()
{
    QTest::addColumn<Holder>("holder");
    QTest::addColumn<bool>("taken_over");

    QTest::newRow("held in this process") << Holder::SameProcess << false;
    QTest::newRow("held by another launcher") << Holder::OtherProcess << false;
    QTest::newRow("left by a crashed launcher") << Holder::CrashedLauncher << true;
    // The system's lock ends with its process: a file nobody holds is free, whatever it says.
    QTest::newRow("empty, left by a power cut") << Holder::UnnamedOld << true;
    QTest::newRow("empty, just created, held by nobody") << Holder::UnnamedFresh << true;
    QTest::newRow("written on another host, held by nobody") << Holder::OtherHost << true;
    // Anything else in the lock's place is no lock: it goes and the update runs.
    QTest::newRow("a folder") << Holder::Folder << true;
    QTest::newRow("a folder a release made, with a file") << Holder::FolderWithFile << true;
    QTest::newRow("a FIFO") << Holder::Fifo << true;
    QTest::newRow("a link to /dev/zero") << Holder::LinkToDevZero << true;
    QTest::newRow("a dangling link") << Holder::DanglingLink << true;
}

void UpdateLockTest::second_update_waits_for_the_first()
{
    QFETCH(Holder, holder);
    QFETCH(bool, taken_over);

    // Given an installed file with a newer version due, and the game folder's update lock
    // taken by someone else...
    game->write("a.dat", "installed");
    queue_new_file("newer");
    QLockFile own_lock(lock_path());
    std::unique_ptr<LockHolder> other;
    switch (holder) {
    case Holder::SameProcess:
        QVERIFY(own_lock.tryLock(0));
        break;
    case Holder::OtherProcess:
    case Holder::CrashedLauncher:
        other = std::make_unique<LockHolder>(lock_path());
        QVERIFY(other->holding());
        if (holder == Holder::CrashedLauncher)
            other->crash();
        break;
    case Holder::UnnamedOld:
    case Holder::UnnamedFresh: {
        game->write(UpdateLock::FILE_NAME, QByteArray());
        QFile file(lock_path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (holder == Holder::UnnamedOld)
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                     QFileDevice::FileModificationTime));
        break;
    }
    case Holder::OtherHost:
        game->write(UpdateLock::FILE_NAME, "4242\nWTLauncher\nsome-other-host\n");
        break;
    case Holder::Folder:
        QVERIFY(QDir().mkpath(lock_path()));
        break;
    case Holder::FolderWithFile:
        game->write(QString(UpdateLock::FILE_NAME) + "/x.dat", "from an old release");
        break;
    case Holder::Fifo:
        QCOMPARE(mkfifo(QFile::encodeName(lock_path()).constData(), 0644), 0);
        break;
    case Holder::LinkToDevZero:
        QVERIFY(QFile::link("/dev/zero", lock_path()));
        break;
    case Holder::DanglingLink:
        QVERIFY(QFile::link(game->file("nowhere/at/all"), lock_path()));
        break;
    }
    QVERIFY(QFileInfo::exists(lock_path()) || QFileInfo(lock_path()).isSymLink());
    const QByteArray lock_content =
        QFileInfo(lock_path()).isFile() ? game->read(UpdateLock::FILE_NAME) : QByteArray();
    server->clear_requests();
    QSignalSpy locked(updater.get(), SIGNAL(another_update_running()));
    QSignalSpy errors(updater.get(), SIGNAL(download_error(int, QString)));

    // ...an update either takes over a dead launcher's lock and runs...
    const bool updated = updater->update_files();
    QCOMPARE(errors.count(), 0);
    if (taken_over) {
        QVERIFY(updated);
        QCOMPARE(locked.count(), 0);
        QCOMPARE(game->read("a.dat"), QByteArray("newer"));
        QVERIFY(!QFileInfo::exists(lock_path()));
        QVERIFY(!QFileInfo(lock_path()).isSymLink());
        QVERIFY(QFileInfo::exists("/dev/zero"));
        return;
    }

    // ...or says that another launcher is updating, and leaves everything as it was.
    QVERIFY(!updated);
    QCOMPARE(locked.count(), 1);
    QVERIFY(server->requests().isEmpty());
    QCOMPARE(game->read("a.dat"), QByteArray("installed"));
    QVERIFY(!game->exists("a.dat.bz2"));
    QCOMPARE(updater->pending_files().size(), size_t(1));
    QCOMPARE(game->read(UpdateLock::FILE_NAME), lock_content);

    // Once the other launcher is done, the next Play updates.
    if (other)
        other->release();
    own_lock.unlock();
    if (holder == Holder::UnnamedFresh)
        QVERIFY(QFile::remove(lock_path()));
    QVERIFY(updater->update_files());
    QCOMPARE(locked.count(), 1);
    QCOMPARE(game->read("a.dat"), QByteArray("newer"));
}

void UpdateLockTest::lock_is_held_while_writing_and_released_after_data()
{
    QTest::addColumn<bool>("first_install");
    QTest::addColumn<QString>("second_path"); // the "path" of the release's second file

    QTest::newRow("an update of an installed game") << false << QString();
    // Nothing has made the game folder yet, and the first file in key order lies at its top,
    // before the folder that the second file's "path" makes...
    QTest::newRow("a first install into no game folder") << true << QString("data");
    // ...or no "path" makes any folder at all.
    QTest::newRow("a first install of files at the top only") << true << QString();
}

void UpdateLockTest::lock_is_held_while_writing_and_released_after()
{
    QFETCH(bool, first_install);
    QFETCH(QString, second_path);

    // Given an update in progress, whose first archive arrives slowly...
    const QByteArray content = bz2_fixtures::noise(200 * 1024, 4);
    const QString slow_key = first_install ? QStringLiteral("Game.exe") : QStringLiteral("a.dat");
    const QString second_key =
        second_path.isEmpty() ? QStringLiteral("b.dat") : second_path + QStringLiteral("/b.dat");
    if (first_install) {
        QVERIFY(QDir(QFileInfo(game->path()).path()).removeRecursively());
        server->serve(content_path(second_key.toUtf8() + ".bz2"), bz2_fixtures::compress("second"));
        server->serve(content_path("manifest.json"),
                      manifest_text({listed_file(slow_key, content),
                                     listed_file(second_key, "second", second_path)}));
        updater->fetch_manifest(MANIFEST_FILE);
        QCOMPARE(updater->pending_files().size(), size_t(2));
    } else {
        game->write("a.dat", "installed");
        queue_new_file(content);
    }
    TestServer::Route route;
    route.body = bz2_fixtures::compress(content);
    route.behaviour = TestServer::Behaviour::Trickle;
    route.chunk_bytes = 16 * 1024;
    route.interval_ms = 20;
    server->serve(content_path(slow_key.toUtf8() + ".bz2"), route);

    // ...another launcher that tries to start its own meanwhile is turned away...
    int turned_away = 0;
    int got_in = 0;
    connect(updater.get(), &Updater::download_progress, this, [&] {
        if (turned_away + got_in > 0)
            return;
        QLockFile second(lock_path());
        second.setStaleLockTime(0);
        if (second.tryLock(0))
            ++got_in;
        else
            ++turned_away;
    });
    QSignalSpy errors(updater.get(), SIGNAL(download_error(int, QString)));
    QVERIFY(updater->update_files());
    QCOMPARE(errors.count(), 0);
    QCOMPARE(got_in, 0);
    QCOMPARE(turned_away, 1);

    // ...and once the update is over, every file is in place and the lock is gone.
    QVERIFY(game->read(slow_key) == content);
    if (first_install)
        QCOMPARE(game->read(second_key), QByteArray("second"));
    QVERIFY(!QFileInfo::exists(lock_path()));
    QLockFile after(lock_path());
    QVERIFY(after.tryLock(0));
}

void UpdateLockTest::lock_that_cannot_be_removed_is_reported()
{
    if (!private_mounts::available())
        QSKIP(private_mounts::why_not());
    // Given a folder in the lock's place that cannot be removed (a file system is mounted on
    // it)...
    game->write("a.dat", "installed");
    queue_new_file("newer");
    QVERIFY(private_mounts::mount_tmpfs(lock_path(), 1024 * 1024));
    QSignalSpy locked(updater.get(), SIGNAL(another_update_running()));
    QSignalSpy errors(updater.get(), SIGNAL(download_error(int, QString)));

    const bool updated = updater->update_files();
    private_mounts::unmount(lock_path());

    // ...the update does not claim that another launcher is busy: it names the obstacle.
    QVERIFY(!updated);
    QCOMPARE(locked.count(), 0);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toInt(), 902);
    QCOMPARE(errors.at(0).at(1).toString(),
             QString("Couldn't open file for write: wt-launcher-update.lock"));
    QCOMPARE(updater->last_failure_cause(), FailureCause::LockInTheWay);
    QCOMPARE(game->read("a.dat"), QByteArray("installed"));
}

void UpdateLockTest::launcher_names_in_a_release_are_skipped()
{
    // Given a release that lists the launcher's own names beside a real file...
    const QByteArray content = "a real file";
    QVector<ManifestEntry> files{listed_file("a.dat", content)};
    for (const char *name : {"wt-launcher-update.lock", "wt-launcher-update.lock/x.dat",
                             "WT-LAUNCHER-UPDATE.LOCK", "a.dat.wt-partial", "b.wt-partial"})
        files.append(listed_file(name, content, "wt-launcher-update.lock"));
    server->serve(content_path("a.dat.bz2"), bz2_fixtures::compress(content));
    server->serve(content_path("manifest.json"), manifest_text(files));

    // ...only the real file is checked and fetched; nothing is made in the lock's place...
    updater->fetch_manifest(MANIFEST_FILE);
    QCOMPARE(updater->pending_files().size(), size_t(1));
    QCOMPARE(updater->pending_files().front(), QString("a.dat"));
    QVERIFY(!QFileInfo::exists(lock_path()));
    QVERIFY(updater->update_files());

    // ...and the update lock is the launcher's alone, released and gone afterwards.
    QCOMPARE(game->read("a.dat"), content);
    QVERIFY(!QFileInfo::exists(lock_path()));
    QVERIFY(!game->exists("b.wt-partial"));
}

void UpdateLockTest::killed_launcher_leftovers_are_removed_data()
{
    QTest::addColumn<QStringList>("in_flight"); // the keys the killed launcher was fetching

    QTest::newRow("one key, one archive at a time") << QStringList{"maps/in-flight.dat"};
    QTest::newRow("several keys in flight")
        << QStringList{"maps/in-flight.dat", "maps/second.dat", "third.dat"};
}

void UpdateLockTest::killed_launcher_leftovers_are_removed()
{
    QFETCH(QStringList, in_flight);

    // Given a launcher killed while fetching keys the next release dropped: their archives and
    // partial files are there, and a game file whose name only looks like one...
    LockHolder killed(lock_path());
    QVERIFY(killed.holding());
    killed.crash();
    QCOMPARE(game->read(UpdateLock::FILE_NAME), QByteArray("maps/in-flight.dat"));
    if (in_flight.size() > 1)
        game->write(UpdateLock::FILE_NAME, in_flight.join('\n').toUtf8());
    for (const QString &key : in_flight) {
        game->write(key + ".bz2", "half an archive");
        game->write(key + ".wt-partial", "half a file");
        game->write(key, "the old version, kept");
    }
    game->write("maps/other.dat.bz2", "a file the launcher does not know");
    game->write("a.dat", "installed");

    // ...the next update removes the launcher's own leftovers and nothing else.
    queue_new_file("newer");
    QVERIFY(updater->update_files());
    QCOMPARE(game->read("a.dat"), QByteArray("newer"));
    for (const QString &key : in_flight) {
        QVERIFY2(!game->exists(key + ".bz2"), qPrintable(key));
        QVERIFY2(!game->exists(key + ".wt-partial"), qPrintable(key));
        QCOMPARE(game->read(key), QByteArray("the old version, kept"));
    }
    QCOMPARE(game->read("maps/other.dat.bz2"), QByteArray("a file the launcher does not know"));
    QVERIFY(!QFileInfo::exists(lock_path()));
}

int main(int argc, char *argv[])
{
    private_mounts::enter(argc, argv);
    QCoreApplication application(argc, argv);
    UpdateLockTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_update_lock.moc"
