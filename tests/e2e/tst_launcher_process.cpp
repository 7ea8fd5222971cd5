// The real launcher executable in a real X display: the launcher-update prompt at start-up, a
// normal close, and a close in the middle of an update.

#include "bz2_fixtures.h"
#include "desktop_driver.h"
#include "game_dir.h"
#include "test_server.h"
#include "test_tls.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

namespace {

const QString PROMPT_TITLE = QStringLiteral("^Launcher Update$");
const QString WINDOW_TITLE = QStringLiteral("^Wobbleton Launcher$");
const QString DOWNLOAD_PAGE = QStringLiteral("https://www.wobbleton.example/play");

QByteArray manifest_for_launcher(const QString &launcher_version)
{
    return QJsonDocument(QJsonObject{{"game-version", "1.4"},
                                     {"launcher-version", launcher_version},
                                     {"files", QJsonObject{}}})
        .toJson();
}

} // namespace

class LauncherProcessTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void out_of_date_launcher_prompts_and_exits_with_1_data();
    void out_of_date_launcher_prompts_and_exits_with_1();
    void closing_the_window_exits_with_0();
    void closing_during_a_download_keeps_the_installed_file();

private:
    std::unique_ptr<TestServer> server;
    std::unique_ptr<TemporaryGameDir> game;
};

void LauncherProcessTest::initTestCase()
{
    test_tls::trust_test_ca();
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X display (run under xvfb-run)");
}

void LauncherProcessTest::init()
{
    game = std::make_unique<TemporaryGameDir>();
    server = std::make_unique<TestServer>();
    QVERIFY(server->start(WT_TEST_CONTENT_PORT));
}

void LauncherProcessTest::cleanup()
{
    server.reset();
    game.reset();
}

void LauncherProcessTest::out_of_date_launcher_prompts_and_exits_with_1_data()
{
    QTest::addColumn<QString>("announced");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("page_opened");

    QTest::newRow("newer version, OK pressed") << "2.0.1" << QStringList{"Return"} << true;
    QTest::newRow("leading v, OK pressed") << "v2.0.0" << QStringList{"space"} << true;
    QTest::newRow("trailing blank, box closed with Escape")
        << "2.0.0 " << QStringList{"Escape"} << false;
}

void LauncherProcessTest::out_of_date_launcher_prompts_and_exits_with_1()
{
    QFETCH(QString, announced);
    QFETCH(QStringList, keys);
    QFETCH(bool, page_opened);
    server->serve("/win32/manifest.json", manifest_for_launcher(announced));

    LauncherProcess launcher(game->root());
    launcher.start();

    // The prompt comes before the launcher window was ever shown.
    const QString prompt = desktop::wait_for_window(PROMPT_TITLE);
    QVERIFY2(!prompt.isEmpty(), "the launcher-update prompt did not appear");
    QVERIFY(desktop::visible_windows(WINDOW_TITLE).isEmpty());

    desktop::press_keys(prompt, keys);
    QCOMPARE(launcher.wait_for_exit(), 1);

    if (page_opened) {
        QTRY_COMPARE_WITH_TIMEOUT(launcher.opened_urls(), QStringList{DOWNLOAD_PAGE}, 10000);
    } else {
        QTest::qWait(1000); // give a wrongly started opener the time to show itself
        QCOMPARE(launcher.opened_urls(), QStringList{});
    }
}

void LauncherProcessTest::closing_the_window_exits_with_0()
{
    server->serve("/win32/manifest.json", manifest_for_launcher("2.0.0"));
    LauncherProcess launcher(game->root());
    launcher.start();

    const QString window = desktop::wait_for_window(WINDOW_TITLE);
    QVERIFY2(!window.isEmpty(), "the launcher window did not appear");
    QVERIFY(desktop::visible_windows(PROMPT_TITLE).isEmpty());
    const QRect frame = desktop::window_geometry(window);
    QCOMPARE(frame.size(), QSize(950, 539));

    // The close button sits at (895, 9), 44×45, in the window.
    QTest::qWait(300);
    desktop::click(frame.topLeft() + QPoint(895 + 22, 9 + 22));
    QCOMPARE(launcher.wait_for_exit(), 0);
}

void LauncherProcessTest::closing_during_a_download_keeps_the_installed_file()
{
    // Given an installed a.dat of 30 bytes, and a newer one whose archive stalls half-way...
    const QByteArray installed = "thirty bytes of the old a.dat\n";
    QCOMPARE(installed.size(), 30);
    game->write("a.dat", installed);
    const QByteArray newer = bz2_fixtures::noise(256 * 1024, 6);
    const QJsonObject files{
        {"a.dat", QJsonObject{{"hash", QString(bz2_fixtures::md5_hex(newer))}, {"path", "."}}}};
    server->serve("/win32/manifest.json", QJsonDocument(QJsonObject{{"game-version", "1.4"},
                                                                    {"launcher-version", "2.0.0"},
                                                                    {"files", files}})
                                              .toJson());
    TestServer::Route archive;
    archive.body = bz2_fixtures::compress(newer);
    archive.behaviour = TestServer::Behaviour::StallAfterHeaders;
    archive.partial_bytes = archive.body.size() / 2;
    server->serve("/win32/a.dat.bz2", archive);

    LauncherProcess launcher(game->root());
    launcher.start();
    const QString window = desktop::wait_for_window(WINDOW_TITLE);
    QVERIFY2(!window.isEmpty(), "the launcher window did not appear");
    const QPoint origin = desktop::window_geometry(window).topLeft();

    // ...when the player presses Play and, once part of the archive is in, Close...
    QTest::qWait(300);
    desktop::click(origin + QPoint(26 + 202, 417 + 37));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(game->file("a.dat.bz2")).size() > 0, 20000);
    desktop::click(origin + QPoint(895 + 22, 9 + 22));

    // ...the launcher ends normally, and a.dat is still the installed one.
    QCOMPARE(launcher.wait_for_exit(), 0);
    QCOMPARE(game->read("a.dat"), installed);
    QVERIFY(!game->exists("a.dat.bz2"));
}

QTEST_MAIN(LauncherProcessTest)
#include "tst_launcher_process.moc"
