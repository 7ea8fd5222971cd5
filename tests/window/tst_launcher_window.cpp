// The launcher window as a controller: versions, fonts, status line and the Play sequence,
// on the offscreen platform against the loopback content server.

#include "bz2_fixtures.h"
#include "core/constants.h"
#include "game_dir.h"
#include "test_server.h"
#include "test_tls.h"
#include "updater/updater.h"
#include "window/launcher_window.h"
#include "window/wtlauncher_form.h"

#include <QDesktopServices>
#include <QFontDatabase>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

class LauncherWindowProbe {
public:
    static WTLauncher &ui(LauncherWindow &w) { return *w.ui; }
    static Updater &updater(LauncherWindow &w) { return *w.updater; }
    static float &font_scale(LauncherWindow &w) { return w.font_scale; }
    static void scale_font(LauncherWindow &w, QWidget *widget) { w.scale_font(widget); }
    static void set_status(LauncherWindow &w, const QString &text, int size)
    {
        w.set_status(text, size);
    }
    static void download_progress(LauncherWindow &w, qint64 read, qint64 total)
    {
        w.download_progress(read, total, QStringLiteral("Updating file 1 of 1 - 0/0B"));
    }
};

namespace {

using Probe = LauncherWindowProbe;

#define WT_STRINGIFY2(x) #x
#define WT_STRINGIFY(x) WT_STRINGIFY2(x)

// The window against the loopback test server.
const DeploymentSettings SETTINGS{
    QStringLiteral("https://127.0.0.1:" WT_STRINGIFY(WT_TEST_CONTENT_PORT) "/win32/"),
    QStringLiteral("https://www.wobbleton.example/play"),
    QStringLiteral("https://www.wobbleton.example/"),
    QStringLiteral("https://chat.wobbleton.example/invite/wobbleton")};

QByteArray manifest(const QString &game, const QString &launcher, const QJsonObject &files = {})
{
    QJsonObject object;
    if (!game.isNull())
        object.insert("game-version", game);
    if (!launcher.isNull())
        object.insert("launcher-version", launcher);
    object.insert("files", files);
    return QJsonDocument(object).toJson();
}

// A stand-in game: records its working directory and arguments, then exits.
const QByteArray GAME_SCRIPT = "#!/bin/sh\npwd > ran.txt\necho \"$#\" >> ran.txt\n";

bool fits(const QFont &font, const QLabel &label)
{
    const QRect box(0, 0, label.width(), label.height());
    const QRect needed =
        QFontMetrics(font).boundingRect(box, Qt::AlignCenter | Qt::TextWordWrap, label.text());
    return needed.width() <= box.width() && needed.height() <= box.height();
}

} // namespace

class LauncherWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void version_labels_data();
    void version_labels();
    void starts_idle_with_the_window_fonts();
    void font_scale_data();
    void font_scale();
    void set_status_with_a_size_does_not_measure();
    void set_status_fits_from_22_down_data();
    void set_status_fits_from_22_down();
    void set_status_does_not_shrink_cumulatively();

    void play_with_nothing_to_update_starts_the_game();
    void play_installs_then_starts_the_game();
    void failed_update_shows_the_error_and_allows_a_retry();
    void game_that_cannot_start_brings_the_window_back();
    void progress_bar_data();
    void progress_bar();
    void web_buttons_open_their_pages();

    void record_url(const QUrl &url) { opened_urls.append(url); }

private:
    std::unique_ptr<LauncherWindow> make_window();

    std::unique_ptr<TestServer> server;
    std::unique_ptr<TemporaryGameDir> game;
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
    game = std::make_unique<TemporaryGameDir>();
    server = std::make_unique<TestServer>();
    QVERIFY(server->start(WT_TEST_CONTENT_PORT));
    opened_urls.clear();
}

void LauncherWindowTest::cleanup()
{
    server.reset();
    game.reset();
}

