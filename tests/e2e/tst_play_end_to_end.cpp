// Play, end to end: the real launcher in a real X display, driven with the pointer and the
// keyboard, updating from nginx serving a release made by wt-publish, and starting the demo
// game published as "wobbleton.exe". One launcher process serves the cases in turn, as one
// player would use it: fresh install, nothing to update, a broken archive, the other buttons,
// dragging, minimising and closing; a second one sees a newer launcher announced before Play.

#include "bz2_fixtures.h"
#include "content_server.h"
#include "core/constants.h"
#include "desktop_driver.h"
#include "game_dir.h"
#include "publish_fixture.h"
#include "test_tls.h"
#include "window/form_geometry.h"
#include "window/form_texts.h"
#include "window_probes.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace publish_fixture;

// Runs a helper that checks with QVERIFY and leaves the test function once it has failed.
#define STEP(helper_call)                                                                          \
    do {                                                                                           \
        helper_call;                                                                               \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

namespace {

const QString WINDOW_TITLE = window_probes::exact_title(form_texts::WINDOW_TITLE);
const QString GAME_TITLE = QStringLiteral("^Wobbleton .demo game.$");
const QString WEBSITE = QStringLiteral("https://www.wobbleton.example/");
const QString CHAT_INVITE = QStringLiteral("https://chat.wobbleton.example/invite/wobbleton");
const QString DOWNLOAD_PAGE = QStringLiteral("https://www.wobbleton.example/play");
const QString RUN_RECORD = QStringLiteral("demo-game-run.txt");
// Long enough to look at the desktop while the game runs, short enough to keep the suite fast.
const QString GAME_RUN_MS = QStringLiteral("2500");

// A function: the prompt's title is a QString of the core library, which may be constructed
// after this file's constants.
QString prompt_title()
{
    return window_probes::exact_title(LAUNCHER_UPDATE_TITLE);
}

using form_geometry::CLOSE;
using form_geometry::MINIMIZE;
using form_geometry::PLAY;
using form_geometry::STATUS;
using form_geometry::UPDATE_FRAME;
using window_probes::centre_of;

// Keys in the order the launcher fetches them; the broken-archive case breaks the middle one.
const QString CHANGED_BEFORE = QStringLiteral("config/defaults.ini");
const QString BROKEN = QStringLiteral("data/text/légende.txt");
const QString CHANGED_AFTER = QStringLiteral("readme.txt");

QMap<QString, QByteArray> first_release()
{
    return {
        {QStringLiteral("wobbleton.exe"), read_file(QStringLiteral(WT_DEMO_GAME_EXE))},
        {CHANGED_BEFORE, QByteArrayLiteral("[display]\nwidth=1280\nheight=720\n")},
        // Larger than one bzip2 block, so its archive holds several.
        {QStringLiteral("data/maps/harbour.map"), bz2_fixtures::noise(1200 * 1000, 3)},
        {BROKEN, QByteArray("La légende de Wobbleton\n").repeated(200)},
        {QStringLiteral("data/textures/empty.pak"), QByteArray()},
        {CHANGED_AFTER, QByteArrayLiteral("Quillmoor's Wobbleton\n")},
    };
}

// Pixels of `shown` that differ clearly from `plain` (same size): drawn text, not noise.
int changed_pixels(const QImage &shown, const QImage &plain)
{
    const QImage a = shown.convertToFormat(QImage::Format_RGB32);
    const QImage b = plain.convertToFormat(QImage::Format_RGB32);
    int changed = 0;
    for (int y = 0; y < qMin(a.height(), b.height()); ++y) {
        for (int x = 0; x < qMin(a.width(), b.width()); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int distance =
                qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
            if (distance > 48)
                ++changed;
        }
    }
    return changed;
}

} // namespace

class PlayEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void fresh_install_then_the_game_runs();
    void nothing_to_update_starts_the_game_without_downloads();
    void broken_archive_shows_the_error_then_play_works_again();
    void cut_archive_then_a_silent_server_leaves_the_old_file_to_play();
    void website_and_chat_open_their_pages();
    void dragging_moves_the_window_from_its_background_only_data();
    void dragging_moves_the_window_from_its_background_only();
    void minimize_then_close_ends_with_0();
    void newer_launcher_announced_before_play_prompts_and_exits_with_1();

private:
    void publish_release(const QString &launcher_version = LAUNCHER_VERSION);
    void start_launcher();
    QPoint on_window(const QPoint &window_point) const;
    void click_on_window(const QRect &widget);
    // Clicks Play and follows the game's run until the launcher is back, idle.
    void play_and_wait_for_the_game();
    // `clicked`: buttons just clicked, which hold the keyboard focus and its ring now.
    void expect_idle_window(const QVector<QRect> &clicked = {});
    void expect_installed(const QMap<QString, QByteArray> &files);

    std::unique_ptr<QTemporaryDir> work;
    std::unique_ptr<TemporaryGameDir> game;
    std::unique_ptr<ContentServer> server;
    std::unique_ptr<LauncherProcess> launcher;
    QMap<QString, QByteArray> release;
    QString window;
    QImage idle_window;
    QImage idle_window_focused;
};

