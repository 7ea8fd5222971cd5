// The real launcher executable in a real X display: the launcher-update prompt at start-up, a
// normal close, a close in the middle of an update, a silent server at start-up, a second
// launcher, the window's size and texts on several screens and resolutions, and a minimized
// launcher when the game ends.

#include "bz2_fixtures.h"
#include "core/constants.h"
#include "desktop_driver.h"
#include "release_manifest.h"
#include "test_tls.h"
#include "updater_fixture.h"
#include "window/form_geometry.h"
#include "window/form_texts.h"
#include "window_probes.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>

namespace {

const QString WINDOW_TITLE = window_probes::exact_title(form_texts::WINDOW_TITLE);
const QString DOWNLOAD_PAGE = QStringLiteral("https://www.wobbleton.example/play");

// A function: the prompt's title is a QString of the core library, which may be constructed
// after this file's constants.
QString prompt_title()
{
    return window_probes::exact_title(LAUNCHER_UPDATE_TITLE);
}

QByteArray manifest_for_launcher(const QString &launcher_version,
                                 const QVector<ManifestEntry> &files = {})
{
    return manifest_text(files, "1.4", launcher_version);
}

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

using form_geometry::SHOWN_WINDOW;
using window_probes::centre_of;

// Where the texts are measured: inside the version lines and the status line, clear of the
// frames drawn around them.
const QMargins VERSION_FRAME(7, 3, 3, 4);
const QRect VERSION_TEXTS = window_probes::VERSIONS - VERSION_FRAME;
const QMargins STATUS_FRAME(1, 1, 1, 1);
const QRect STATUS_LINE = form_geometry::STATUS - STATUS_FRAME;

// The extent of the pixels in `area` (window pixels, scaled by `scale` to the screen) that
// `is_text` accepts, back in window pixels.
QSizeF text_extent(const QImage &window, const QRect &area, qreal scale,
                   const std::function<bool(int gray)> &is_text)
{
    const QRect screen_area = window_probes::scaled(area, scale);
    QRect ink;
    for (int y = screen_area.top(); y <= screen_area.bottom(); ++y)
        for (int x = screen_area.left(); x <= screen_area.right(); ++x)
            if (is_text(qGray(window.pixel(x, y))))
                ink |= QRect(x, y, 1, 1);
    return QSizeF(ink.width(), ink.height()) / scale;
}

// The single-instance files of launchers in the runtime folder that the tests give them.
QStringList instance_files()
{
    return QDir(qEnvironmentVariable("XDG_RUNTIME_DIR"))
        .entryList({"wt-launcher-*"}, QDir::AllEntries | QDir::System | QDir::Hidden);
}

struct TextSizes {
    QSizeF versions; // both version lines
    QSizeF status;   // the status line naming a download that has not started yet
};

} // namespace

class LauncherProcessTest : public QObject, private UpdaterFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void out_of_date_launcher_prompts_and_exits_with_1_data();
    void out_of_date_launcher_prompts_and_exits_with_1();
    void closing_the_window_exits_with_0();
    void closing_during_a_download_keeps_the_installed_file();
    void silent_server_at_start_up_shows_the_window_at_once();
    void second_launcher_brings_the_first_to_the_front_and_exits_0();
    void second_launcher_while_the_game_runs_says_so_and_exits_0();
    void texts_keep_their_size_next_to_the_artwork_data();
    void texts_keep_their_size_next_to_the_artwork();
    void window_fits_the_screen_data();
    void window_fits_the_screen();
    void window_stays_whole_when_the_free_area_shrinks_data();
    void window_stays_whole_when_the_free_area_shrinks();
    void game_end_brings_back_a_minimized_launcher();
    void return_on_play_at_start_starts_the_game_data();
    void return_on_play_at_start_starts_the_game();

private:
    // `frame`, when given, receives where the window lay on the screen.
    TextSizes measure_texts(const QString &font_dpi, const QStringList &environment,
                            QRect *frame = nullptr);
    void expect_texts_like_at_96_dpi(const TextSizes &seen);
    // An installed game, listed as it is, that adds a line to ran.txt in the game folder each
    // time it runs.
    void install_game_that_notes_its_runs();

    std::optional<TextSizes> at_96_dpi;
};