std::unique_ptr<LauncherWindow> LauncherWindowTest::make_window()
{
    return std::make_unique<LauncherWindow>(SETTINGS);
}

void LauncherWindowTest::version_labels_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("launcher_text");
    QTest::addColumn<QString>("game_text");

    QTest::newRow("current launcher") << 200 << manifest("1.4", "2.0.0") << "Launcher: v2.0.0"
                                      << "Game: v1.4";
    QTest::newRow("no launcher version") << 200 << manifest("1.4", QString()) << "Launcher: Unknown"
                                         << "Game: v1.4";
    QTest::newRow("game version a number")
        << 200 << QByteArray(R"({"game-version":7,"launcher-version":"2.0.0"})")
        << "Launcher: v2.0.0"
        << "Game: Unknown";
    QTest::newRow("manifest missing")
        << 404 << QByteArray("<html>404</html>") << "Launcher: Unknown"
        << "Game: Unknown";
}

void LauncherWindowTest::version_labels()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    server->serve("/win32/manifest.json", body, status);

    auto window = make_window();

    WTLauncher &ui = Probe::ui(*window);
    QTEST(ui.label_launcher_version->text(), "launcher_text");
    QTEST(ui.label_game_version->text(), "game_text");
    QCOMPARE(server->request_count("/win32/manifest.json"), 1);
}

void LauncherWindowTest::starts_idle_with_the_window_fonts()
{
    server->serve("/win32/manifest.json", manifest("1.4", "2.0.0"));
    auto window = make_window();
    WTLauncher &ui = Probe::ui(*window);

    QVERIFY(!ui.push_button_play->isHidden());
    QVERIFY(ui.push_button_play->isEnabled());
    QVERIFY(ui.frame_update->isHidden());
    QVERIFY(ui.progress_bar_update->isHidden());
    QVERIFY(ui.label_status->isHidden());
    QVERIFY(!ui.push_button_settings->isEnabled());
    QCOMPARE(window->minimumHeight(), 539);
    QCOMPARE(window->maximumHeight(), 539);

    const float scale = Probe::font_scale(*window);
    QCOMPARE(scale, font_scale_for_primary_screen());
    for (QLabel *label : {ui.label_game_version, ui.label_launcher_version})
        QCOMPARE(label->font().pointSize(), static_cast<int>(scale * 10.0f));
    QCOMPARE(ui.label_status->font().pointSize(), static_cast<int>(scale * 22.0f));
    QCOMPARE(ui.label_status->font().family(), QString("Impress BT"));
    QCOMPARE(QFontInfo(ui.label_status->font()).family(), QString("Impress BT"));
    QVERIFY(ui.label_status->graphicsEffect() != nullptr);
}

void LauncherWindowTest::font_scale_data()
{
    QTest::addColumn<qreal>("dpi");
    QTest::addColumn<int>("version_size");
    QTest::addColumn<int>("status_size");

    QTest::newRow("96") << 96.0 << 10 << 22;
    QTest::newRow("120") << 120.0 << 8 << 17;
    QTest::newRow("144") << 144.0 << 6 << 14;
    QTest::newRow("192") << 192.0 << 5 << 11;
    QTest::newRow("72") << 72.0 << 13 << 29;
    QTest::newRow("0 means unscaled") << 0.0 << 10 << 22;
    QTest::newRow("negative means unscaled") << -96.0 << 10 << 22;
    QTest::newRow("nan means unscaled") << std::numeric_limits<qreal>::quiet_NaN() << 10 << 22;
}

void LauncherWindowTest::font_scale()
{
    QFETCH(qreal, dpi);
    server->serve("/win32/manifest.json", manifest("1.4", "2.0.0"));
    auto window = make_window();
    WTLauncher &ui = Probe::ui(*window);

    Probe::font_scale(*window) = font_scale_for_dpi(dpi);
    QFont font = ui.label_game_version->font();
    font.setPointSize(10);
    ui.label_game_version->setFont(font);
    font.setPointSize(22);
    ui.label_status->setFont(font);
    Probe::scale_font(*window, ui.label_game_version);
    Probe::scale_font(*window, ui.label_status);

    QTEST(ui.label_game_version->font().pointSize(), "version_size");
    QTEST(ui.label_status->font().pointSize(), "status_size");
}