void PlayEndToEndTest::initTestCase()
{
    test_tls::trust_test_ca();
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"),
             "needs an X display (ctest runs it under tests/support/with_xvfb.sh)");

    work = std::make_unique<QTemporaryDir>();
    game = std::make_unique<TemporaryGameDir>();
    release = first_release();
    QVERIFY(!release.value("wobbleton.exe").isEmpty());
    STEP(publish_release());
    server = std::make_unique<ContentServer>(work->filePath("content"), work->path(),
                                             WT_TEST_CONTENT_PORT);
    QVERIFY2(server->running(), qPrintable(server->failure()));

    start_launcher();
    QVERIFY(!window.isEmpty());
    QCOMPARE(desktop::window_geometry(window).size(), form_geometry::SHOWN_WINDOW);

    // The idle window as the player first sees it, once it has stopped changing.
    desktop::move_pointer_away();
    QImage previous;
    QVERIFY(QTest::qWaitFor(
        [&] {
            idle_window = desktop::window_image(window);
            const bool settled = !idle_window.isNull() && idle_window == previous;
            previous = idle_window;
            return settled;
        },
        10000));
    desktop::keep_artifact(idle_window, "play-idle-window.png");

    // The same with the keyboard focus in the window, as after the game or a box, when Play
    // shows its focus ring. Without a window manager the focus follows the pointer: it is put
    // on the open hillside, where nothing reacts to it.
    desktop::click(on_window(window_probes::OPEN_LANDSCAPE));
    QVERIFY(QTest::qWaitFor(
        [&] {
            idle_window_focused = desktop::window_image(window);
            const bool settled =
                idle_window_focused != idle_window && idle_window_focused == previous;
            previous = idle_window_focused;
            return settled;
        },
        10000));
    desktop::keep_artifact(idle_window_focused, "play-idle-window-focused.png");
    desktop::move_pointer_away();
}

void PlayEndToEndTest::cleanupTestCase()
{
    launcher.reset();
    server.reset();
}

void PlayEndToEndTest::publish_release(const QString &launcher_version)
{
    const QString source = work->filePath("game"), content = work->filePath("content");
    write_tree(source, release);
    const ToolRun run = run_tool(
        {"--game-version", "1.4.2", "--launcher-version", launcher_version, source, content});
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));
}

void PlayEndToEndTest::start_launcher()
{
    launcher = std::make_unique<LauncherProcess>(game->root());
    launcher->set_environment("WT_DEMO_GAME_TIMEOUT_MS", GAME_RUN_MS);
    launcher->start();
    window = desktop::wait_for_window(WINDOW_TITLE);
    // The window shows at once and checks; Play comes once the check has ended.
    if (!window.isEmpty() && !desktop::wait_for_play_button(window))
        qWarning("the launcher window did not get ready for Play");
}

QPoint PlayEndToEndTest::on_window(const QPoint &window_point) const
{
    return desktop::window_geometry(window).topLeft() + window_point;
}

void PlayEndToEndTest::click_on_window(const QRect &widget)
{
    desktop::click(on_window(centre_of(widget)));
    desktop::move_pointer_away();
}

