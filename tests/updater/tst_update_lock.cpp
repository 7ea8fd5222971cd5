// Two launchers and one game folder: an update holds a lock there, a second update that finds
// it held touches nothing and says so, and the lock of a launcher that crashed is taken over.

#include "bz2_fixtures.h"
#include "core/constants.h"
#include "game_dir.h"
#include "lock_holder.h"
#include "release_manifest.h"
#include "test_server.h"
#include "test_tls.h"
#include "updater/update_lock.h"
#include "updater/updater.h"

#include <QLockFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

enum class Holder {
    SameProcess,     // another QLockFile of this very process, as a second Updater would hold
    OtherProcess,    // a second launcher in the middle of its update
    CrashedLauncher, // its lock file is left, naming a process that no longer exists
    UnnamedOld,      // a lock file its owner never wrote its name into, from a while ago
    UnnamedFresh,    // the same, just created: its owner may be writing its name right now
};

} // namespace

Q_DECLARE_METATYPE(Holder)

class UpdateLockTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void second_update_waits_for_the_first_data();
    void second_update_waits_for_the_first();
    void lock_is_held_while_writing_and_released_after();

private:
    QString lock_path() const { return game->file(UpdateLock::FILE_NAME); }
    // Serves a new a.dat, describes it in the manifest and has the updater queue it.
    void queue_new_file(const QByteArray &content);

    std::unique_ptr<TestServer> server;
    std::unique_ptr<TemporaryGameDir> game;
    std::unique_ptr<Updater> updater;
};

void UpdateLockTest::initTestCase()
{
    test_tls::trust_test_ca();
}

void UpdateLockTest::init()
{
    server = std::make_unique<TestServer>();
    QVERIFY(server->start());
    game = std::make_unique<TemporaryGameDir>();
    QVERIFY(QDir().mkpath(game->path()));
    updater = std::make_unique<Updater>(QUrl(server->base_url()));
}

void UpdateLockTest::cleanup()
{
    updater.reset();
    game.reset();
    server.reset();
}

void UpdateLockTest::queue_new_file(const QByteArray &content)
{
    server->serve("/win32/a.dat.bz2", bz2_fixtures::compress(content));
    server->serve("/win32/manifest.json", release_manifest({{"a.dat", content}}));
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
    QTest::newRow("empty, left by a power cut") << Holder::UnnamedOld << true;
    QTest::newRow("empty, just created") << Holder::UnnamedFresh << false;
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
    }
    QVERIFY(QFileInfo::exists(lock_path()));
    const QByteArray lock_content = game->read(UpdateLock::FILE_NAME);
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

void UpdateLockTest::lock_is_held_while_writing_and_released_after()
{
    // Given an update in progress, whose archive arrives slowly...
    game->write("a.dat", "installed");
    const QByteArray content = bz2_fixtures::noise(200 * 1024, 4);
    queue_new_file(content);
    TestServer::Route route;
    route.body = bz2_fixtures::compress(content);
    route.behaviour = TestServer::Behaviour::Trickle;
    route.chunk_bytes = 16 * 1024;
    route.interval_ms = 20;
    server->serve("/win32/a.dat.bz2", route);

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
    QVERIFY(updater->update_files());
    QCOMPARE(got_in, 0);
    QCOMPARE(turned_away, 1);

    // ...and once the update is over, the lock is gone.
    QVERIFY(game->read("a.dat") == content);
    QVERIFY(!QFileInfo::exists(lock_path()));
    QLockFile after(lock_path());
    QVERIFY(after.tryLock(0));
}

QTEST_GUILESS_MAIN(UpdateLockTest)
#include "tst_update_lock.moc"
