// The launcher window as a controller: versions, fonts, status line and the Play sequence,
// on the offscreen platform against the loopback content server.

#include "bz2_fixtures.h"
#include "core/constants.h"
#include "core/version.h"
#include "file_size_limit.h"
#include "lock_holder.h"
#include "loopback_settings.h"
#include "message_box_watcher.h"
#include "release_manifest.h"
#include "test_tls.h"
#include "updater/update_lock.h"
#include "updater/updater.h"
#include "updater_fixture.h"
#include "window/launcher_window.h"
#include "window/status_line.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QGraphicsEffect>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QTextLayout>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

// What the updater tells the window on its status line: how far a file has come, or an error.
enum class Report { Progress, Error };
Q_DECLARE_METATYPE(Report)

namespace {

// The window's widgets, found by their object names.
struct Widgets {
    explicit Widgets(QWidget &window)
        : label_launcher_version(find<QLabel>(window, "label_launcher_version")),
          label_game_version(find<QLabel>(window, "label_game_version")),
          label_status(find<QLabel>(window, "label_status")),
          frame_update(find<QWidget>(window, "frame_update")),
          progress_bar_update(find<QProgressBar>(window, "progress_bar_update")),
          push_button_play(find<QPushButton>(window, "push_button_play")),
          push_button_website(find<QPushButton>(window, "push_button_website")),
          push_button_settings(find<QPushButton>(window, "push_button_settings")),
          push_button_discord(find<QPushButton>(window, "push_button_discord"))
    {
    }

    template <typename Widget> static Widget *find(QWidget &window, const char *name)
    {
        auto *widget = window.findChild<Widget *>(QLatin1String(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }

    QLabel *label_launcher_version;
    QLabel *label_game_version;
    QLabel *label_status;
    QWidget *frame_update;
    QProgressBar *progress_bar_update;
    QPushButton *push_button_play;
    QPushButton *push_button_website;
    QPushButton *push_button_settings;
    QPushButton *push_button_discord;
};

// A stand-in game: records its working directory and arguments, then exits.
const QByteArray GAME_SCRIPT = "#!/bin/sh\npwd > ran.txt\necho \"$#\" >> ran.txt\n";

// Where `label`'s text leaves ink in `window`: the bounding box, in window coordinates, of the
// pixels that differ from the same window with the label empty. Whatever the label's edges or
// the window's edge cut off is missing from it.
QRect ink_of(QWidget &window, QLabel &label)
{
    // The glyphs alone: a drop shadow is drawn by an effect that may reach past the label.
    QGraphicsEffect *effect = label.graphicsEffect();
    if (effect)
        effect->setEnabled(false);
    const QString text = label.text();
    const QImage with = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    label.setText(QString());
    const QImage without = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    label.setText(text);
    if (effect)
        effect->setEnabled(true);
    QRect ink;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// How many pixel rows `label`'s text inks when nothing cuts it: drawn on a roomy canvas of the
// label's DPI, which the screen may set apart from 96.
int free_ink_height(const QLabel &label)
{
    const QString text = label.text();
    const int dots_per_meter = qRound(label.logicalDpiY() / 0.0254);
    QImage probe(1, 1, QImage::Format_RGB32);
    probe.setDotsPerMeterX(dots_per_meter);
    probe.setDotsPerMeterY(dots_per_meter);
    const QFontMetrics metrics(label.font(), &probe);
    QImage canvas(metrics.horizontalAdvance(text) + 40, metrics.height() * 3, QImage::Format_RGB32);
    canvas.setDotsPerMeterX(dots_per_meter);
    canvas.setDotsPerMeterY(dots_per_meter);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setFont(label.font());
    painter.setPen(Qt::black);
    painter.drawText(20, metrics.height() * 2, text);
    painter.end();
    int top = canvas.height(), bottom = -1;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (canvas.pixel(x, y) != qRgb(255, 255, 255)) {
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
    return bottom - top + 1;
}

// The glyphs of `label`'s text must all be drawn: its ink in the window, where the label's
// and the window's edges cut, is as tall as the same text drawn where nothing cuts it, and no
// taller (one line).
void expect_drawn_whole(QWidget &window, QLabel &label)
{
    const QRect ink = ink_of(window, label);
    const int glyphs = free_ink_height(label);
    const QString seen = QString("%1: ink %2,%3 %4x%5, glyphs %6 high, label %7,%8 %9x%10")
                             .arg(label.text())
                             .arg(ink.x())
                             .arg(ink.y())
                             .arg(ink.width())
                             .arg(ink.height())
                             .arg(glyphs)
                             .arg(label.x())
                             .arg(label.y())
                             .arg(label.width())
                             .arg(label.height());
    QVERIFY2(!ink.isEmpty(), qPrintable(seen));
    // A baseline between two pixel rows spreads the ink over one more row above and below.
    QVERIFY2(ink.height() >= glyphs - 1, qPrintable("cut: " + seen));
    QVERIFY2(ink.height() <= glyphs + 2, qPrintable("more than one line: " + seen));
    QVERIFY2(ink.width() >= label.fontMetrics().horizontalAdvance(label.text()) * 9 / 10,
             qPrintable("cut at a side: " + seen));
}

// Every character of `label`'s text is drawn with a glyph of some font: the launcher's own
// font has Latin letters only, and the system's fonts stand in for the rest. A missing glyph is
// glyph 0, drawn as a box.
void expect_no_boxes(const QLabel &label)
{
    QTextLayout layout(label.text(), label.font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun &run : layout.glyphRuns())
        QVERIFY2(!run.glyphIndexes().contains(0),
                 qPrintable(QString("boxes in \"%1\" (font %2)")
                                .arg(label.text(), run.rawFont().familyName())));
}

// Whether `button`'s picture shows the keyboard focus: it differs from the same button drawn as
// if the focus had come from the mouse.
bool focus_ring_shown(QPushButton &button)
{
    QWidget *window = button.window();
    const bool keyboard = window->testAttribute(Qt::WA_KeyboardFocusChange);
    const QImage as_shown = button.grab().toImage();
    window->setAttribute(Qt::WA_KeyboardFocusChange, false);
    const QImage without = button.grab().toImage();
    window->setAttribute(Qt::WA_KeyboardFocusChange, keyboard);
    return button.hasFocus() && as_shown != without;
}

// Whether `label` has room for its text in its font, as Qt lays the label out: wrapped at its
// width no taller than it is, and no word wider than it is.
bool has_room(const QLabel &label)
{
    return label.minimumSizeHint().width() <= label.width() &&
           label.heightForWidth(label.width()) <= label.height();
}

// What the updater reports reaches the window as it does in an update: through the window's
// slots. A progress report with `text` as its status, or an error, as a 904.
void report(LauncherWindow &window, Report kind, const QString &text)
{
    const bool delivered =
        kind == Report::Progress
            ? QMetaObject::invokeMethod(&window, "download_progress", Qt::DirectConnection,
                                        Q_ARG(qint64, 1), Q_ARG(qint64, 2), Q_ARG(QString, text))
            : QMetaObject::invokeMethod(&window, "download_error", Qt::DirectConnection,
                                        Q_ARG(int, 904), Q_ARG(QString, text));
    QVERIFY(delivered);
}

// The line as the window shows it for `report` with `text`, before any shortening.
QString reported_line(Report kind, const QString &text)
{
    return kind == Report::Progress ? text : "904: " + text;
}

} // namespace

// What the content server does when the window checks at start-up.
enum class StartServer { Answers, Down, Silent, Missing };
Q_DECLARE_METATYPE(StartServer)

class LauncherWindowTest : public QObject, private UpdaterFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void version_labels_data();
    void version_labels();
    void version_text_is_drawn_whole_data();
    void version_text_is_drawn_whole();
    void starts_idle_with_the_window_fonts();
    void font_scale_data();
    void font_scale();
    void status_line_fits_its_box_data();
    void status_line_fits_its_box();
    void status_line_starts_each_text_at_full_size();

    void play_with_nothing_to_update_starts_the_game();
    void play_installs_then_starts_the_game();
    void play_fetches_as_many_archives_at_once_as_deployed_data();
    void play_fetches_as_many_archives_at_once_as_deployed();
    void failed_update_shows_the_error_and_allows_a_retry();
    void failed_update_explains_what_to_do_data();
    void failed_update_explains_what_to_do();
    void progress_names_each_file_as_its_download_starts();
    void play_that_cannot_start_the_game_says_why_data();
    void play_that_cannot_start_the_game_says_why();
    void start_shows_the_window_checking_before_the_server_answers_data();
    void start_shows_the_window_checking_before_the_server_answers();
    void play_after_no_server_starts_the_installed_game_at_once_data();
    void play_after_no_server_starts_the_installed_game_at_once();
    void keyboard_starts_on_play_and_follows_the_picture_data();
    void keyboard_starts_on_play_and_follows_the_picture();
    void news_and_progress_tell_screen_readers_what_they_show();
    void version_text_keeps_clear_of_the_plaque_rim();
    void progress_bar_data();
    void progress_bar();
    void web_buttons_open_their_pages();
    void image_buttons_tell_screen_readers_what_they_are();
    void keyboard_focus_follows_the_button_shape_data();
    void keyboard_focus_follows_the_button_shape();

    void record_url(const QUrl &url) { opened_urls.append(url); }

private:
    // A window whose check at start-up has ended: Play can be pressed.
    std::unique_ptr<LauncherWindow> make_window(int downloads_in_flight = 1);
    // What the server does for the window's check at start-up.
    void serve_start(StartServer start_server);

    QString base_url; // still the server's once a test has stopped it: nothing answers there
    QList<QUrl> opened_urls;
};

void LauncherWindowTest::initTestCase()
{
    test_tls::trust_test_ca();
    QVERIFY(QFontDatabase::addApplicationFont(":/ttf/assets/Impress.ttf") >= 0);
    QDesktopServices::setUrlHandler("https", this, "record_url");
}

void LauncherWindowTest::init()
{
    set_up_fixture(WithUpdater::No, GameFolder::NotMade);
    base_url = server->base_url();
    opened_urls.clear();
}

void LauncherWindowTest::cleanup()
{
    tear_down_fixture();
}

std::unique_ptr<LauncherWindow> LauncherWindowTest::make_window(int downloads_in_flight)
{
    DeploymentSettings settings = loopback_settings(base_url);
    settings.downloads_in_flight = downloads_in_flight;
    auto window = std::make_unique<LauncherWindow>(settings);
    QSignalSpy ready(window.get(), SIGNAL(ready()));
    if (!ready.wait(30000))
        qWarning("the window's check at start-up did not end");
    return window;
}

void LauncherWindowTest::version_labels_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("launcher_text");
    QTest::addColumn<QString>("game_text");

    QTest::newRow("current launcher")
        << 200 << manifest_text({}) << "Launcher: v" + LAUNCHER_VERSION << "Game: v1.4";
    QTest::newRow("no launcher version")
        << 200 << QByteArray(R"({"game-version":"1.4","files":{}})") << "Launcher: Unknown"
        << "Game: v1.4";
    QTest::newRow("game version a number")
        << 200
        << QByteArray(R"({"game-version":7,"launcher-version":")" WT_LAUNCHER_VERSION R"("})")
        << "Launcher: v" + LAUNCHER_VERSION << "Game: Unknown";
    QTest::newRow("manifest missing")
        << 404 << QByteArray("<html>404</html>") << "Launcher: Unknown"
        << "Game: Unknown";
}

void LauncherWindowTest::version_labels()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    server->serve(content_path("manifest.json"), body, status);

