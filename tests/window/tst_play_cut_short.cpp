// Plays that never reach the game: the player closes the window in the middle of the update,
// or another launcher is updating the same game folder. The real window, offscreen, against the
// loopback content server, driven through its buttons.

#include "bz2_fixtures.h"
#include "core/constants.h"
#include "lock_holder.h"
#include "loopback_settings.h"
#include "message_box_watcher.h"
#include "release_manifest.h"
#include "test_tls.h"
#include "updater/update_lock.h"
#include "updater_fixture.h"
#include "window/launcher_window.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// A stand-in game that leaves a mark when it runs.
const QByteArray GAME_SCRIPT = "#!/bin/sh\necho ran > ran.txt\n";
const QByteArray INSTALLED = "the installed a.dat, 30 bytes";

enum class CloseWhile { FetchingManifest, Downloading };

QByteArray manifest_of(const QMap<QString, QByteArray> &files)
{
    return release_manifest(files, QStringLiteral("."));
}

QPushButton *button(LauncherWindow &window, const char *name)
{
    return window.findChild<QPushButton *>(QString::fromLatin1(name));
}

} // namespace

Q_DECLARE_METATYPE(CloseWhile)

class PlayCutShortTest : public QObject, private UpdaterFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void closing_mid_update_ends_quietly_data();
    void closing_mid_update_ends_quietly();
    void another_launcher_updating_is_told_and_play_comes_back();

private:
};

void PlayCutShortTest::initTestCase()
{
    test_tls::trust_test_ca();
}

void PlayCutShortTest::init()
{
    set_up_fixture(WithUpdater::No, GameFolder::NotMade);
}

void PlayCutShortTest::cleanup()
{
    tear_down_fixture();
}

void PlayCutShortTest::closing_mid_update_ends_quietly_data()
{
    QTest::addColumn<CloseWhile>("moment");

    // With nothing due, an update that does not notice would go on to start the game.
    QTest::newRow("manifest check, nothing due") << CloseWhile::FetchingManifest;
    QTest::newRow("download of a changed file") << CloseWhile::Downloading;
}

void PlayCutShortTest::closing_mid_update_ends_quietly()
{
    QFETCH(CloseWhile, moment);

    // Given an installed game with, in one case, a newer a.dat whose archive stalls half-way...
    game->write("wobbleton.exe", GAME_SCRIPT);
    game->write("a.dat", INSTALLED);
    const QByteArray newer = bz2_fixtures::noise(512 * 1024, 8);
    const bool downloading = moment == CloseWhile::Downloading;
    server->serve(
        content_path("manifest.json"),
        manifest_of({{"wobbleton.exe", GAME_SCRIPT}, {"a.dat", downloading ? newer : INSTALLED}}));
    TestServer::Route archive;
    archive.body = bz2_fixtures::compress(newer);
    archive.behaviour = TestServer::Behaviour::StallAfterHeaders;
    archive.partial_bytes = archive.body.size() / 2;
    server->serve(content_path("a.dat.bz2"), archive);
    LauncherWindow window(loopback_settings(server->base_url()));
    QSignalSpy ready(&window, SIGNAL(ready()));
    window.show();
    QVERIFY(ready.wait(30000));
    if (!downloading) {
        TestServer::Route stalled;
        stalled.behaviour = TestServer::Behaviour::Stall;
        server->serve(content_path("manifest.json"), stalled);
    }

    // ...when the player presses Play and then Close while the update is under way...
    MessageBoxWatcher boxes;
    QTimer close_when_busy;
    connect(&close_when_busy, &QTimer::timeout, this, [&] {
        const bool busy = downloading ? QFileInfo(game->file("a.dat.bz2")).size() > 0
                                      : server->request_count(content_path("manifest.json")) == 2;
        if (!busy)
            return;
        close_when_busy.stop();
        button(window, "push_button_close")->click();
    });
    close_when_busy.start(5);
    // A bound for a broken build only: the application quits with 0 when its window closes.
    QTimer::singleShot(60000, [] { QCoreApplication::exit(1); });
    QTimer::singleShot(0, button(window, "push_button_play"), &QPushButton::click);
    QCOMPARE(QApplication::exec(), 0);

    // ...the launcher goes away without a word, and the game folder is as it was.
    QVERIFY(!close_when_busy.isActive());
    QVERIFY(!window.isVisible());
    QCOMPARE(boxes.shown.size(), 0);
    QCOMPARE(game->read("a.dat"), INSTALLED);
    QVERIFY(!game->exists("a.dat.bz2"));
    QVERIFY2(!game->exists("ran.txt"), "the game was started after Close");
}

void PlayCutShortTest::another_launcher_updating_is_told_and_play_comes_back()
{
    // Given a newer a.dat, and another launcher holding the game folder's update lock...
    game->write("wobbleton.exe", GAME_SCRIPT);
    game->write("a.dat", INSTALLED);
    server->serve(content_path("manifest.json"),
                  manifest_of({{"wobbleton.exe", GAME_SCRIPT}, {"a.dat", "newer"}}));
    server->serve(content_path("a.dat.bz2"), bz2_fixtures::compress("newer"));
    LauncherWindow window(loopback_settings(server->base_url()));
    QSignalSpy ready(&window, SIGNAL(ready()));
    window.show();
    QVERIFY(ready.wait(30000));
    LockHolder other_launcher(game->file(UpdateLock::FILE_NAME));
    QVERIFY(other_launcher.holding());
    MessageBoxWatcher boxes;
    QPushButton *play = button(window, "push_button_play");

    // ...Play says so in the window's message box and returns to idle, touching nothing...
    play->click();

    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].title, window.windowTitle());
    // The whole sentence in the box, what to do once, and a status line short enough to be
    // shown whole (a shortened one ends in the middle of a word).
    QCOMPARE(boxes.shown[0].text, QString("Another launcher is updating the game right now."));
    QCOMPARE(boxes.shown[0].advice, QString("Press Play again once it has finished."));
    QCOMPARE(boxes.shown[0].status, QString("Another launcher is updating"));
    QVERIFY(play->isVisible() && play->isEnabled());
    QVERIFY(window.isVisible());
    QCOMPARE(game->read("a.dat"), INSTALLED);
    QCOMPARE(server->request_count(content_path("a.dat.bz2")), 0);
    QVERIFY(!game->exists("ran.txt"));

    // ...and once the other launcher is done, Play updates and starts the game.
    other_launcher.release();
    play->click();
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(game->read("a.dat"), QByteArray("newer"));
    QVERIFY(game->exists("ran.txt"));
}

QTEST_MAIN(PlayCutShortTest)
#include "tst_play_cut_short.moc"
