#include "window/launcher_window.h"

#include "core/constants.h"
#include "updater/updater.h"
#include "window/focus_ring_style.h"
#include "window/game_start.h"
#include "window/launcher_update_prompt.h"
#include "window/play_notices.h"
#include "window/status_line.h"
#include "window/wtlauncher_form.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <cstdlib>

namespace {

constexpr int VERSION_POINT_SIZE = 10;
// Room between the version texts and the plaque's right rim, in the form's pixels.
constexpr int VERSION_RIM_GAP = 6;

// What the image buttons are called and what they do, for screen readers.
struct ButtonDescription {
    QPushButton *WTLauncher::*button;
    const char *name;
    const char *description;
};

const ButtonDescription BUTTON_DESCRIPTIONS[] = {
    {&WTLauncher::push_button_play, QT_TRANSLATE_NOOP("LauncherWindow", "Play"),
     QT_TRANSLATE_NOOP("LauncherWindow", "Updates the game files, then starts the game")},
    {&WTLauncher::push_button_website, QT_TRANSLATE_NOOP("LauncherWindow", "Website"),
     QT_TRANSLATE_NOOP("LauncherWindow", "Opens the game's website in your browser")},
    {&WTLauncher::push_button_settings, QT_TRANSLATE_NOOP("LauncherWindow", "Settings"),
     QT_TRANSLATE_NOOP("LauncherWindow", "Not available yet")},
    {&WTLauncher::push_button_discord, QT_TRANSLATE_NOOP("LauncherWindow", "Chat"),
     QT_TRANSLATE_NOOP("LauncherWindow", "Opens the game's chat community in your browser")},
    {&WTLauncher::push_button_minimize, QT_TRANSLATE_NOOP("LauncherWindow", "Minimize"),
     QT_TRANSLATE_NOOP("LauncherWindow", "Minimizes the launcher window")},
    {&WTLauncher::push_button_close, QT_TRANSLATE_NOOP("LauncherWindow", "Close"),
     QT_TRANSLATE_NOOP("LauncherWindow", "Closes the launcher")},
};

// The version texts may give up this much of their size before they are cut: the same font is
// drawn a few pixels wider by Windows' renderer than by Linux's, and "Launcher: Unknown" would
// lose its last letters there for two pixels.
constexpr qreal VERSION_SMALLEST_SIZE = 0.85;

// A version too long for its label is drawn a little smaller, and when even that does not hold
// it, cut at the end, on one line: a second line would fall below the window's edge. The whole
// text stays readable in the tooltip. `point_size` is the label's size before any shrinking.
void set_version_text(QLabel *label, const QString &text, qreal point_size)
{
    const int room = label->contentsRect().width();
    QFont font = label->font();
    font.setPointSizeF(point_size);
    // Quarter points: fine enough to lose no more than needed, few enough to try them all.
    const qreal step = 0.25;
    while (QFontMetrics(font).elidedText(text, Qt::ElideRight, room) != text &&
           font.pointSizeF() - step >= point_size * VERSION_SMALLEST_SIZE)
        font.setPointSizeF(font.pointSizeF() - step);
    label->setFont(font);
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, room);
    label->setText(shown);
    label->setToolTip(shown == text ? QString() : text);
}

} // namespace

// Fonts are designed for 96 DPI; a screen that reports nothing usable keeps them unscaled.
float font_scale_for_dpi(qreal dpi)
{
    const float value = static_cast<float>(dpi);
    return value > 0.0f ? 96.0f / value : 1.0f;
}

float font_scale_for_primary_screen()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    return screens.isEmpty() ? 1.0f : font_scale_for_dpi(screens.first()->logicalDotsPerInch());
}