    auto window = make_window();

    const Widgets ui(*window);
    QTEST(ui.label_launcher_version->text(), "launcher_text");
    QTEST(ui.label_game_version->text(), "game_text");
    QCOMPARE(server->request_count(content_path("manifest.json")), 1);
}

void LauncherWindowTest::version_text_is_drawn_whole_data()
{
    QTest::addColumn<QString>("game_version");
    QTest::addColumn<bool>("shortened");
    QTest::addColumn<bool>("smaller");

    QTest::newRow("plain") << "1.4" << false << false;
    // A few pixels too wide, as "Launcher: Unknown" is with Windows' font rendering: drawn a
    // little smaller rather than cut.
    QTest::newRow("a little too long") << "1.0.0-beta.1" << false << true;
    QTest::newRow("accented capitals") << QString::fromUtf8("1.0-Été-Ö") << false << false;
    QTest::newRow("more accented capitals") << QString::fromUtf8("ÅŽ-Ѐ-Ģ") << false << false;
    QTest::newRow("Cyrillic") << QString::fromUtf8("1.0-Ёлка-Й") << false << false;
    QTest::newRow("Greek") << QString::fromUtf8("1.0-Ωμέγα") << false << false;
    QTest::newRow("long") << "1.0.0-beta.12+build.5567" << true << true;
    QTest::newRow("long Cyrillic")
        << QString::fromUtf8("версия-1.0.0-бета-12-сборка") << true << true;
    QTest::newRow("Arabic") << QString::fromUtf8("إصدار-١") << false << false;
    QTest::newRow("Chinese") << QString::fromUtf8("1.0-测试版") << false << false;
    QTest::newRow("Japanese") << QString::fromUtf8("1.0-ベータ版") << true << true;
    QTest::newRow("long Arabic") << QString::fromUtf8("الإصدار-التجريبي-الثاني-عشر-للبناء") << true
                                 << true;
}

void LauncherWindowTest::version_text_is_drawn_whole()
{
    QFETCH(QString, game_version);
    QFETCH(bool, shortened);
    QFETCH(bool, smaller);
    server->serve(content_path("manifest.json"), manifest_text({}, game_version));
    auto window = make_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const Widgets ui(*window);

    const QString full = GAME_VERSION_FORMAT.arg("v" + game_version);
    QLabel &game_label = *ui.label_game_version;
    // Marks that set a right-to-left version apart from the line around it draw nothing.
    QString text = game_label.text();
    text.remove(QRegularExpression(QString::fromUtf8("[\u200d\u2066-\u2069]")));
    if (shortened) {
        QVERIFY2(text.endsWith(QChar(0x2026)), qPrintable(text));
        QVERIFY(full.startsWith(text.chopped(1)));
        QCOMPARE(game_label.toolTip(), full);
    } else {
        QCOMPARE(text, full);
    }
    if (game_version.isRightToLeft()) {
        // The version reads from the right: its first letter stands right of the ellipsis, where
        // what is cut away would have followed.
        const QString shown = game_label.text();
        QTextLayout layout(shown, game_label.font());
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        const int first = shown.indexOf(game_version.at(0));
        const int ellipsis = shown.indexOf(QChar(0x2026));
        QVERIFY(first > 0);
        if (ellipsis > 0)
            QVERIFY2(line.cursorToX(ellipsis) < line.cursorToX(first),
                     qPrintable(QString("ellipsis at %1, first letter at %2")
                                    .arg(line.cursorToX(ellipsis))
                                    .arg(line.cursorToX(first))));
    }
    // Against the launcher's version, which fits at the full size; never below 85% of it.
    const qreal full_size = ui.label_launcher_version->font().pointSizeF();
    const qreal size = game_label.font().pointSizeF();
    QCOMPARE(size < full_size, smaller);
    QVERIFY2(size >= 0.85 * full_size, qPrintable(QString::number(size / full_size)));
    expect_drawn_whole(*window, game_label);
    expect_drawn_whole(*window, *ui.label_launcher_version);
    expect_no_boxes(game_label);
}

void LauncherWindowTest::starts_idle_with_the_window_fonts()
{
    server->serve(content_path("manifest.json"), manifest_text({}));
    auto window = make_window();
    const Widgets ui(*window);

    QVERIFY(!ui.push_button_play->isHidden());
    QVERIFY(ui.push_button_play->isEnabled());
    QVERIFY(ui.frame_update->isHidden());
    QVERIFY(ui.progress_bar_update->isHidden());
    QVERIFY(ui.label_status->isHidden());
    QVERIFY(!ui.push_button_settings->isEnabled());
    QCOMPARE(window->minimumHeight(), 539);
    QCOMPARE(window->maximumHeight(), 539);

    const qreal scale = font_scale_for_primary_screen();
    for (QLabel *label : {ui.label_game_version, ui.label_launcher_version})
        QCOMPARE(label->font().pointSizeF(), scale * 10.0);
    QCOMPARE(ui.label_status->font().pointSizeF(), scale * 22.0);
    QCOMPARE(ui.label_status->font().family(), QString("Impress BT"));
    QCOMPARE(QFontInfo(ui.label_status->font()).family(), QString("Impress BT"));
    QVERIFY(ui.label_status->graphicsEffect() != nullptr);
}

void LauncherWindowTest::font_scale_data()
{
    QTest::addColumn<qreal>("dpi");
    QTest::addColumn<bool>("usable");

    QTest::newRow("96") << 96.0 << true;
    QTest::newRow("120") << 120.0 << true;
    QTest::newRow("144") << 144.0 << true;
    QTest::newRow("192") << 192.0 << true;
    QTest::newRow("72") << 72.0 << true;
    QTest::newRow("0 means unscaled") << 0.0 << false;
    QTest::newRow("negative means unscaled") << -96.0 << false;
    QTest::newRow("nan means unscaled") << std::numeric_limits<qreal>::quiet_NaN() << false;
}

void LauncherWindowTest::font_scale()
{
    QFETCH(qreal, dpi);
    QFETCH(bool, usable);
    QFont font("Impress BT");

    for (const int points : {10, 22}) {
        font.setPointSize(points);
        const QFont scaled = scaled_font(font, font_scale_for_dpi(dpi));
        if (!usable) {
            QCOMPARE(scaled.pointSizeF(), qreal(points));
            continue;
        }
        // Drawn at `dpi`, the text is as many pixels high as at 96 DPI: the same size next to
        // the artwork, which Qt scales with the screen. Whole points lost up to a tenth.
        const qreal pixels = scaled.pointSizeF() * dpi / 72;
        QVERIFY2(
            qAbs(pixels - points * 96.0 / 72) < 0.01,
            qPrintable(QString("%1 points at %2 DPI: %3 px").arg(points).arg(dpi).arg(pixels)));
    }
}

void LauncherWindowTest::status_line_fits_its_box_data()
{
    QTest::addColumn<Report>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shortened");

    QTest::newRow("progress") << Report::Progress << "Updating file 1 of 3 - 1/2kB" << false;
    QTest::newRow("error naming a file")
        << Report::Error << "Couldn't extract archive: town.dat.bz2" << false;
    QTest::newRow("error naming a long file")
        << Report::Error
        << "Couldn't extract archive: a-rather-long-folder-name-with-a-long-file-name.dat.bz2"
        << true;
    QTest::newRow("error naming a long Cyrillic file")
        << Report::Error
        << QString::fromUtf8(
               "Couldn't extract archive: ночная-гавань-с-фонарями-и-лодками-текстуры.pak.bz2")
        << true;
    // 83 characters: a middle-elided name offers a break after its "…", which a wrapping line
    // took, drawing two clipped lines.
    QTest::newRow("83-character name with hyphens")
        << Report::Error
        << "Couldn't extract archive: "
           "quillmoor-harbour-district-at-dusk-lanterns-boats-textures-high-final.dat.bz2"
        << true;
    QTest::newRow("long name with spaces")
        << Report::Error
        << "Couldn't extract archive: the harbour district at dusk with lanterns and boats "
           "final.dat.bz2"
        << true;
    QTest::newRow("long name with dots")
        << Report::Error
        << "Couldn't extract archive: "
           "quillmoor.harbour.district.at.dusk.lanterns.boats.textures.high.final.dat.bz2"
        << true;
    QTest::newRow("error naming a Chinese file")
        << Report::Error << QString::fromUtf8("Couldn't extract archive: 港口夜景纹理.pak.bz2")
        << false;
    QTest::newRow("one unbreakable word") << Report::Progress << QString(400, QChar('W')) << true;
    QTest::newRow("sentence")
        << Report::Progress
        << "The game could not be started: it is not installed yet, and the game's server "
           "could not be reached."
        << true;
}

void LauncherWindowTest::status_line_fits_its_box()
{
    QFETCH(Report, kind);
    QFETCH(QString, text);
    QFETCH(bool, shortened);
    const QString reported = reported_line(kind, text);
    // Given the window as Play leaves it while the updater reports (built, it is checking; no
    // event loop has run its own check yet)...
    server->serve(content_path("manifest.json"), manifest_text({}));
    LauncherWindow window(loopback_settings(base_url));
    window.show();
    const Widgets ui(window);
    QLabel &status = *ui.label_status;
    QVERIFY(status.isVisible());

    // ...a report is shown on the status line...
    report(window, kind, text);
    const qreal scale = font_scale_for_primary_screen();
    const int points = qRound(status.font().pointSizeF() / scale);
    const QString seen =
        QString("\"%1\" at %2 points").arg(status.text()).arg(status.font().pointSizeF());

    // ...whole and on one line, in the largest whole size from 22 points down to 12 that has
    // room for it (sizes at 96 DPI: the line keeps its size beside the artwork on any screen)...
    QCOMPARE(status.font().family(), QString("Impress BT"));
    QVERIFY2(qAbs(status.font().pointSizeF() - points * scale) < 1e-3, qPrintable(seen));
    QVERIFY2(points >= STATUS_FLOOR_POINT_SIZE && points <= STATUS_POINT_SIZE, qPrintable(seen));
    QVERIFY2(has_room(status), qPrintable("no room: " + seen));
    expect_drawn_whole(window, status);
    expect_no_boxes(status);
    if (points < STATUS_POINT_SIZE) {
        const QFont shown = status.font();
        QFont larger = shown;
        larger.setPointSizeF((points + 1) * scale);
        status.setFont(larger);
        const bool room_when_larger = has_room(status);
        status.setFont(shown);
        QVERIFY2(!room_when_larger, qPrintable("room at one point more: " + seen));
    }

    // ...and only a text that has no room even at 12 points is shortened, in the middle of the
    // file name the message ends with, readable whole under the pointer.
    QCOMPARE(status.text() != reported, shortened);
    if (!shortened) {
        QCOMPARE(status.toolTip(), QString());
        return;
    }
    QCOMPARE(points, STATUS_FLOOR_POINT_SIZE);
    QCOMPARE(status.toolTip(), reported);
    const QString shown = status.text();
    if (reported.endsWith('.')) {
        // A sentence keeps its first words whole and loses the rest.
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        const QString kept = shown.chopped(1);
        QVERIFY2(reported.startsWith(kept), qPrintable(shown));
        QVERIFY2(QString(" ,:;").contains(reported.at(kept.size())), qPrintable(shown));
        return;
    }
    const int gap = shown.indexOf(QChar(0x2026));
    QVERIFY2(gap > 0, qPrintable(shown));
    QVERIFY(reported.startsWith(shown.left(gap)));
    QVERIFY(reported.endsWith(shown.mid(gap + 1)));
    if (reported.contains(": "))
        QVERIFY2(shown.startsWith(reported.left(reported.lastIndexOf(": ") + 2)),
                 qPrintable(shown));
}

void LauncherWindowTest::status_line_starts_each_text_at_full_size()
{
    const qreal full = qreal(font_scale_for_primary_screen()) * STATUS_POINT_SIZE;
    const QString long_error = "Couldn't extract archive: " + QString(60, QChar('x')) + ".bz2";
    // Given an installed game and a manifest that takes a while to arrive, so that the check
    // stays on screen for a moment...
    game->write("wobbleton.exe", GAME_SCRIPT);
    TestServer::Route slow;
    slow.body = manifest_text({listed_file("wobbleton.exe", GAME_SCRIPT, ".")});
    slow.behaviour = TestServer::Behaviour::Trickle;
    slow.chunk_bytes = slow.body.size() / 2 + 1;
    slow.interval_ms = 300;
    server->serve(content_path("manifest.json"), slow);
    LauncherWindow window(loopback_settings(base_url));
    window.show();
    const Widgets ui(window);
    QLabel &status = *ui.label_status;

    // ...a short text after a long one is shown as large as it was before the long one, not
    // fitted down from the long one's size...
    QCOMPARE(status.font().pointSizeF(), full);
    const QString short_text = "Updating file 1 of 1 - 0B";
    report(window, Report::Progress, short_text);
    const qreal short_size = status.font().pointSizeF();
    report(window, Report::Error, long_error);
    QVERIFY(status.font().pointSizeF() < short_size);
    report(window, Report::Progress, short_text);
    QCOMPARE(status.font().pointSizeF(), short_size);

    // ...and the next Play checks at the full size, whatever the line showed last.
    report(window, Report::Error, long_error);
    QSignalSpy ready(&window, SIGNAL(ready()));
    QVERIFY(ready.wait(30000));
    QVERIFY(status.font().pointSizeF() < full);
    QList<qreal> checking_sizes;
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&] {
        if (status.isVisible() && status.text() == CHECKING_FOR_UPDATES_TEXT)
            checking_sizes << status.font().pointSizeF();
    });
    look.start(10);
    ui.push_button_play->click();
    look.stop();
    QVERIFY(game->exists("ran.txt"));
    QVERIFY(!checking_sizes.isEmpty());
    for (const qreal size : checking_sizes)
        QCOMPARE(size, full);
}

