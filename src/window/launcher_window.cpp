#include "window/launcher_window.h"

#include "core/constants.h"
#include "updater/updater.h"
#include "window/focus_ring_style.h"
#include "window/form_geometry.h"
#include "window/game_start.h"
#include "window/launcher_update_prompt.h"
#include "window/news_text.h"
#include "window/play_notices.h"
#include "window/status_line.h"
#include "window/wtlauncher_form.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <cstdlib>

namespace {

constexpr int VERSION_POINT_SIZE = 10;
constexpr int NOTICE_POINT_SIZE = 12;

// A plank of the status frame's wood, so the pale text reads on the landscape behind it.
const char NOTICE_STYLE[] = "QLabel#label_notice {\n"
                            "    border: 2px solid #3b1a0e;\n"
                            "    border-radius: 8px;\n"
                            "    background: #6b3a22;\n"
                            "    color: #f4ead8;\n"
                            "    padding: 0px 6px;\n"
                            "}";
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
// it, cut at its end, on one line: a second line would fall below the window's edge. The whole
// text stays readable in the tooltip. Only the version is cut, inside an isolate of its own
// direction: cut as part of the whole line, a right-to-left version lost the words it reads last
// and showed the ellipsis on the far right, after the words it reads first. `point_size` is the
// label's size before any shrinking.
void set_version_text(QLabel *label, const QString &format, const QString &version,
                      qreal point_size)
{
    // "v" stands before the version's own text, whichever its direction.
    const QString prefix = version.isEmpty() ? QString() : QStringLiteral("v");
    const QString shown_version = version.isEmpty() ? UNKNOWN_VERSION_TEXT : version;
    const QString whole = format.arg(prefix + shown_version);
    const int room = label->contentsRect().width();
    QFont font = label->font();
    font.setPointSizeF(point_size);
    // Quarter points: fine enough to lose no more than needed, few enough to try them all.
    const qreal step = 0.25;
    while (QFontMetrics(font).horizontalAdvance(whole) > room &&
           font.pointSizeF() - step >= point_size * VERSION_SMALLEST_SIZE)
        font.setPointSizeF(font.pointSizeF() - step);
    label->setFont(font);
    const QFontMetrics metrics(font);
    QString fitted = shown_version;
    const bool too_long = metrics.horizontalAdvance(whole) > room;
    if (too_long)
        fitted = metrics.elidedText(shown_version, Qt::ElideRight,
                                    room - metrics.horizontalAdvance(format.arg(prefix)));
    if (shown_version.isRightToLeft())
        fitted = QChar(0x2067) + fitted + QChar(0x2069); // a right-to-left isolate
    label->setText(format.arg(prefix + fitted));
    label->setToolTip(too_long ? whole : QString());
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
    // One line always: a word-wrapped label would take the break that an elided text offers
    // after its "…" and draw two clipped lines.
    ui->label_status->setWordWrap(false);

    label_notice = new QLabel(ui->launcher_window);
    label_notice->setObjectName(QStringLiteral("label_notice"));
    label_notice->setGeometry(form_geometry::NOTICE);
    label_notice->setStyleSheet(QString::fromUtf8(NOTICE_STYLE));
    label_notice->setTextFormat(Qt::PlainText);
    label_notice->setAlignment(Qt::AlignCenter);
    label_notice->setWordWrap(false);
    font.setPointSize(NOTICE_POINT_SIZE);
    label_notice->setFont(font);
    scale_font(label_notice);
    label_notice->setAccessibleName(tr("Server notice"));
    label_notice->setVisible(false);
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
    show_focus_when_shown(*this);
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
    // The news is a picture; a screen reader reads its words from the same text the picture was
    // painted from.
    ui->frame_quill_news->setAccessibleName(news_text::masthead());
    ui->frame_quill_news->setAccessibleDescription(news_text::body());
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
    set_version_text(ui->label_game_version, GAME_VERSION_FORMAT, game_version, version_size);
    set_version_text(ui->label_launcher_version, LAUNCHER_VERSION_FORMAT, launcher_version,
                     version_size);

    if (launcher_version.isEmpty() || launcher_version == LAUNCHER_VERSION)
        return fetched;

    if (ask_to_download_new_launcher(tr("OK"), launcher_version))
        QDesktopServices::openUrl(QUrl(settings.download_page_url, QUrl::TolerantMode));
    std::exit(1);
}

// Play is back as soon as the check has ended, whatever it found; when the server was not
// reached, the notice beside Play says why the versions are unknown and what Play will do.
void LauncherWindow::check_at_start()
{
    note_check(check_versions());
    restore_controls();
    emit ready();
}

void LauncherWindow::note_check(bool reached)
{
    server_reached = reached;
    if (reached) {
        label_notice->clear();
        return;
    }
    const bool installed = QFileInfo::exists(game_executable(updater->install_directory()));
    const QString text = server_not_reached_status(installed, updater->last_fetch_cause());
    label_notice->setText(
        QFontMetrics(label_notice->font())
            .elidedText(text, Qt::ElideRight, label_notice->contentsRect().width()));
    label_notice->setToolTip(text);
}