void LauncherProcessTest::initTestCase()
{
    test_tls::trust_test_ca();
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"),
             "needs an X display (ctest runs it under tests/support/with_xvfb.sh)");
}

void LauncherProcessTest::init()
{
    set_up_fixture(WithUpdater::No, GameFolder::NotMade, WT_TEST_CONTENT_PORT);
}

void LauncherProcessTest::cleanup()
{
    tear_down_fixture();
}

void LauncherProcessTest::out_of_date_launcher_prompts_and_exits_with_1_data()
{
    QTest::addColumn<QString>("announced");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("page_opened");

    QTest::newRow("newer version, OK pressed")
        << LAUNCHER_VERSION + ".1" << QStringList{"Return"} << true;
    QTest::newRow("leading v, OK pressed")
        << "v" + LAUNCHER_VERSION << QStringList{"space"} << true;
    QTest::newRow("trailing blank, box closed with Escape")
        << LAUNCHER_VERSION + " " << QStringList{"Escape"} << false;
}

void LauncherProcessTest::out_of_date_launcher_prompts_and_exits_with_1()
{
    QFETCH(QString, announced);
    QFETCH(QStringList, keys);
    QFETCH(bool, page_opened);
    server->serve(content_path("manifest.json"), manifest_for_launcher(announced));
    // Launchers killed by an earlier run of this test leave theirs behind, under other names.
    const QStringList files_before = instance_files();

    LauncherProcess launcher(game->root());
    launcher.start();

    // The prompt comes once the start-up check has read the manifest, over the window.
    const QString prompt = desktop::wait_for_window(prompt_title());
    QVERIFY2(!prompt.isEmpty(), "the launcher-update prompt did not appear");
    QVERIFY2(desktop::has_window_icon(prompt), "the prompt has no icon of its own");

    desktop::press_keys(prompt, keys);
    QCOMPARE(launcher.wait_for_exit(), 1);
    // exit(1) skips main's own clean-up; the files of the single instance go all the same.
    QCOMPARE(instance_files(), files_before);

    if (page_opened) {
        QTRY_COMPARE_WITH_TIMEOUT(launcher.opened_urls(), QStringList{DOWNLOAD_PAGE}, 10000);
    } else {
        QTest::qWait(1000); // give a wrongly started opener the time to show itself
        QCOMPARE(launcher.opened_urls(), QStringList{});
    }
}

void LauncherProcessTest::closing_the_window_exits_with_0()
{
    server->serve(content_path("manifest.json"), manifest_for_launcher(LAUNCHER_VERSION));
    LauncherProcess launcher(game->root());
    launcher.start();

    const QString window = desktop::wait_for_window(WINDOW_TITLE);
    QVERIFY2(!window.isEmpty(), "the launcher window did not appear");
    QVERIFY(desktop::visible_windows(prompt_title()).isEmpty());
    const QRect frame = desktop::window_geometry(window);
    QCOMPARE(frame.size(), SHOWN_WINDOW);

    QTest::qWait(300);
    desktop::click(frame.topLeft() + centre_of(form_geometry::CLOSE));
    QCOMPARE(launcher.wait_for_exit(), 0);
}