void LauncherWindowTest::play_with_nothing_to_update_starts_the_game()
{
    // Given a game directory that already matches the manifest, with a game lacking its
    // execute bit (archives carry no permissions)...
    game->write("wobbleton.exe", GAME_SCRIPT);
    server->serve(content_path("manifest.json"),
                  manifest_text({listed_file("wobbleton.exe", GAME_SCRIPT, ".")}));
    auto window = make_window();
    window->show();
    server->clear_requests();

    // ...Play checks again, downloads nothing and runs the game from the game directory...
    Widgets(*window).push_button_play->click();

    QCOMPARE(game->read("ran.txt"), (game->path() + "\n0\n").toUtf8());
    QCOMPARE(server->requests().size(), 1);
    QCOMPARE(server->requests()[0].path, content_path("manifest.json"));
    // ...and the window is back, idle.
    const Widgets ui(*window);
    QVERIFY(window->isVisible());
    QVERIFY(ui.push_button_play->isVisible() && ui.push_button_play->isEnabled());
    QVERIFY(!ui.frame_update->isVisible() && !ui.label_status->isVisible());
    QCOMPARE(ui.progress_bar_update->maximum(), 100);
}

void LauncherWindowTest::play_installs_then_starts_the_game()
{
    const QByteArray data = bz2_fixtures::noise(300000);
    server->serve(content_path("manifest.json"),
                  manifest_text({listed_file("wobbleton.exe", GAME_SCRIPT, "."),
                                 listed_file("data/town.dat", data, "data")}));
    server->serve(content_path("wobbleton.exe.bz2"), bz2_fixtures::compress(GAME_SCRIPT));
    server->serve(content_path("data/town.dat.bz2"), bz2_fixtures::compress(data));
    auto window = make_window();
    window->show();

    Widgets(*window).push_button_play->click();

    QCOMPARE(game->read("data/town.dat"), data);
    QCOMPARE(game->read("ran.txt"), (game->path() + "\n0\n").toUtf8());
    QVERIFY(!game->exists("data/town.dat.bz2"));
    QVERIFY(window->isVisible());
}

