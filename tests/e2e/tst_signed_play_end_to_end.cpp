// A signed release, end to end: the launcher built with the test release key pinned, in a real X
// display, installs a release that wt-publish signed with that key and nginx serves, and starts
// the game; then it refuses a release whose manifest was changed after signing, and follows a
// studio whose clock was ahead at once.

#include "content_server.h"
#include "desktop_driver.h"
#include "game_dir.h"
#include "publish_fixture.h"
#include "test_tls.h"
#include "window/form_geometry.h"
#include "window/form_texts.h"
#include "window_probes.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace publish_fixture;

namespace {

// nginx logs a request once it has answered it, which may be just after the client has read the
// answer.
constexpr int LOG_WAIT_MS = 5000;

const QString WINDOW_TITLE = window_probes::exact_title(form_texts::WINDOW_TITLE);
const QString GAME_TITLE = QStringLiteral("^Wobbleton .demo game.$");
const QString RUN_RECORD = QStringLiteral("demo-game-run.txt");
const QString SECRET_KEY = QStringLiteral(WT_TEST_RELEASE_KEY_DIR "/release.key");
constexpr QPoint PLAY_CENTRE = window_probes::centre_of(form_geometry::PLAY);

} // namespace

class SignedPlayEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void signed_release_installs_and_a_tampered_one_installs_nothing();
    void release_signed_with_a_clock_ahead_is_followed_at_once();
    void demo_launcher_leaves_home_untouched();

private:
    void publish_release(const QStringList &clock = {"--unchecked-clock"},
                         const QString &clock_offset = QString());
    void play_and_wait_for_the_game();

    std::unique_ptr<QTemporaryDir> work;
    std::unique_ptr<TemporaryGameDir> game;
    std::unique_ptr<ContentServer> server;
    std::unique_ptr<LauncherProcess> launcher;
    QMap<QString, QByteArray> release;
    QString window;
};

void SignedPlayEndToEndTest::initTestCase()
{
    test_tls::trust_test_ca();
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"),
             "needs an X display (ctest runs it under tests/support/with_xvfb.sh)");
    QVERIFY2(QFileInfo::exists(SECRET_KEY), "the build made no test release key");
    work = std::make_unique<QTemporaryDir>();
    game = std::make_unique<TemporaryGameDir>();
    release = {
        {QStringLiteral("wobbleton.exe"), read_file(QStringLiteral(WT_DEMO_GAME_EXE))},
        {QStringLiteral("config/defaults.ini"), QByteArrayLiteral("[display]\nwidth=1280\n")},
        {QStringLiteral("data/text/légende.txt"), QByteArray("La légende\n").repeated(200)},
    };
    QVERIFY(!release.value("wobbleton.exe").isEmpty());
    publish_release();
    server = std::make_unique<ContentServer>(work->filePath("content"), work->path(),
                                             WT_TEST_CONTENT_PORT);
    QVERIFY2(server->running(), qPrintable(server->failure()));
}

void SignedPlayEndToEndTest::publish_release(const QStringList &clock, const QString &clock_offset)
{
    const QString source = work->filePath("game");
    write_tree(source, release);
    const ToolRun run = publish(source, work->filePath("content"),
                                QStringList{"--sign-key", SECRET_KEY} + clock, clock_offset);
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));
}

void SignedPlayEndToEndTest::play_and_wait_for_the_game()
{
    QFile::remove(game->file(RUN_RECORD));
    desktop::click(desktop::window_geometry(window).topLeft() + PLAY_CENTRE);
    desktop::move_pointer_away();
    QVERIFY2(!desktop::wait_for_window(GAME_TITLE, 60000).isEmpty(), "the game did not start");
    QVERIFY2(!desktop::wait_for_window(WINDOW_TITLE, 30000).isEmpty(),
             "the launcher did not come back");
}

void SignedPlayEndToEndTest::signed_release_installs_and_a_tampered_one_installs_nothing()
{
    launcher = std::make_unique<LauncherProcess>(game->root(),
                                                 QStringLiteral(WT_SIGNED_LOOPBACK_LAUNCHER));
    launcher->set_environment("WT_DEMO_GAME_TIMEOUT_MS", "1500");
    launcher->start();
    window = desktop::wait_for_window(WINDOW_TITLE);
    QVERIFY2(!window.isEmpty(), "the launcher window did not appear");
    // Start-up fetched the manifest and its signature, nothing else.
    QTRY_COMPARE_WITH_TIMEOUT(
        server->requests(),
        QStringList({content_get("manifest.json"), content_get("manifest.json.sig")}), LOG_WAIT_MS);
    QVERIFY(desktop::wait_for_play_button(window));

    // Play installs the signed release and starts the game.
    int served_before = server->requests().size();
    play_and_wait_for_the_game();
    if (QTest::currentTestFailed())
        return;
    QStringList expected{content_get("manifest.json"), content_get("manifest.json.sig")};
    for (const QString &key : release.keys())
        expected << content_get(key + ".bz2");
    QTRY_COMPARE_WITH_TIMEOUT(server->requests().mid(served_before), expected, LOG_WAIT_MS);
    for (auto it = release.constBegin(); it != release.constEnd(); ++it)
        QVERIFY2(game->read(it.key()) == it.value(), qPrintable(it.key() + " differs"));
    QVERIFY(game->exists(RUN_RECORD));

    // Given a newer release whose manifest was changed by one byte after it was signed,
    const QMap<QString, QByteArray> installed = release;
    release["config/defaults.ini"] = "[display]\nwidth=1920\n";
    publish_release();
    const QString manifest = work->filePath("content/manifest.json");
    QByteArray text = read_file(manifest);
    const int at = text.indexOf("1.4.2");
    QVERIFY(at > 0);
    text[at + 4] = '9';
    write_file(manifest, text);

    // Play fetches the manifest and its signature only, installs nothing of it, and (as after
    // any failed manifest fetch) starts the game that is installed.
    served_before = server->requests().size();
    play_and_wait_for_the_game();
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(
        server->requests().mid(served_before),
        QStringList({content_get("manifest.json"), content_get("manifest.json.sig")}), LOG_WAIT_MS);
    for (auto it = installed.constBegin(); it != installed.constEnd(); ++it)
        QVERIFY2(game->read(it.key()) == it.value(), qPrintable(it.key() + " changed"));
    desktop::keep_artifact(desktop::window_image(window), "signed-play-refused-release.png");
}