LauncherWindow::LauncherWindow(const DeploymentSettings &settings, QWidget *parent)
    : FramelessWindow(parent), settings(settings), ui(new WTLauncher),
      updater(new Updater(QUrl(settings.content_base_url, QUrl::TolerantMode)))
{
    updater->set_release_public_key(settings.release_public_key.toLatin1());
    updater->set_downloads_in_flight(settings.downloads_in_flight);
    ui->setupUi(this);

    QFont font(QStringLiteral("Impress BT"));
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setPointSize(VERSION_POINT_SIZE);
    ui->label_game_version->setFont(font);
    ui->label_launcher_version->setFont(font);
    font.setPointSize(STATUS_POINT_SIZE);
    ui->label_status->setFont(font);

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(0.0);
    shadow->setColor(QColor(QStringLiteral("#451616")));
    shadow->setOffset(-2.57, 1.5);
    ui->label_status->setGraphicsEffect(shadow);

    font_scale = font_scale_for_primary_screen();
    scale_font(ui->label_game_version);
    scale_font(ui->label_launcher_version);
    scale_font(ui->label_status);
    // One line each, centred in its label: the game version's label ends at the window's
    // bottom edge, and a line at the label's top leaves no room above accented capitals. The
    // versions are filled in once the server has answered.
    for (QLabel *label : {ui->label_game_version, ui->label_launcher_version}) {
        label->setWordWrap(false);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setContentsMargins(0, 0, VERSION_RIM_GAP, 0);
        label->clear();
    }

    auto *focus_style = new FocusRingStyle;
    focus_style->setParent(this);
    for (const ButtonDescription &entry : BUTTON_DESCRIPTIONS) {
        QPushButton *button = ui->*entry.button;
        button->setAccessibleName(tr(entry.name));
        button->setAccessibleDescription(tr(entry.description));
        button->setStyle(focus_style);
        // Enter presses the button that has the focus, as Space does.
        button->setAutoDefault(true);
    }
    // The keyboard goes through the buttons as the eye does: Play, the planks below it, then
    // the knobs at the top right. Settings is never enabled and so never in the way.
    setTabOrder(ui->push_button_play, ui->push_button_website);
    setTabOrder(ui->push_button_website, ui->push_button_settings);
    setTabOrder(ui->push_button_settings, ui->push_button_discord);
    setTabOrder(ui->push_button_discord, ui->push_button_minimize);
    setTabOrder(ui->push_button_minimize, ui->push_button_close);
    ui->frame_quill_news->setAccessibleName(tr("News"));
    ui->frame_quill_news->setAccessibleDescription(tr("The Wobbleton Gazette, the village's news"));
    ui->progress_bar_update->setAccessibleName(tr("Update progress"));

    ui->frame_update->setVisible(false);
    ui->progress_bar_update->setVisible(false);
    ui->label_status->setVisible(false);
    ui->push_button_settings->setEnabled(false);

    applyFramelessStyle();
    setTitleWidget(ui->launcher_window);
    addPassThroughWidget(ui->frame_quill_news);

    // The window shows at once, checking; the manifest is fetched once the event loop runs.
    show_checking();
    server_notice.setSingleShot(true);
    server_notice.setInterval(SERVER_NOT_REACHED_NOTICE_MS);
    connect(&server_notice, &QTimer::timeout, this, &LauncherWindow::finish_start);
    QTimer::singleShot(0, this, &LauncherWindow::check_at_start);
}

LauncherWindow::~LauncherWindow()
{
    delete updater;
    delete ui;
}

// Fractional sizes: whole points would round 10 × 2/3 at 144 DPI down to 6, a tenth smaller
// than the artwork around the text, which Qt scales exactly.
QFont scaled_font(const QFont &font, float font_scale)
{
    QFont scaled = font;
    scaled.setPointSizeF(static_cast<qreal>(font_scale) * font.pointSizeF());
    return scaled;
}

void LauncherWindow::scale_font(QWidget *widget)
{
    widget->setFont(scaled_font(widget->font(), font_scale));
}

void LauncherWindow::set_status(const QString &text, int point_size)
{
    QLabel *label = ui->label_status;
    const StatusLine line =
        fit_status_line(text, label->font(), label->size(), font_scale, point_size);
    label->setFont(line.font);
    label->setText(line.text);
    // A shortened text stays readable whole under the pointer (and in the error box).
    label->setToolTip(line.text == text ? QString() : text);
}

bool LauncherWindow::check_versions()
{
    const bool fetched = updater->fetch_manifest(MANIFEST_FILE);
    const QString game_version = updater->game_version();
    const QString launcher_version = updater->launcher_version();

    const qreal version_size = static_cast<qreal>(font_scale) * VERSION_POINT_SIZE;
    set_version_text(ui->label_game_version,
                     GAME_VERSION_FORMAT.arg(game_version.isEmpty()
                                                 ? UNKNOWN_VERSION_TEXT
                                                 : QStringLiteral("v") + game_version),
                     version_size);
    set_version_text(ui->label_launcher_version,
                     LAUNCHER_VERSION_FORMAT.arg(launcher_version.isEmpty()
                                                     ? UNKNOWN_VERSION_TEXT
                                                     : QStringLiteral("v") + launcher_version),
                     version_size);

    if (launcher_version.isEmpty() || launcher_version == LAUNCHER_VERSION)
        return fetched;

    if (ask_to_download_new_launcher(tr("OK"), launcher_version))
        QDesktopServices::openUrl(QUrl(settings.download_page_url, QUrl::TolerantMode));
    std::exit(1);
}

void LauncherWindow::check_at_start()
{
    server_reached = check_versions();
    if (server_reached) {
        finish_start();
        return;
    }
    // Both versions read "Unknown" now; the status line says why, and what Play will do.
    const bool installed = QFileInfo::exists(game_executable(updater->install_directory()));
    set_status(server_not_reached_status(installed), 0);
    server_notice.start();
}

void LauncherWindow::finish_start()
{
    restore_controls();
    emit ready();
}