void LauncherWindowTest::play_fetches_as_many_archives_at_once_as_deployed_data()
{
    QTest::addColumn<int>("in_flight");
    QTest::addColumn<int>("least_connections");
    QTest::addColumn<int>("most_connections");

    // Counted with the manifest's own connection. One at a time, a connection per archive.
    QTest::newRow("one at a time, the default") << 1 << 7 << 7;
    QTest::newRow("three in flight") << 3 << 2 << 4;
}

void LauncherWindowTest::play_fetches_as_many_archives_at_once_as_deployed()
{
    QFETCH(int, in_flight);
    QFETCH(int, least_connections);
    QFETCH(int, most_connections);
    // Given a launcher deployed with a number of downloads in flight, and six files to fetch
    // from a server that keeps its connections open...
    QVector<ManifestEntry> listed{listed_file("wobbleton.exe", GAME_SCRIPT, ".")};
    server->serve(content_path("wobbleton.exe.bz2"), bz2_fixtures::compress(GAME_SCRIPT));
    for (int i = 1; i < 6; ++i) {
        const QByteArray content = "file " + QByteArray::number(i);
        listed.append(listed_file(QString("data/%1.dat").arg(i), content, "data"));
        server->serve(content_path("data/" + QByteArray::number(i) + ".dat.bz2"),
                      bz2_fixtures::compress(content));
    }
    server->serve(content_path("manifest.json"), manifest_text(listed));
    server->set_keep_alive(true);
    auto window = make_window(in_flight);
    window->show();
    const int before = server->connection_count();

    // ...Play installs them all and starts the game, over as many connections as it keeps busy.
    Widgets(*window).push_button_play->click();

    QCOMPARE(game->read("data/5.dat"), QByteArray("file 5"));
    QCOMPARE(game->read("ran.txt"), (game->path() + "\n0\n").toUtf8());
    const int used = server->connection_count() - before;
    QVERIFY2(used >= least_connections && used <= most_connections,
             qPrintable(QString("%1 connections").arg(used)));
}