void PlayEndToEndTest::expect_idle_window(const QVector<QRect> &clicked)
{
    const auto without_clicked = [&](QImage image) {
        QPainter painter(&image);
        for (const QRect &button : clicked)
            painter.fillRect(button.adjusted(-2, -2, 2, 2), Qt::magenta);
        return image;
    };
    const QImage idle = without_clicked(idle_window);
    const QImage idle_focused = without_clicked(idle_window_focused);
    QImage shown;
    const bool is_idle = QTest::qWaitFor(
        [&] {
            shown = without_clicked(desktop::window_image(window));
            return shown == idle || (clicked.isEmpty() && shown == idle_focused);
        },
        10000);
    if (!is_idle)
        desktop::keep_artifact(shown,
                               QStringLiteral("%1-not-idle.png").arg(QTest::currentTestFunction()));
    QVERIFY2(is_idle, "the window does not look as it did when idle at start-up");
}

void PlayEndToEndTest::play_and_wait_for_the_game()
{
    QFile::remove(game->file(RUN_RECORD));
    click_on_window(PLAY);

    // The game's own window shows while the launcher's is gone from the screen.
    QVERIFY2(!desktop::wait_for_window(GAME_TITLE, 60000).isEmpty(), "the game did not start");
    QCOMPARE(desktop::visible_windows(WINDOW_TITLE), QStringList());

    // Started in the game directory, with no arguments.
    const QStringList run =
        QString::fromUtf8(game->read(RUN_RECORD)).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(run, QStringList{QFileInfo(game->path()).canonicalFilePath()});

    // When it ends, the launcher comes back as it was before Play.
    QVERIFY2(!desktop::wait_for_window(WINDOW_TITLE, 30000).isEmpty(),
             "the launcher did not come back");
    QVERIFY(desktop::visible_windows(GAME_TITLE).isEmpty());
    expect_idle_window();
}

void PlayEndToEndTest::expect_installed(const QMap<QString, QByteArray> &files)
{
    QStringList expected = files.keys() << RUN_RECORD;
    expected.sort();
    QCOMPARE(files_below(game->path()), expected);
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        QVERIFY2(game->read(it.key()) == it.value(), qPrintable(it.key() + " differs"));
}

void PlayEndToEndTest::fresh_install_then_the_game_runs()
{
    // Start-up has checked the files already, which lays out the folders but fetches nothing.
    QCOMPARE(files_below(game->path()), QStringList());
    const int served_before = server->requests().size();

    STEP(play_and_wait_for_the_game());

    expect_installed(release);
    QStringList fetched{content_get("manifest.json")};
    for (const QString &key : release.keys())
        fetched << content_get(key + ".bz2");
    QCOMPARE(server->requests().mid(served_before), fetched);
}

void PlayEndToEndTest::nothing_to_update_starts_the_game_without_downloads()
{
    const int served_before = server->requests().size();
    STEP(play_and_wait_for_the_game());
    QCOMPARE(server->requests().mid(served_before), QStringList{content_get("manifest.json")});
    expect_installed(release);
}