void LauncherProcessTest::silent_server_at_start_up_shows_the_window_at_once()
{
    // Given a server that takes the manifest request and never answers...
    TestServer::Route silence;
    silence.behaviour = TestServer::Behaviour::Stall;
    server->serve(content_path("manifest.json"), silence);

    QElapsedTimer clock;
    clock.start();
    LauncherProcess launcher(game->root());
    launcher.start();

    // ...the window shows while the manifest request is still waiting, checking...
    const QString window = desktop::wait_for_window(WINDOW_TITLE, 40000);
    const qint64 waited = clock.elapsed();
    qInfo("the window appeared after %lld ms", waited);
    QVERIFY2(!window.isEmpty(), "the launcher window did not appear");
    QVERIFY2(waited < 5000, qPrintable(QString("the window took %1 ms").arg(waited)));
    desktop::move_pointer_away();
    QTRY_COMPARE_WITH_TIMEOUT(server->request_count(content_path("manifest.json")), 1, 5000);
    QTest::qWait(300);
    const QImage checking = desktop::window_image(window);
    desktop::keep_artifact(checking, "process-silent-server-checking.png");

    // ...and, once the request has given up, brings Play back at once, with the notice beside
    // it: the window's picture changes.
    QVERIFY(QTest::qWaitFor([&] { return desktop::window_image(window) != checking; }, 20000));
    const qint64 notice_after = clock.elapsed();
    qInfo("the check ended after %lld ms", notice_after);
    QTest::qWait(300);
    desktop::keep_artifact(desktop::window_image(window), "process-silent-server-notice.png");
    QVERIFY2(notice_after >= 9000, "the check ended before the manifest time-out");
    QCOMPARE(launcher.process().state(), QProcess::Running);
}

void LauncherProcessTest::second_launcher_brings_the_first_to_the_front_and_exits_0()
{
    server->serve(content_path("manifest.json"), manifest_for_launcher(LAUNCHER_VERSION));
    LauncherProcess first(game->root());
    first.start();
    const QString window = desktop::wait_for_window(WINDOW_TITLE);
    QVERIFY2(!window.isEmpty(), "the launcher window did not appear");
    // The window shows before its check is sent; on a busy machine the request can come seconds
    // later, and the count below must tell the first launcher's request from a second one's.
    QTRY_COMPARE_WITH_TIMEOUT(server->request_count(content_path("manifest.json")), 1, 20000);
    // The picture to come back to is the launcher's settled one, its check over and Play shown.
    desktop::move_pointer_away();
    QVERIFY2(desktop::wait_for_play_button(window), "Play did not appear");
    // Play shows the keyboard focus while the window has it, which a window in front may or
    // may not have: Play's face is left out of the pictures compared.
    const auto picture = [&window] {
        QImage image = desktop::window_image(window);
        const qreal scale = image.width() / qreal(SHOWN_WINDOW.width());
        const QRectF play = form_geometry::PLAY;
        QPainter painter(&image);
        painter.fillRect(QRectF(play.topLeft() * scale, play.size() * scale), Qt::black);
        return image;
    };
    QImage in_front;
    QImage previous;
    QVERIFY(QTest::qWaitFor(
        [&] {
            in_front = picture();
            const bool settled = !in_front.isNull() && in_front == previous;
            previous = in_front;
            return settled;
        },
        10000));

    // Given another program's window over it...
    const QRect frame = desktop::window_geometry(window);
    QProcess cover;
    cover.start("xmessage", {"-name", "cover", "-geometry",
                             QString("500x300+%1+%2").arg(frame.x() + 200).arg(frame.y() + 100),
                             "another program"});
    QVERIFY(cover.waitForStarted());
    const QString cover_window = desktop::wait_for_window("^cover$|^xmessage$");
    QVERIFY2(!cover_window.isEmpty(), "the covering window did not appear");
    run("xdotool", {"windowraise", cover_window});
    QTRY_VERIFY_WITH_TIMEOUT(picture() != in_front, 5000);

    // ...a second launcher for the same player ends at once with 0, without a window of its own,
    LauncherProcess second(game->root());
    second.start();
    QCOMPARE(second.wait_for_exit(20000), 0);
    QCOMPARE(server->request_count(content_path("manifest.json")), 1);
    QCOMPARE(desktop::visible_windows(WINDOW_TITLE), QStringList{window});

    // and the first one, still running, has come to the front: nothing covers it any more.
    QTRY_VERIFY_WITH_TIMEOUT(picture() == in_front, 5000);
    QCOMPARE(first.process().state(), QProcess::Running);
    cover.kill();
    cover.waitForFinished(5000);
}