void LauncherWindowTest::failed_update_shows_the_error_and_allows_a_retry()
{
    server->serve(content_path("manifest.json"),
                  manifest_text({listed_file("a.dat", "a", "."), listed_file("b.dat", "b", ".")}));
    server->serve(content_path("a.dat.bz2"), bz2_fixtures::compress("a"));
    server->serve(content_path("b.dat.bz2"), bz2_fixtures::not_bzip2());
    auto window = make_window();
    window->show();
    const Widgets ui(*window);

    // The player gets the error in a box over the window and reads it as long as they like.
    // Polled from a timer: waiting inside a callback would stall the update's own event loops.
    QString shown;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&shown] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    closer.start(50);
    ui.push_button_play->click();

    closer.stop();
    QCOMPARE(shown, QString("904: Couldn't extract archive: b.dat.bz2"));
    QCOMPARE(game->read("a.dat"), QByteArray("a"));
    QVERIFY(ui.push_button_play->isVisible() && ui.push_button_play->isEnabled());
    QVERIFY(!ui.label_status->isVisible());

    // Once the archive is fixed, the next press finishes the update and starts the game.
    server->serve(content_path("b.dat.bz2"), bz2_fixtures::compress("b"));
    game->write("wobbleton.exe", GAME_SCRIPT);
    ui.push_button_play->click();
    QCOMPARE(game->read("b.dat"), QByteArray("b"));
    QVERIFY(game->exists("ran.txt"));
    QVERIFY(window->isVisible());
}

void LauncherWindowTest::failed_update_explains_what_to_do_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("archive_blocked"); // a folder where the archive must go: 902
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("advice");
    QTest::addColumn<bool>("disk_full"); // every write past 16 kB fails, as on a full disk

    const QString long_name =
        "the-harbour-district-of-wobbleton-at-dusk-with-lanterns-and-fishing-boats-textures.pak";
    QTest::newRow("904, short name")
        << "b.dat" << false << "904: Couldn't extract archive: b.dat.bz2"
        << "tell the studio" << false;
    QTest::newRow("904, a 90-character name")
        << "data/" + long_name << false << "904: Couldn't extract archive: " + long_name + ".bz2"
        << "tell the studio" << false;
    QTest::newRow("904, long Cyrillic name")
        << QString::fromUtf8("данные/ночная-гавань-с-фонарями-и-лодками-текстуры.pak") << false
        << QString::fromUtf8(
               "904: Couldn't extract archive: ночная-гавань-с-фонарями-и-лодками-текстуры.pak.bz2")
        << "tell the studio" << false;
    QTest::newRow("904, Greek name")
        << QString::fromUtf8("λιμάνι.dat") << false
        << QString::fromUtf8("904: Couldn't extract archive: λιμάνι.dat.bz2") << "tell the studio"
        << false;
    QTest::newRow("902, archive cannot be written")
        << "c.dat" << true << "902: Couldn't open file for write: c.dat.bz2"
        << "free some disk space" << false;
    // A full disk is not the studio's fault, whatever the code.
    QTest::newRow("904, disk full while the archive arrives")
        << "d.dat" << false << "904: Couldn't extract archive: d.dat.bz2"
        << "The disk is full" << true;
}

void LauncherWindowTest::failed_update_explains_what_to_do()
{
    QFETCH(QString, key);
    QFETCH(bool, archive_blocked);
    QFETCH(QString, error);
    QFETCH(QString, advice);
    QFETCH(bool, disk_full);
    // Given a file whose archive is broken on the server, or cannot be written at home...
    const QString folder = QFileInfo(key).path();
    server->serve(content_path("manifest.json"), manifest_text({listed_file(key, "x", folder)}));
    server->serve(content_path(QUrl(key + ".bz2").toEncoded()),
                  disk_full ? bz2_fixtures::noise(256 * 1024) : bz2_fixtures::not_bzip2());
    std::unique_ptr<FileSizeLimit> full_disk;
    if (disk_full) {
        full_disk = std::make_unique<FileSizeLimit>(16 * 1024);
        QVERIFY(full_disk->applied);
    }
    if (archive_blocked)
        QVERIFY(QDir().mkpath(game->file(key + ".bz2")));
    auto window = make_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const Widgets ui(*window);

    // ...when Play fails, the player sees, while the box is up:
    MessageBoxWatcher watcher([&](QMessageBox &box) {
        // the whole error and one sentence on what to do, under the launcher's title and icon;
        QCOMPARE(box.text(), error);
        QVERIFY2(box.informativeText().contains(advice), qPrintable(box.informativeText()));
        QCOMPARE(box.informativeText().count(QLatin1Char('.')), 1);
        QCOMPARE(box.windowTitle(), QString("Wobbleton Launcher"));
        QCOMPARE(box.windowIcon().cacheKey(), window->windowIcon().cacheKey());
        QVERIFY(!box.windowIcon().availableSizes().isEmpty());
        // a status line of one readable line, shortened in the file name's middle if need be;
        QLabel &status = *ui.label_status;
        QVERIFY(status.isVisible());
        QVERIFY2(QFontInfo(status.font()).pixelSize() >= 16,
                 qPrintable(QString::number(QFontInfo(status.font()).pixelSize())));
        if (status.text() != error) {
            QCOMPARE(status.toolTip(), error);
            const QString shown = status.text();
            const int gap = shown.indexOf(QChar(0x2026));
            QVERIFY2(gap > 0, qPrintable(shown));
            QVERIFY(error.startsWith(shown.left(gap)));
            QVERIFY(error.endsWith(shown.mid(gap + 1)));
            QVERIFY2(shown.startsWith(error.left(error.lastIndexOf(": ") + 2)), qPrintable(shown));
            QVERIFY2(shown.endsWith(".bz2"), qPrintable(shown));
        }
        expect_drawn_whole(*window, status);
        // and no full green bar beside it.
        QProgressBar &bar = *ui.progress_bar_update;
        QVERIFY2(bar.maximum() > 0 && bar.value() < bar.maximum() / 2,
                 qPrintable(QString("%1 of %2").arg(bar.value()).arg(bar.maximum())));
    });
    ui.push_button_play->click();

    QCOMPARE(watcher.answered, 1);
    QVERIFY(ui.push_button_play->isVisible() && ui.push_button_play->isEnabled());
}