void PlayEndToEndTest::broken_archive_shows_the_error_then_play_works_again()
{
    // Given a release with three changed files whose middle archive is garbage on the server,
    const QMap<QString, QByteArray> installed = release;
    release[CHANGED_BEFORE] = "[display]\nwidth=1920\nheight=1080\n";
    release[BROKEN] = QByteArray("La nouvelle légende\n").repeated(300);
    release[CHANGED_AFTER] = "Quillmoor's Wobbleton, second release\n";
    STEP(publish_release());
    const QString archive = work->filePath("content/" + BROKEN + ".bz2");
    const QByteArray good_archive = read_file(archive);
    write_file(archive, "this is not a bzip2 archive");
    const int served_before = server->requests().size();
    QFile::remove(game->file(RUN_RECORD));

    // when the player presses Play,
    click_on_window(PLAY);

    // a box titled like the launcher shows the error over the window,
    QString box;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     const QStringList shown = desktop::visible_windows(WINDOW_TITLE);
                     for (const QString &id : shown)
                         if (id != window)
                             box = id;
                     return !box.isEmpty();
                 },
                 60000),
             "no error box appeared");
    const QRect frame = desktop::window_geometry(window);
    const QRect box_frame = desktop::window_geometry(box);
    QVERIFY(frame.contains(box_frame.center()));
    QVERIFY2(desktop::has_window_icon(box), "the error box has no icon of its own");

    // and the status line under it carries the error's text: the update panel is up (most of
    // the line is its plain picture; Play's picture would differ almost everywhere) and text is
    // drawn over it.
    const QRect status = STATUS.translated(frame.topLeft());
    QVERIFY2(!status.intersects(box_frame), "the box hides the status line");
    const QImage panel(QStringLiteral(WT_SOURCE_DIR "/resources/assets/frame_update.png"));
    QVERIFY(!panel.isNull());
    const QImage plain_status = panel.copy(STATUS.translated(-UPDATE_FRAME.topLeft()));
    QImage screen;
    int text_pixels = 0;
    // The verdict comes from the checks below, with the last screenshot kept either way.
    (void)QTest::qWaitFor(
        [&] {
            screen = desktop::screenshot();
            text_pixels = changed_pixels(screen.copy(status), plain_status);
            return text_pixels > 300 && text_pixels < status.width() * status.height() / 2;
        },
        5000);
    desktop::keep_artifact(screen, "play-update-error.png");
    QVERIFY2(text_pixels > 300, qPrintable(QString("only %1 pixels of text").arg(text_pixels)));
    QVERIFY2(text_pixels < status.width() * status.height() / 2,
             qPrintable(QString("%1 pixels differ from the update panel").arg(text_pixels)));

    // The update stopped at the broken archive: files before it are in, the broken one and the
    // rest untouched, and the game did not start.
    QCOMPARE(game->read(CHANGED_BEFORE), release[CHANGED_BEFORE]);
    QCOMPARE(game->read(BROKEN), installed[BROKEN]);
    QCOMPARE(game->read(CHANGED_AFTER), installed[CHANGED_AFTER]);
    QCOMPARE(server->requests().mid(served_before),
             QStringList({content_get("manifest.json"), content_get(CHANGED_BEFORE + ".bz2"),
                          content_get(BROKEN + ".bz2")}));
    QVERIFY(!game->exists(RUN_RECORD));

    // After OK the window is idle again with Play enabled,
    desktop::press_keys(box, {"Return"});
    desktop::move_pointer_away();
    QVERIFY(QTest::qWaitFor(
        [&] { return desktop::visible_windows(WINDOW_TITLE) == QStringList{window}; }, 10000));
    STEP(expect_idle_window());

    // and once the archive is mended, Play brings the rest and starts the game.
    write_file(archive, good_archive);
    STEP(play_and_wait_for_the_game());
    expect_installed(release);
}

void PlayEndToEndTest::cut_archive_then_a_silent_server_leaves_the_old_file_to_play()
{
    // Given a release that changes a file whose archive reaches the player cut in half,
    const QMap<QString, QByteArray> installed = release;
    release[CHANGED_AFTER] = QByteArray("Quillmoor's Wobbleton, third release\n").repeated(4000);
    STEP(publish_release());
    const QString archive = work->filePath("content/" + CHANGED_AFTER + ".bz2");
    const QByteArray good_archive = read_file(archive);
    write_file(archive, good_archive.left(good_archive.size() / 2));

    // when Play fails on it with an error box, and the player closes the launcher,
    click_on_window(PLAY);
    QString box;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     for (const QString &id : desktop::visible_windows(WINDOW_TITLE))
                         if (id != window)
                             box = id;
                     return !box.isEmpty();
                 },
                 60000),
             "no error box appeared");
    desktop::press_keys(box, {"Return"});
    QVERIFY(QTest::qWaitFor(
        [&] { return desktop::visible_windows(WINDOW_TITLE) == QStringList{window}; }, 10000));
    QCOMPARE(game->read(CHANGED_AFTER), installed[CHANGED_AFTER]);
    click_on_window(CLOSE);
    QCOMPARE(launcher->wait_for_exit(), 0);

    // and in the next session the server fails to give the manifest (the fetch fails quietly,
    // so nothing is queued and Play goes straight to the game),
    const QString manifest = work->filePath("content/manifest.json");
    QVERIFY(QFile::rename(manifest, manifest + ".away"));
    const int served_before = server->requests().size();
    start_launcher();
    QVERIFY2(!window.isEmpty(), "the launcher window did not appear");
    QFile::remove(game->file(RUN_RECORD));
    click_on_window(PLAY);

    // the game starts with the file the player had before the failed update, whole.
    QVERIFY2(!desktop::wait_for_window(GAME_TITLE, 60000).isEmpty(), "the game did not start");
    QCOMPARE(game->read(CHANGED_AFTER), installed[CHANGED_AFTER]);
    QVERIFY(!game->exists(CHANGED_AFTER + ".wt-partial"));
    QCOMPARE(server->requests().mid(served_before),
             QStringList({content_get("manifest.json"), content_get("manifest.json")}));
    QVERIFY2(!desktop::wait_for_window(WINDOW_TITLE, 30000).isEmpty(),
             "the launcher did not come back");

    // Once the server is mended, a fresh launcher brings the new file.
    QVERIFY(QFile::rename(manifest + ".away", manifest));
    write_file(archive, good_archive);
    click_on_window(CLOSE);
    QCOMPARE(launcher->wait_for_exit(), 0);
    start_launcher();
    QVERIFY2(!window.isEmpty(), "the launcher window did not appear");
    STEP(expect_idle_window());
    STEP(play_and_wait_for_the_game());
    expect_installed(release);
}