void SignedPlayEndToEndTest::release_signed_with_a_clock_ahead_is_followed_at_once()
{
    // Given a player whose launcher installed a release that the studio signed with its clock
    // two days ahead (libfaketime moves the publisher's clock),
    const QString settings = "config/defaults.ini";
    release[settings] = "[display]\nwidth=2560\n";
    publish_release({"--unchecked-clock"}, "+2d");
    if (!launcher) {
        launcher = std::make_unique<LauncherProcess>(game->root(),
                                                     QStringLiteral(WT_SIGNED_LOOPBACK_LAUNCHER));
        launcher->set_environment("WT_DEMO_GAME_TIMEOUT_MS", "1500");
        launcher->start();
        window = desktop::wait_for_window(WINDOW_TITLE);
        QVERIFY2(!window.isEmpty(), "the launcher window did not appear");
        QVERIFY(desktop::wait_for_play_button(window));
    }
    play_and_wait_for_the_game();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(game->read(settings), release[settings]);

    // when the studio sets its clock right and publishes the next release against its
    // reference, the content server,
    release[settings] = "[display]\nwidth=3840\n";
    const QString source = work->filePath("game");
    write_tree(source, release);
    const ToolRun run = publish(source, work->filePath("content"),
                                {"--sign-key", SECRET_KEY, "--time-reference", server->base_url(),
                                 "--time-reference-ca", test_tls::ca_dir() + "/ca.pem"});
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));
    QVERIFY2(run.err.contains("signed with a wrong clock"), qPrintable(run.err));

    // the next Play installs it, though its time lies two days before the one installed.
    play_and_wait_for_the_game();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(game->read(settings), release[settings]);
}

void SignedPlayEndToEndTest::demo_launcher_leaves_home_untouched()
{
    // Given a signed release that a launcher accepts (no other launcher running), a player's home
    // with nothing in it, no XDG folders set, and the environment the demo scripts give their
    // launcher...
    launcher.reset();
    publish_release();
    QTemporaryDir home, demo_build;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env.remove(name);
    env.insert("HOME", home.path());
    env.insert("WT_DEMO_BUILD_DIR", demo_build.path());
    env.insert("QT_QPA_PLATFORM", "xcb");
    QProcess demo;
    demo.setProcessEnvironment(env);
    demo.setProcessChannelMode(QProcess::ForwardedChannels);
    demo.start("bash", {"-c", "source \"$1\"; demo_launcher_environment; exec \"$2\"", "demo",
                        WT_DEMO_ENV_SCRIPT, WT_SIGNED_LOOPBACK_LAUNCHER});
    QVERIFY(demo.waitForStarted());

    // ...when the launcher accepts a signed release (and so remembers its number) and is closed...
    const int served_before = server->requests().size();
    const QString demo_window = desktop::wait_for_window(WINDOW_TITLE);
    QVERIFY2(!demo_window.isEmpty(), "the demo launcher window did not appear");
    QTRY_COMPARE_WITH_TIMEOUT(
        server->requests().mid(served_before),
        QStringList({content_get("manifest.json"), content_get("manifest.json.sig")}), LOG_WAIT_MS);
    QTest::qWait(1000);
    desktop::click(desktop::window_geometry(demo_window).topLeft() +
                   window_probes::centre_of(form_geometry::CLOSE));
    QVERIFY(demo.waitForFinished(20000));
    QCOMPARE(demo.exitCode(), 0);

    // ...its settings are in the demo's folder, and the home is as empty as before.
    QStringList settings;
    QDirIterator found(demo_build.path(), {"*.ini"}, QDir::Files, QDirIterator::Subdirectories);
    while (found.hasNext())
        settings << found.next();
    QVERIFY2(!settings.isEmpty(), "the launcher remembered nothing: the check proves nothing");
    QStringList in_home;
    QDirIterator left(home.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (left.hasNext())
        in_home << left.next();
    QVERIFY2(in_home.isEmpty(), qPrintable(in_home.join(", ")));
}

QTEST_MAIN(SignedPlayEndToEndTest)
#include "tst_signed_play_end_to_end.moc"