void LauncherWindowTest::progress_names_each_file_as_its_download_starts()
{
    // Given two files, the second sent slowly and without a length, as some proxies do...
    const QByteArray first = "first", second = bz2_fixtures::noise(200000, 7);
    server->serve(
        content_path("manifest.json"),
        manifest_text({listed_file("a.dat", first, "."), listed_file("b.dat", second, ".")}));
    server->serve(content_path("a.dat.bz2"), bz2_fixtures::compress(first));
    TestServer::Route slow;
    slow.body = bz2_fixtures::compress(second);
    slow.announce_length = false;
    slow.behaviour = TestServer::Behaviour::Trickle;
    slow.chunk_bytes = 64 * 1024;
    slow.interval_ms = 150;
    server->serve(content_path("b.dat.bz2"), slow);
    game->write("wobbleton.exe", GAME_SCRIPT);
    auto window = make_window();
    window->show();
    const Widgets ui(*window);

    // ...what the status line and the bar show while Play runs, as often as the player looks:
    QStringList texts;
    bool busy_bar_while_naming_second = false;
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&] {
        const QString text = ui.label_status->text();
        if (texts.isEmpty() || texts.last() != text)
            texts << text;
        if (text == "Updating file 2 of 2 - 0B")
            busy_bar_while_naming_second |= ui.progress_bar_update->maximum() == 0;
    });
    look.start(5);
    ui.push_button_play->click();
    look.stop();

    QCOMPARE(game->read("b.dat"), second);
    // The second file is named before its first byte, with a busy bar rather than file 1's full
    // one; sizes never show a made-up total or exponent notation.
    QVERIFY2(texts.contains("Updating file 2 of 2 - 0B"), qPrintable(texts.join(" | ")));
    QVERIFY(busy_bar_while_naming_second);
    QVERIFY2(!texts.filter(QRegularExpression("^Updating file 2 of 2 - [0-9.]+kB$")).isEmpty(),
             qPrintable(texts.join(" | ")));
    for (const QString &text : texts)
        QVERIFY2(!text.contains(QRegularExpression("-1|e\\+")), qPrintable(text));
}

enum class GameCase { NotInstalled, NotAProgram, LinkOut, AnotherLauncherUpdating };
Q_DECLARE_METATYPE(GameCase)

void LauncherWindowTest::play_that_cannot_start_the_game_says_why_data()
{
    QTest::addColumn<GameCase>("game_case");
    QTest::addColumn<bool>("server_up"); // serving a manifest that lists nothing
    QTest::addColumn<QString>("text");   // the start of the box's text

    QTest::newRow("fresh install, server down")
        << GameCase::NotInstalled << false
        << "The game could not be started: it is not installed yet, and the game's server could "
           "not be reached.";
    QTest::newRow("not installed, release without the game")
        << GameCase::NotInstalled << true
        << "The game could not be started: wobbleton.exe is missing";
    QTest::newRow("not a program the system runs")
        << GameCase::NotAProgram << true
        << "The game could not be started: wobbleton.exe is not a program this system can run.";
    QTest::newRow("link out of the game folder, server down")
        << GameCase::LinkOut << false
        << "The game could not be started: wobbleton.exe in the game folder is a link";
    QTest::newRow("another launcher updating, nothing queued")
        << GameCase::AnotherLauncherUpdating << false
        << "Another launcher is updating the game right now.";
}

void LauncherWindowTest::play_that_cannot_start_the_game_says_why()
{
    QFETCH(GameCase, game_case);
    QFETCH(bool, server_up);
    QFETCH(QString, text);

    // Given a game folder that cannot give a game to start, or another launcher writing in it...
    QTemporaryDir outside;
    const QString outside_game = outside.filePath("elsewhere.sh");
    std::unique_ptr<LockHolder> other_launcher;
    switch (game_case) {
    case GameCase::NotInstalled:
        break;
    case GameCase::NotAProgram:
        game->write("wobbleton.exe", bz2_fixtures::noise(4096, 3));
        break;
    case GameCase::LinkOut: {
        QFile script(outside_game);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho ran > \"$(dirname \"$0\")/ran.txt\"\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(QDir().mkpath(game->path()));
        QVERIFY(QFile::link(outside_game, game->file("wobbleton.exe")));
        break;
    }
    case GameCase::AnotherLauncherUpdating:
        game->write("wobbleton.exe", GAME_SCRIPT);
        other_launcher = std::make_unique<LockHolder>(game->file(UpdateLock::FILE_NAME));
        QVERIFY(other_launcher->holding());
        break;
    }
    if (server_up)
        server->serve(content_path("manifest.json"), manifest_text({}));
    else
        server.reset();
    auto window = make_window();
    window->show();
    const Widgets ui(*window);

    // ...Play says so in a box, in the launcher's style with one sentence on what to do...
    QStringList texts;
    MessageBoxWatcher watcher([&](QMessageBox &box) {
        texts << box.text();
        QCOMPARE(box.windowTitle(), QString("Wobbleton Launcher"));
        QCOMPARE(box.icon(), QMessageBox::Warning);
        QCOMPARE(box.informativeText().count(QLatin1Char('.')), 1);
        QVERIFY2(!box.text().contains("Press Play") ||
                     !box.informativeText().contains("Press Play"),
                 "Press Play said twice");
        // A file that is no program is not the virus scanner's doing.
        if (game_case == GameCase::NotAProgram)
            QVERIFY2(!box.informativeText().contains("virus"), qPrintable(box.informativeText()));
        // The status line holds a short form, whole, never a sentence cut in a word.
        QVERIFY2(!ui.label_status->text().contains(QChar(0x2026)),
                 qPrintable(ui.label_status->text()));
        QVERIFY(ui.label_status->isVisible());
    });
    ui.push_button_play->click();

    QCOMPARE(watcher.answered, 1);
    QVERIFY2(texts.value(0).startsWith(text), qPrintable(texts.value(0)));
    // A reason follows the colon: the system's own words when it refused the program.
    QVERIFY2(!texts.value(0).endsWith(": "), qPrintable(texts.value(0)));
    // ...runs nothing, changes no mode outside the game folder, and Play is back.
    QVERIFY(!game->exists("ran.txt"));
    QVERIFY(!QFile::exists(outside.filePath("ran.txt")));
    if (game_case == GameCase::LinkOut)
        QVERIFY(!(QFile::permissions(outside_game) & QFileDevice::ExeOwner));
    QVERIFY(window->isVisible());
    QVERIFY(ui.push_button_play->isVisible() && ui.push_button_play->isEnabled());
    QVERIFY(!ui.frame_update->isVisible());
}

void LauncherWindowTest::start_shows_the_window_checking_before_the_server_answers_data()
{
    QTest::addColumn<StartServer>("start_server");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("versions"); // both labels, one after the other
    QTest::addColumn<QString>("notice");   // empty: none

    QTest::newRow("server answers")
        << StartServer::Answers << true << "Launcher: v" + LAUNCHER_VERSION + "|Game: v1.4"
        << QString();
    QTest::newRow("server down, game installed")
        << StartServer::Down << true << "Launcher: Unknown|Game: Unknown"
        << "Server not reached: Play starts the installed game";
    QTest::newRow("server down, nothing installed")
        << StartServer::Down << false << "Launcher: Unknown|Game: Unknown"
        << "Server not reached: the game is not installed yet";
    QTest::newRow("server silent, game installed")
        << StartServer::Silent << true << "Launcher: Unknown|Game: Unknown"
        << "Server not reached: Play starts the installed game";
    QTest::newRow("manifest missing on the server")
        << StartServer::Missing << true << "Launcher: Unknown|Game: Unknown"
        << "No release on the server: Play starts the installed game";
}