void PlayEndToEndTest::website_and_chat_open_their_pages()
{
    click_on_window(form_geometry::WEBSITE);
    QTRY_COMPARE_WITH_TIMEOUT(launcher->opened_urls(), QStringList{WEBSITE}, 10000);
    click_on_window(form_geometry::DISCORD);
    QTRY_COMPARE_WITH_TIMEOUT(launcher->opened_urls(), QStringList({WEBSITE, CHAT_INVITE}), 10000);
    expect_idle_window({form_geometry::WEBSITE, form_geometry::DISCORD});
}

void PlayEndToEndTest::dragging_moves_the_window_from_its_background_only_data()
{
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<bool>("moves");

    QTest::newRow("open hillside") << window_probes::OPEN_LANDSCAPE << true;
    QTest::newRow("news panel") << centre_of(form_geometry::QUILL_NEWS) << true;
    QTest::newRow("Website button") << centre_of(form_geometry::WEBSITE) << false;
}

void PlayEndToEndTest::dragging_moves_the_window_from_its_background_only()
{
    QFETCH(QPoint, start);
    QFETCH(bool, moves);
    const QStringList opened_before = launcher->opened_urls();
    const QPoint travel(110, 70);
    const QRect before = desktop::window_geometry(window);

    desktop::drag(before.topLeft() + start, before.topLeft() + start + travel);
    desktop::move_pointer_away();

    QRect after;
    if (moves) {
        QVERIFY(QTest::qWaitFor(
            [&] {
                after = desktop::window_geometry(window);
                return after.topLeft() == before.topLeft() + travel;
            },
            5000));
    } else {
        QTest::qWait(300); // time enough for a wrongly moving window to show it
        after = desktop::window_geometry(window);
        QCOMPARE(after.topLeft(), before.topLeft());
        // Let go off the button: no click either.
        QCOMPARE(launcher->opened_urls(), opened_before);
    }
    QCOMPARE(after.size(), before.size());
}

void PlayEndToEndTest::minimize_then_close_ends_with_0()
{
    desktop::WindowManagerRequests requests;
    click_on_window(MINIMIZE);
    // A window manager iconifies the window; without one, the request to do so is what shows.
    bool hidden = false;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     hidden = desktop::visible_windows(WINDOW_TITLE).isEmpty();
                     return hidden || requests.received(window, "WM_CHANGE_STATE");
                 },
                 10000),
             "the window was neither iconified nor asked to be");
    if (hidden)
        desktop::map_window(window);

    click_on_window(CLOSE);
    QCOMPARE(launcher->wait_for_exit(), 0);
}

void PlayEndToEndTest::newer_launcher_announced_before_play_prompts_and_exits_with_1()
{
    // Given a launcher that started with its own version current,
    start_launcher();
    QVERIFY2(!window.isEmpty(), "the launcher window did not appear");

    // when a release announcing another launcher version is published before Play,
    STEP(publish_release(LAUNCHER_VERSION + ".1"));
    QFile::remove(game->file(RUN_RECORD));
    click_on_window(PLAY);

    // Play shows the prompt; OK opens the download page and the launcher ends with 1.
    const QString prompt = desktop::wait_for_window(prompt_title(), 30000);
    QVERIFY2(!prompt.isEmpty(), "the launcher-update prompt did not appear");
    desktop::press_keys(prompt, {"Return"});
    QCOMPARE(launcher->wait_for_exit(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(launcher->opened_urls(), QStringList{DOWNLOAD_PAGE}, 10000);
    QVERIFY(!game->exists(RUN_RECORD));
}

QTEST_MAIN(PlayEndToEndTest)
#include "tst_play_end_to_end.moc"