void LauncherProcessTest::second_launcher_while_the_game_runs_says_so_and_exits_0()
{
    // Given a launcher whose game runs (a stand-in that writes its pid and waits),
    const QByteArray stand_in = "#!/bin/sh\necho $$ > game.pid\nexec sleep 120\n";
    game->write("wobbleton.exe", stand_in);
    server->serve(
        content_path("manifest.json"),
        manifest_for_launcher(LAUNCHER_VERSION, {listed_file("wobbleton.exe", stand_in, ".")}));
    LauncherProcess first(game->root());
    first.start();
    const QString window = desktop::wait_for_window(WINDOW_TITLE);
    QVERIFY2(!window.isEmpty(), "the launcher window did not appear");
    QTest::qWait(300);
    desktop::click(desktop::window_geometry(window).topLeft() + centre_of(form_geometry::PLAY));
    QTRY_VERIFY_WITH_TIMEOUT(!game->read("game.pid").trimmed().isEmpty(), 20000);
    const qint64 game_pid = game->read("game.pid").trimmed().toLongLong();
    const auto end_game = qScopeGuard([game_pid] { ::kill(pid_t(game_pid), SIGTERM); });
    QTRY_VERIFY_WITH_TIMEOUT(desktop::visible_windows(WINDOW_TITLE).isEmpty(), 10000);

    // a second start says so in a box of its own, and ends with 0 once it is read.
    LauncherProcess second(game->root());
    second.start();
    const QString box = desktop::wait_for_window(WINDOW_TITLE);
    QVERIFY2(!box.isEmpty(), "the second launcher showed nothing");
    QVERIFY(box != window);
    desktop::keep_artifact(desktop::window_image(box), "process-game-already-running.png");
    QCOMPARE(second.process().state(), QProcess::Running);
    desktop::press_keys(box, {"Return"});
    QCOMPARE(second.wait_for_exit(), 0);
    QCOMPARE(server->request_count(content_path("manifest.json")), 2); // the first's start and Play

    // The first launcher comes back when the game ends.
    ::kill(pid_t(game_pid), SIGTERM);
    QVERIFY(!desktop::wait_for_window(WINDOW_TITLE).isEmpty());
    QCOMPARE(first.process().state(), QProcess::Running);
}

TextSizes LauncherProcessTest::measure_texts(const QString &font_dpi,
                                             const QStringList &environment, QRect *frame_seen)
{
    // A file to fetch whose archive never comes: the status line keeps naming it.
    server->serve(content_path("manifest.json"),
                  manifest_for_launcher(LAUNCHER_VERSION, {listed_file("a.dat", "a", ".")}));
    TestServer::Route silence;
    silence.behaviour = TestServer::Behaviour::Stall;
    server->serve(content_path("a.dat.bz2"), silence);

    const desktop::FontDpi dpi(font_dpi);
    TemporaryGameDir home;
    LauncherProcess launcher(home.root());
    for (const QString &setting : environment)
        launcher.set_environment(setting.section('=', 0, 0), setting.section('=', 1));
    launcher.start();
    const QString window = desktop::wait_for_window(WINDOW_TITLE);
    if (window.isEmpty())
        return {};
    desktop::move_pointer_away();
    if (!desktop::wait_for_play_button(window))
        return {};
    QTest::qWait(300);

    const QRect frame = desktop::window_geometry(window);
    if (frame_seen)
        *frame_seen = frame;
    const qreal scale = frame.width() / qreal(SHOWN_WINDOW.width());

    // Play reads the manifest again before it fetches anything: once the archive is asked for,
    // the version lines show what the server lists. Play is back at start-up also after a check
    // that did not reach the server, with both versions "Unknown", a wider text.
    desktop::click(frame.topLeft() + (QPointF(centre_of(form_geometry::PLAY)) * scale).toPoint());
    desktop::move_pointer_away();
    if (!QTest::qWaitFor([&] { return server->request_count(content_path("a.dat.bz2")) > 0; },
                         20000))
        return {};
    QTest::qWait(500);
    const QImage updating = desktop::window_image(window);
    desktop::keep_artifact(
        updating,
        QStringLiteral("process-texts-%1.png")
            .arg(QString(QTest::currentDataTag()).replace(QRegularExpression("[^a-z0-9]+"), "-")));
    TextSizes sizes;
    // Black letters on the pale wood of the version panel.
    sizes.versions =
        text_extent(updating, VERSION_TEXTS, scale, [](int gray) { return gray < 110; });
    // Pale letters on the dark update panel; their dark shadow does not count.
    sizes.status = text_extent(updating, STATUS_LINE, scale, [](int gray) { return gray > 150; });
    return sizes;
}