void LauncherWindowTest::start_shows_the_window_checking_before_the_server_answers()
{
    QFETCH(StartServer, start_server);
    QFETCH(bool, installed);
    QFETCH(QString, versions);
    QFETCH(QString, notice);
    if (installed)
        game->write("wobbleton.exe", GAME_SCRIPT);
    serve_start(start_server);

    // The window is built without asking the server yet, and shows that it is checking...
    LauncherWindow window(loopback_settings(base_url));
    window.show();
    const Widgets ui(window);
    QLabel &notice_label = *Widgets::find<QLabel>(window, "label_notice");
    QVERIFY(ui.label_status->isVisible());
    QCOMPARE(ui.label_status->text(), CHECKING_FOR_UPDATES_TEXT);
    QVERIFY(!ui.push_button_play->isVisible());
    QVERIFY(!notice_label.isVisible());
    QCOMPARE(ui.label_game_version->text(), QString());

    // ...then, once the server answers or cannot be reached...
    QSignalSpy ready(&window, SIGNAL(ready()));
    QStringList status_texts;
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&] {
        const QString text = ui.label_status->isVisible() ? ui.label_status->text() : QString();
        if (!text.isEmpty() && (status_texts.isEmpty() || status_texts.last() != text))
            status_texts << text;
    });
    look.start(10);
    QVERIFY(ready.wait(40000));
    look.stop();

    // ...the versions are filled in and Play is back at once, with nothing but the check ever on
    // the status line under it...
    QCOMPARE(ui.label_launcher_version->text() + "|" + ui.label_game_version->text(), versions);
    QVERIFY(ui.push_button_play->isVisible() && ui.push_button_play->isEnabled());
    QVERIFY(!ui.label_status->isVisible());
    status_texts.removeAll(CHECKING_FOR_UPDATES_TEXT);
    QCOMPARE(status_texts, QStringList());

    // ...and the notice beside it says why the versions are unknown and what Play will do,
    // whole, on one line, over none of the buttons.
    QCOMPARE(notice_label.isVisible(), !notice.isEmpty());
    if (notice.isEmpty())
        return;
    QCOMPARE(notice_label.text(), notice);
    QVERIFY(notice_label.fontMetrics().horizontalAdvance(notice) <=
            notice_label.contentsRect().width());
    for (QPushButton *button : window.findChildren<QPushButton *>())
        QVERIFY2(!button->geometry().intersects(notice_label.geometry()),
                 qPrintable(button->objectName()));
    QVERIFY(window.rect().contains(notice_label.geometry()));
    expect_drawn_whole(window, notice_label);
}

void LauncherWindowTest::serve_start(StartServer start_server)
{
    TestServer::Route silent;
    silent.behaviour = TestServer::Behaviour::Stall;
    switch (start_server) {
    case StartServer::Answers:
        server->serve(content_path("manifest.json"), manifest_text({}));
        break;
    case StartServer::Down:
        server.reset();
        break;
    case StartServer::Silent:
        server->serve(content_path("manifest.json"), silent);
        break;
    case StartServer::Missing:
        server->serve(content_path("manifest.json"), "<html>404</html>", 404);
        break;
    }
}

void LauncherWindowTest::play_after_no_server_starts_the_installed_game_at_once_data()
{
    QTest::addColumn<StartServer>("start_server");
    QTest::addColumn<bool>("back_at_play"); // the server answers by the time Play is pressed

    QTest::newRow("refused") << StartServer::Down << false;
    QTest::newRow("silent") << StartServer::Silent << false;
    QTest::newRow("silent, then back with an update") << StartServer::Silent << true;
}

void LauncherWindowTest::play_after_no_server_starts_the_installed_game_at_once()
{
    QFETCH(StartServer, start_server);
    QFETCH(bool, back_at_play);
    // Given an installed game and a server that was not reached at start-up...
    game->write("wobbleton.exe", GAME_SCRIPT);
    serve_start(start_server);
    auto window = make_window();
    window->show();
    const Widgets ui(*window);
    QVERIFY(Widgets::find<QLabel>(*window, "label_notice")->isVisible());
    if (back_at_play)
        server->serve(content_path("manifest.json"),
                      manifest_text({listed_file("wobbleton.exe", GAME_SCRIPT, "."),
                                     listed_file("news.dat", "fresh news", ".")}));
    if (server)
        server->serve(content_path("news.dat.bz2"), bz2_fixtures::compress("fresh news"));

    // ...Play looks once more, briefly, and starts the installed game without waiting out the
    // time-out again; a server that came back meanwhile is still used.
    QElapsedTimer clock;
    clock.start();
    ui.push_button_play->click();
    const qint64 elapsed = clock.elapsed();
    qInfo("Play to the game's end: %lld ms", elapsed);
    QVERIFY(game->exists("ran.txt"));
    QVERIFY2(elapsed < MANIFEST_TIMEOUT_MS / 2, qPrintable(QString::number(elapsed)));
    QCOMPARE(game->exists("news.dat"), back_at_play);
    QCOMPARE(Widgets::find<QLabel>(*window, "label_notice")->isVisible(), !back_at_play);
}

void LauncherWindowTest::progress_bar_data()
{
    QTest::addColumn<qint64>("read");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("fraction"); // -1: busy

    QTest::newRow("small file") << qint64(512) << qint64(2048) << 0.25;
    QTest::newRow("3 GiB file") << qint64(3) * 1024 * 1024 * 1024 / 4 * 3
                                << qint64(3) * 1024 * 1024 * 1024 << 0.75;
    QTest::newRow("just over 2 GiB") << qint64(1) << (qint64(1) << 31) << 0.0;
    QTest::newRow("unknown total") << qint64(500) << qint64(-1) << -1.0;
}

void LauncherWindowTest::progress_bar()
{
    QFETCH(qint64, read);
    QFETCH(qint64, total);
    QFETCH(double, fraction);
    auto window = make_window();
    QProgressBar &bar = *Widgets(*window).progress_bar_update;

    QVERIFY(QMetaObject::invokeMethod(window.get(), "download_progress", Q_ARG(qint64, read),
                                      Q_ARG(qint64, total),
                                      Q_ARG(QString, "Updating file 1 of 1 - 0B")));

    if (fraction < 0) {
        QCOMPARE(bar.minimum(), 0);
        QCOMPARE(bar.maximum(), 0);
    } else {
        QVERIFY(bar.maximum() > 0);
        QVERIFY(bar.value() >= 0);
        QVERIFY(std::abs(double(bar.value()) / bar.maximum() - fraction) < 1e-6);
    }
}

void LauncherWindowTest::web_buttons_open_their_pages()
{
    auto window = make_window();
    const Widgets ui(*window);

    ui.push_button_website->click();
    ui.push_button_discord->click();

    QCOMPARE(opened_urls, (QList<QUrl>{QUrl(loopback_settings(base_url).website_url),
                                       QUrl(loopback_settings(base_url).chat_invite_url)}));
}