void LauncherWindowTest::set_status_with_a_size_does_not_measure()
{
    auto window = make_window();
    WTLauncher &ui = Probe::ui(*window);
    Probe::font_scale(*window) = 1.0f;

    const QString long_text = QString("CHECKING FOR UPDATES... ").repeated(6);
    Probe::set_status(*window, long_text, 22);
    QCOMPARE(ui.label_status->font().pointSize(), 22);
    QCOMPARE(ui.label_status->text(), long_text);

    Probe::font_scale(*window) = 0.8f;
    Probe::set_status(*window, CHECKING_FOR_UPDATES_TEXT, 22);
    QCOMPARE(ui.label_status->font().pointSize(), 17);
}

void LauncherWindowTest::set_status_fits_from_22_down_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("short text") << "Updating file 1 of 3 - 1/2kB";
    QTest::newRow("text that wraps")
        << "904: Couldn't extract archive: a-rather-long-folder/with/a/long/file-name.dat.bz2";
    QTest::newRow("unbreakable word ends at 1") << QString(400, QChar('W'));
}

void LauncherWindowTest::set_status_fits_from_22_down()
{
    QFETCH(QString, text);
    auto window = make_window();
    QLabel &label = *Probe::ui(*window).label_status;
    Probe::font_scale(*window) = 1.0f;

    Probe::set_status(*window, text, 0);

    QCOMPARE(label.text(), text);
    const int size = label.font().pointSize();
    QVERIFY(size >= 1 && size <= 22);
    // The size taken is the first one, going down from 22, at which the text fits.
    QFont font = label.font();
    if (size > 1 || fits(font, label))
        QVERIFY2(fits(font, label), qPrintable(QString("does not fit at %1").arg(size)));
    if (size < 22) {
        font.setPointSize(size + 1);
        QVERIFY2(!fits(font, label), qPrintable(QString("would fit at %1").arg(size + 1)));
    }
}

void LauncherWindowTest::set_status_does_not_shrink_cumulatively()
{
    auto window = make_window();
    QLabel &label = *Probe::ui(*window).label_status;
    const QString text = "Updating file 1 of 3 - 1/2kB";

    Probe::font_scale(*window) = 1.0f;
    Probe::set_status(*window, text, 0);
    const int fitted = label.font().pointSize();
    Probe::font_scale(*window) = 0.5f;
    for (int call = 0; call < 3; ++call) {
        Probe::set_status(*window, text, 0);
        QCOMPARE(label.font().pointSize(), static_cast<int>(0.5f * fitted));
    }
    // A short text after a long one is fitted from the full size again.
    Probe::set_status(*window, QString(400, QChar('W')), 0);
    Probe::set_status(*window, text, 0);
    QCOMPARE(label.font().pointSize(), static_cast<int>(0.5f * fitted));
}

void LauncherWindowTest::play_with_nothing_to_update_starts_the_game()
{
    // Given a game directory that already matches the manifest, with a game lacking its
    // execute bit (archives carry no permissions)...
    game->write("wobbleton.exe", GAME_SCRIPT);
    server->serve("/win32/manifest.json",
                  manifest("1.4", "2.0.0",
                           {{"wobbleton.exe",
                             QJsonObject{{"hash", QString(bz2_fixtures::md5_hex(GAME_SCRIPT))},
                                         {"path", "."}}}}));
    auto window = make_window();
    window->show();
    server->clear_requests();

    // ...Play checks again, downloads nothing and runs the game from the game directory...
    Probe::ui(*window).push_button_play->click();

    QCOMPARE(game->read("ran.txt"), (game->path() + "\n0\n").toUtf8());
    QCOMPARE(server->requests().size(), 1);
    QCOMPARE(server->requests()[0].path, QByteArray("/win32/manifest.json"));
    // ...and the window is back, idle.
    WTLauncher &ui = Probe::ui(*window);
    QVERIFY(window->isVisible());
    QVERIFY(ui.push_button_play->isVisible() && ui.push_button_play->isEnabled());
    QVERIFY(!ui.frame_update->isVisible() && !ui.label_status->isVisible());
    QCOMPARE(ui.progress_bar_update->maximum(), 100);
}