void LauncherProcessTest::texts_keep_their_size_next_to_the_artwork_data()
{
    QTest::addColumn<QString>("font_dpi"); // Xft.dpi, as desktops set it; empty: none (96)
    QTest::addColumn<QStringList>("environment");

    QTest::newRow("96 dpi") << QString() << QStringList();
    // The exact factor, 1.5, unless the player asks Qt for another rounding.
    QTest::newRow("144 dpi") << "144" << QStringList();
    // The window is not scaled at all; only the fonts see 144 dpi.
    QTest::newRow("144 dpi, window not scaled")
        << "144" << QStringList{"QT_SCALE_FACTOR_ROUNDING_POLICY=RoundPreferFloor"};
    QTest::newRow("144 dpi, window scaled by 1.5")
        << "144" << QStringList{"QT_SCALE_FACTOR_ROUNDING_POLICY=PassThrough"};
    QTest::newRow("192 dpi") << "192" << QStringList();
    QTest::newRow("QT_SCALE_FACTOR 1.5") << QString() << QStringList{"QT_SCALE_FACTOR=1.5"};
    QTest::newRow("QT_SCALE_FACTOR 2") << QString() << QStringList{"QT_SCALE_FACTOR=2"};
}

void LauncherProcessTest::texts_keep_their_size_next_to_the_artwork()
{
    QFETCH(QString, font_dpi);
    QFETCH(QStringList, environment);
    if (!at_96_dpi)
        at_96_dpi = measure_texts(QString(), QStringList());
    expect_texts_like_at_96_dpi(measure_texts(font_dpi, environment));
}

// Against at_96_dpi, which the caller has measured on the test's own display.
void LauncherProcessTest::expect_texts_like_at_96_dpi(const TextSizes &seen)
{
    QVERIFY(at_96_dpi.has_value());
    const TextSizes expected = *at_96_dpi;
    QVERIFY2(expected.versions.height() > 20 && expected.status.height() > 10,
             "no text found at 96 dpi");

    // In the window's own pixels, the texts cover what they cover at 96 dpi, give or take a
    // pixel of rounding: neither shrunk nor grown against the pictures around them.
    const auto close = [](const QSizeF &a, const QSizeF &b) {
        return qAbs(a.width() - b.width()) <= 1.5 + b.width() * 0.03 &&
               qAbs(a.height() - b.height()) <= 1.5;
    };
    const auto describe = [](const QSizeF &a, const QSizeF &b) {
        return QString("%1x%2 against %3x%4 at 96 dpi")
            .arg(a.width())
            .arg(a.height())
            .arg(b.width())
            .arg(b.height());
    };
    qInfo("versions %s", qPrintable(describe(seen.versions, expected.versions)));
    qInfo("status %s", qPrintable(describe(seen.status, expected.status)));
    QVERIFY2(close(seen.versions, expected.versions),
             qPrintable("versions " + describe(seen.versions, expected.versions)));
    QVERIFY2(close(seen.status, expected.status),
             qPrintable("status " + describe(seen.status, expected.status)));
}