void LauncherWindowTest::image_buttons_tell_screen_readers_what_they_are()
{
    auto window = make_window();
    QStringList names;
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        QVERIFY(accessible);
        const QString name = accessible->text(QAccessible::Name);
        QVERIFY2(!name.isEmpty(), qPrintable(button->objectName()));
        QVERIFY2(!accessible->text(QAccessible::Description).isEmpty(),
                 qPrintable(button->objectName()));
        QCOMPARE(accessible->role(), QAccessible::Button);
        names << name;
    }
    names.sort();
    QCOMPARE(names, (QStringList{"Chat", "Close", "Minimize", "Play", "Settings", "Website"}));
}

void LauncherWindowTest::keyboard_focus_follows_the_button_shape_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("round");

    QTest::newRow("close knob") << "push_button_close" << true;
    QTest::newRow("minimize knob") << "push_button_minimize" << true;
    QTest::newRow("play") << "push_button_play" << false;
    QTest::newRow("website plank") << "push_button_website" << false;
}

void LauncherWindowTest::keyboard_focus_follows_the_button_shape()
{
    QFETCH(QString, button);
    QFETCH(bool, round);
    auto window = make_window();
    window->show();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    auto *target = window->findChild<QPushButton *>(button);
    QVERIFY(target);
    // As a mouse user's click leaves it: focus on a button, not shown.
    window->setAttribute(Qt::WA_KeyboardFocusChange, false);
    const QImage plain = target->grab().toImage().convertToFormat(QImage::Format_RGB32);

    // Tab through the window, as a keyboard user would, until the button has the focus.
    int presses = 0;
    do {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(),
                        Qt::Key_Tab);
    } while (++presses < 12 && !target->hasFocus());
    QVERIFY(target->hasFocus());
    const QImage focused = target->grab().toImage().convertToFormat(QImage::Format_RGB32);

    // The focus shows, and only inside the shape of the button's picture: nothing in the
    // corners of a knob, nothing in the corners a rounded frame leaves out.
    const QRectF area(QRectF(target->rect()));
    QPainterPath shape;
    if (round)
        shape.addEllipse(area);
    else
        shape.addRoundedRect(area, area.height() / 4, area.height() / 4);
    int changed = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            if (plain.pixel(x, y) == focused.pixel(x, y))
                continue;
            ++changed;
            QVERIFY2(shape.contains(QPointF(x + 0.5, y + 0.5)),
                     qPrintable(QString("focus drawn at %1,%2, outside the shape").arg(x).arg(y)));
        }
    }
    QVERIFY2(changed > 40, qPrintable(QString("%1 pixels show the focus").arg(changed)));
}

void LauncherWindowTest::keyboard_starts_on_play_and_follows_the_picture_data()
{
    QTest::addColumn<Qt::Key>("key");

    QTest::newRow("Space") << Qt::Key_Space;
    QTest::newRow("Enter") << Qt::Key_Enter;
    QTest::newRow("Return") << Qt::Key_Return;
}

void LauncherWindowTest::keyboard_starts_on_play_and_follows_the_picture()
{
    QFETCH(Qt::Key, key);
    game->write("wobbleton.exe", GAME_SCRIPT);
    server->serve(content_path("manifest.json"), manifest_text({}));
    auto window = make_window();
    window->show();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));

    // The focus starts on Play, and Tab goes round the buttons as the picture shows them...
    const auto focused = [] {
        QWidget *focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QString("nothing");
    };
    QStringList order{focused()};
    // ...and shows, before any key has moved it...
    QVERIFY2(focus_ring_shown(*Widgets(*window).push_button_play), "no focus ring at start");
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << focused();
    }
    QCOMPARE(order, (QStringList{"push_button_play", "push_button_website", "push_button_discord",
                                 "push_button_minimize", "push_button_close", "push_button_play"}));

    // ...and the key presses Play: while it checks, the focus rests on something a screen
    // reader can name; the game runs, and the window is back, focus shown on Play again.
    QStringList unnamed_focus;
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&] {
        QWidget *focus = QApplication::focusWidget();
        if (focus && focus->accessibleName().isEmpty())
            unnamed_focus << focus->objectName();
    });
    look.start(5);
    QTest::keyClick(QApplication::focusWidget(), key);
    look.stop();
    QTRY_VERIFY_WITH_TIMEOUT(game->exists("ran.txt"), 20000);
    QVERIFY(!window->isMinimized());
    QTRY_COMPARE(window->focusWidget(), Widgets(*window).push_button_play);
    QCOMPARE(unnamed_focus, QStringList());
    // The window asked to be activated; here no window manager does it.
    QApplication::setActiveWindow(window.get());
    QTRY_VERIFY2(focus_ring_shown(*Widgets(*window).push_button_play),
                 "no focus ring after the game");
}

void LauncherWindowTest::news_and_progress_tell_screen_readers_what_they_show()
{
    auto window = make_window();
    const Widgets ui(*window);

    auto *news = window->findChild<QLabel *>("frame_quill_news");
    QAccessibleInterface *news_accessible = QAccessible::queryAccessibleInterface(news);
    QVERIFY(news_accessible);
    QVERIFY(!news_accessible->text(QAccessible::Name).isEmpty());
    // The words the picture shows, for those who cannot see it.
    const QString read = news_accessible->text(QAccessible::Description);
    for (const char *painted : {"The Harvest Fair is back!", "fresh flour for all",
                                "New quests wait beyond Quillmoor bridge", "See you on the green!"})
        QVERIFY2(read.contains(painted), qPrintable(read));

    QVERIFY(QMetaObject::invokeMethod(window.get(), "download_progress", Q_ARG(qint64, 512),
                                      Q_ARG(qint64, 2048),
                                      Q_ARG(QString, "Updating file 1 of 1 - 0.5/2kB")));
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(ui.progress_bar_update);
    QVERIFY(bar);
    QCOMPARE(bar->text(QAccessible::Name), QString("Update progress"));
    QVERIFY(bar->valueInterface());
    QCOMPARE(bar->valueInterface()->currentValue().toInt(), 512);
    QCOMPARE(bar->valueInterface()->maximumValue().toInt(), 2048);
    QCOMPARE(bar->text(QAccessible::Value), QString("512"));
}

void LauncherWindowTest::version_text_keeps_clear_of_the_plaque_rim()
{
    server->serve(content_path("manifest.json"), manifest_text({}, "1.0.0"));
    auto window = make_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const Widgets ui(*window);

    // The plaque's dark rim, on the row through the middle of each version text: the last run of
    // dark pixels before the window's right edge, and its inner (left) side.
    const QImage background =
        QImage(":/png/assets/background.png").convertToFormat(QImage::Format_RGB32);
    for (QLabel *label : {ui.label_launcher_version, ui.label_game_version}) {
        const QRect ink = ink_of(*window, *label);
        QVERIFY(!ink.isEmpty());
        const int row = qMin(ink.center().y(), background.height() - 1);
        int rim = background.width() - 1;
        while (rim > 900 && qGray(background.pixel(rim, row)) >= 100)
            --rim;
        while (rim > 900 && qGray(background.pixel(rim - 1, row)) < 100)
            --rim;
        QVERIFY2(rim > 900, "no rim found");
        QVERIFY2(ink.right() <= rim - 3, qPrintable(QString("%1: ink ends at %2, rim at %3")
                                                        .arg(label->text())
                                                        .arg(ink.right())
                                                        .arg(rim)));
    }
}

QTEST_MAIN(LauncherWindowTest)
#include "tst_launcher_window.moc"