void LauncherWindowTest::play_installs_then_starts_the_game()
{
    const QByteArray data = bz2_fixtures::noise(300000);
    QJsonObject files{
        {"wobbleton.exe",
         QJsonObject{{"hash", QString(bz2_fixtures::md5_hex(GAME_SCRIPT))}, {"path", "."}}},
        {"data/town.dat",
         QJsonObject{{"hash", QString(bz2_fixtures::md5_hex(data))}, {"path", "data"}}}};
    server->serve("/win32/manifest.json", manifest("1.4", "2.0.0", files));
    server->serve("/win32/wobbleton.exe.bz2", bz2_fixtures::compress(GAME_SCRIPT));
    server->serve("/win32/data/town.dat.bz2", bz2_fixtures::compress(data));
    auto window = make_window();
    window->show();

    Probe::ui(*window).push_button_play->click();

    QCOMPARE(game->read("data/town.dat"), data);
    QCOMPARE(game->read("ran.txt"), (game->path() + "\n0\n").toUtf8());
    QVERIFY(!game->exists("data/town.dat.bz2"));
    QVERIFY(window->isVisible());
}

void LauncherWindowTest::failed_update_shows_the_error_and_allows_a_retry()
{
    QJsonObject files{
        {"a.dat", QJsonObject{{"hash", QString(bz2_fixtures::md5_hex("a"))}, {"path", "."}}},
        {"b.dat", QJsonObject{{"hash", QString(bz2_fixtures::md5_hex("b"))}, {"path", "."}}}};
    server->serve("/win32/manifest.json", manifest("1.4", "2.0.0", files));
    server->serve("/win32/a.dat.bz2", bz2_fixtures::compress("a"));
    server->serve("/win32/b.dat.bz2", bz2_fixtures::not_bzip2());
    auto window = make_window();
    window->show();
    WTLauncher &ui = Probe::ui(*window);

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

    // Once the archive is fixed, the next press finishes the update.
    server->serve("/win32/b.dat.bz2", bz2_fixtures::compress("b"));
    ui.push_button_play->click();
    QCOMPARE(game->read("b.dat"), QByteArray("b"));
    QVERIFY(window->isVisible());
}

void LauncherWindowTest::game_that_cannot_start_brings_the_window_back()
{
    server->serve("/win32/manifest.json", manifest("1.4", "2.0.0"));
    auto window = make_window();
    window->show();
    WTLauncher &ui = Probe::ui(*window);

    ui.push_button_play->click();

    QVERIFY(window->isVisible());
    QVERIFY(ui.push_button_play->isVisible() && ui.push_button_play->isEnabled());
    QVERIFY(!ui.frame_update->isVisible());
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
    QProgressBar &bar = *Probe::ui(*window).progress_bar_update;

    Probe::download_progress(*window, read, total);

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
    WTLauncher &ui = Probe::ui(*window);

    ui.push_button_website->click();
    ui.push_button_discord->click();
    ui.push_button_settings->click(); // disabled: nothing happens

    QCOMPARE(opened_urls,
             (QList<QUrl>{QUrl(SETTINGS.website_url), QUrl(SETTINGS.chat_invite_url)}));
}

QTEST_MAIN(LauncherWindowTest)
#include "tst_launcher_window.moc"