void LauncherProcessTest::window_fits_the_screen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QString>("font_dpi");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<int>("taskbar"); // pixels; 0: a twentieth of the screen

    for (const QSize &screen : {QSize(1366, 768), QSize(1920, 1080), QSize(3840, 2160)})
        for (const char *dpi : {"96", "120", "144", "168", "192"})
            QTest::addRow("%dx%d, %s dpi", screen.width(), screen.height(), dpi)
                << screen << QString(dpi) << QStringList() << 0;
    // A scale the player chose on top of the desktop's, and a free area that is no whole number
    // of the window's pixels at that scale (2122 = 4 x 530.5).
    QTest::newRow("3840x2160, 192 dpi, QT_SCALE_FACTOR 2")
        << QSize(3840, 2160) << QString("192") << QStringList{"QT_SCALE_FACTOR=2"} << 0;
    QTest::newRow("3840x2160, 192 dpi, QT_SCALE_FACTOR 2, 38-pixel taskbar")
        << QSize(3840, 2160) << QString("192") << QStringList{"QT_SCALE_FACTOR=2"} << 38;
    QTest::newRow("1920x1080, 96 dpi, QT_SCALE_FACTOR 2")
        << QSize(1920, 1080) << QString("96") << QStringList{"QT_SCALE_FACTOR=2"} << 0;
}

void LauncherProcessTest::window_fits_the_screen()
{
    QFETCH(QSize, screen);
    QFETCH(QString, font_dpi);
    QFETCH(QStringList, environment);
    QFETCH(int, taskbar);
    if (!at_96_dpi)
        at_96_dpi = measure_texts(QString(), QStringList());

    // Given a screen of that size at that dpi, with a taskbar along its bottom...
    desktop::OwnDisplay::Options options;
    options.screen = screen;
    options.taskbar_height = taskbar > 0 ? taskbar : screen.height() / 20;
    const desktop::OwnDisplay display(options);
    QVERIFY(display.ready());

    // ...the launcher opens wholly inside the free area, at Qt's exact factor for that dpi or
    // smaller, with the form's proportions...
    QRect frame;
    const TextSizes seen = measure_texts(font_dpi, environment, &frame);
    qInfo("window %dx%d at %d,%d; free area %dx%d", frame.width(), frame.height(), frame.x(),
          frame.y(), display.available().width(), display.available().height());
    QVERIFY2(!frame.isEmpty(), "the launcher window did not appear");
    QVERIFY2(display.available().contains(frame), qPrintable(QString("%1x%2+%3+%4")
                                                                 .arg(frame.width())
                                                                 .arg(frame.height())
                                                                 .arg(frame.x())
                                                                 .arg(frame.y())));
    qreal exact = font_dpi.toDouble() / 96.0;
    for (const QString &setting : environment)
        if (setting.startsWith("QT_SCALE_FACTOR="))
            exact *= setting.section('=', 1).toDouble();
    const qreal shown_width = SHOWN_WINDOW.width(), shown_height = SHOWN_WINDOW.height();
    QVERIFY2(frame.width() <= qCeil(shown_width * exact) + 1,
             qPrintable(QString::number(frame.width())));
    QVERIFY2(qAbs(frame.width() * shown_height / shown_width - frame.height()) <= 2.0,
             qPrintable(QString("%1x%2").arg(frame.width()).arg(frame.height())));
    // ...as large as the free area and the exact factor allow...
    const qreal fits = qMin(exact, qMin(display.available().width() / shown_width,
                                        display.available().height() / shown_height));
    // (A window that must shrink gives up most of a pixel of its height, times the scale, so
    // that the free area's rounding never lets it stand out.)
    const int slack = fits < exact ? qCeil(exact * shown_width / shown_height) : 0;
    QVERIFY2(frame.width() >= qFloor(shown_width * fits) - 2 - slack,
             qPrintable(QString::number(frame.width())));
    // ...and its texts cover the same share of it as at 96 dpi.
    expect_texts_like_at_96_dpi(seen);
}

void LauncherProcessTest::window_stays_whole_when_the_free_area_shrinks_data()
{
    QTest::addColumn<QRect>("free_area"); // after the change
    QTest::addColumn<bool>("moves");

    QTest::newRow("to 1366x768") << QRect(0, 0, 1366, 768) << true;
    QTest::newRow("a panel at the top") << QRect(0, 300, 1920, 780) << true;
    QTest::newRow("still room around the window") << QRect(0, 0, 1920, 900) << false;
}

void LauncherProcessTest::window_stays_whole_when_the_free_area_shrinks()
{
    QFETCH(QRect, free_area);
    QFETCH(bool, moves);
    // Given the launcher open in the middle of a 1920x1080 screen...
    desktop::OwnDisplay::Options options;
    options.screen = QSize(1920, 1080);
    const desktop::OwnDisplay display(options);
    QVERIFY(display.ready());
    server->serve(content_path("manifest.json"), manifest_for_launcher(LAUNCHER_VERSION));
    LauncherProcess launcher(game->root());
    launcher.start();
    const QString window = desktop::wait_for_window(WINDOW_TITLE, 40000);
    QVERIFY2(!window.isEmpty(), "the launcher window did not appear");
    QVERIFY(desktop::wait_for_play_button(window));
    const QRect before = desktop::window_geometry(window);

    // ...when the screen's free area changes while it runs (as the desktop publishes it after a
    // new resolution or a panel), the window is whole inside the new area again, Close and
    // Minimize included, and a window that still fits stays where it was.
    QProcess xprop;
    xprop.start("xprop", {"-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
                          QString("%1, %2, %3, %4")
                              .arg(free_area.x())
                              .arg(free_area.y())
                              .arg(free_area.width())
                              .arg(free_area.height())});
    QVERIFY(xprop.waitForFinished(10000) && xprop.exitCode() == 0);
    if (moves)
        (void)QTest::qWaitFor([&] { return free_area.contains(desktop::window_geometry(window)); },
                              10000);
    else
        QTest::qWait(1000);
    const QRect after = desktop::window_geometry(window);
    qInfo("window at %d,%d %dx%d before, %d,%d after", before.x(), before.y(), before.width(),
          before.height(), after.x(), after.y());
    QVERIFY2(free_area.contains(after), qPrintable(QString("%1,%2").arg(after.x()).arg(after.y())));
    QCOMPARE(after.size(), before.size());
    QCOMPARE(after != before, moves);
}

void LauncherProcessTest::install_game_that_notes_its_runs()
{
    const QByteArray game_script = "#!/bin/sh\necho ran >> ran.txt\n";
    game->write("wobbleton.exe", game_script);
    server->serve(
        content_path("manifest.json"),
        manifest_for_launcher(LAUNCHER_VERSION, {listed_file("wobbleton.exe", game_script, ".")}));
}

void LauncherProcessTest::return_on_play_at_start_starts_the_game_data()
{
    QTest::addColumn<bool>("click_first");
    QTest::addColumn<int>("starts");

    QTest::newRow("Return at once") << false << 14;
    // A player clicks the window to be sure it has the keyboard; a quick click on the background
    // used to leave the window manager moving the window, and it took the Return.
    QTest::newRow("after a click on the background") << true << 5;
}

void LauncherProcessTest::return_on_play_at_start_starts_the_game()
{
    QFETCH(bool, click_first);
    QFETCH(int, starts);
    // Given a desktop with a window manager and an installed game...
    desktop::OwnDisplay::Options options;
    options.window_manager = true;
    const desktop::OwnDisplay display(options);
    QVERIFY(display.ready());
    install_game_that_notes_its_runs();

    // ...Return, pressed as soon as Play is drawn, starts the game, start after start.
    QStringList missed;
    for (int start = 1; start <= starts; ++start) {
        QFile::remove(game->file("ran.txt"));
        LauncherProcess launcher(game->root());
        launcher.start();
        const QString window = desktop::wait_for_window(WINDOW_TITLE, 40000);
        QVERIFY2(!window.isEmpty(), "the launcher window did not appear");
        QVERIFY(desktop::wait_for_play_button(window));
        if (click_first)
            desktop::click(desktop::window_geometry(window).topLeft() +
                           window_probes::OPEN_LANDSCAPE);
        run("xdotool", {"key", "Return"});
        if (!QTest::qWaitFor([&] { return game->exists("ran.txt"); }, 5000))
            missed << QString::number(start);
        launcher.process().terminate();
        launcher.wait_for_exit(10000);
    }
    QVERIFY2(missed.isEmpty(), qPrintable("Return did nothing at start " + missed.join(", ")));
}

void LauncherProcessTest::game_end_brings_back_a_minimized_launcher()
{
    // Given a desktop with a window manager, and an installed game that ends at once...
    desktop::OwnDisplay::Options options;
    options.window_manager = true;
    const desktop::OwnDisplay display(options);
    QVERIFY(display.ready());
    install_game_that_notes_its_runs();
    LauncherProcess launcher(game->root());
    launcher.start();
    const QString window = desktop::wait_for_window(WINDOW_TITLE);
    QVERIFY2(!window.isEmpty(), "the launcher window did not appear");
    const auto state = [&window] { return run("xprop", {"-id", window, "WM_STATE"}); };
    QTRY_VERIFY_WITH_TIMEOUT(state().contains("Normal"), 10000);
    QVERIFY(desktop::wait_for_play_button(window));

    // ...when the player minimizes the launcher, brings it back from the taskbar, and plays...
    QTest::qWait(500);
    QPoint origin = desktop::window_geometry(window).topLeft();
    desktop::click(origin + centre_of(form_geometry::MINIMIZE));
    QTRY_VERIFY_WITH_TIMEOUT(state().contains("Iconic"), 10000);
    run("xdotool", {"windowactivate", "--sync", window});
    QTRY_VERIFY_WITH_TIMEOUT(state().contains("Normal"), 10000);
    QTest::qWait(500);
    origin = desktop::window_geometry(window).topLeft();
    desktop::click(origin + centre_of(form_geometry::PLAY));
    QTRY_VERIFY_WITH_TIMEOUT(game->exists("ran.txt"), 20000);

    // ...the launcher is back when the game has ended, shown normally, not minimized.
    QTest::qWait(1500);
    QTRY_VERIFY_WITH_TIMEOUT(state().contains("Normal"), 10000);
    QVERIFY2(!run("xprop", {"-id", window, "_NET_WM_STATE"}).contains("HIDDEN"),
             qPrintable(run("xprop", {"-id", window, "_NET_WM_STATE"})));
    QVERIFY(desktop::visible_windows(WINDOW_TITLE).contains(window));
}

void LauncherProcessTest::closing_during_a_download_keeps_the_installed_file()
{
    // Given an installed a.dat of 30 bytes, and a newer one whose archive stalls half-way...
    const QByteArray installed = "thirty bytes of the old a.dat\n";
    QCOMPARE(installed.size(), 30);
    game->write("a.dat", installed);
    const QByteArray newer = bz2_fixtures::noise(256 * 1024, 6);
    server->serve(content_path("manifest.json"),
                  manifest_for_launcher(LAUNCHER_VERSION, {listed_file("a.dat", newer, ".")}));
    TestServer::Route archive;
    archive.body = bz2_fixtures::compress(newer);
    archive.behaviour = TestServer::Behaviour::StallAfterHeaders;
    archive.partial_bytes = archive.body.size() / 2;
    server->serve(content_path("a.dat.bz2"), archive);

    LauncherProcess launcher(game->root());
    launcher.start();
    const QString window = desktop::wait_for_window(WINDOW_TITLE);
    QVERIFY2(!window.isEmpty(), "the launcher window did not appear");
    const QPoint origin = desktop::window_geometry(window).topLeft();

    // ...when the player presses Play and, once part of the archive is in, Close...
    QVERIFY(desktop::wait_for_play_button(window));
    desktop::click(origin + centre_of(form_geometry::PLAY));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(game->file("a.dat.bz2")).size() > 0, 20000);
    desktop::click(origin + centre_of(form_geometry::CLOSE));

    // ...the launcher ends normally, and a.dat is still the installed one.
    QCOMPARE(launcher.wait_for_exit(), 0);
    QCOMPARE(game->read("a.dat"), installed);
    QVERIFY(!game->exists("a.dat.bz2"));
}

QTEST_MAIN(LauncherProcessTest)
#include "tst_launcher_process.moc"
