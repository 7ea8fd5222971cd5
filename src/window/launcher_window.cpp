#include "window/launcher_window.h"

#include "core/constants.h"
#include "updater/updater.h"
#include "window/launcher_update_prompt.h"
#include "window/wtlauncher_form.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <cstdlib>

namespace {

constexpr int VERSION_POINT_SIZE = 10;
constexpr int STATUS_POINT_SIZE = 22;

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
    ui->setupUi(this);

    // An out-of-date launcher ends here, before anything was shown.
    check_versions();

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

    ui->frame_update->setVisible(false);
    ui->progress_bar_update->setVisible(false);
    ui->label_status->setVisible(false);
    ui->push_button_settings->setEnabled(false);

    applyFramelessStyle();
    setTitleWidget(ui->launcher_window);
    addPassThroughWidget(ui->frame_quill_news);
}

LauncherWindow::~LauncherWindow()
{
    delete updater;
    delete ui;
}

void LauncherWindow::scale_font(QWidget *widget)
{
    QFont font = widget->font();
    font.setPointSize(static_cast<int>(font_scale * static_cast<float>(font.pointSize())));
    widget->setFont(font);
}

void LauncherWindow::set_status(const QString &text, int point_size)
{
    QLabel *label = ui->label_status;
    // Always fit from the full size again, so repeated calls never shrink cumulatively.
    QFont font = label->font();
    font.setPointSize(STATUS_POINT_SIZE);

    if (point_size > 0) {
        if (font.pointSize() != point_size)
            font.setPointSize(point_size);
    } else {
        const QRect box(0, 0, label->width(), label->height());
        const auto fits = [&] {
            const QRect needed =
                QFontMetrics(font).boundingRect(box, Qt::AlignCenter | Qt::TextWordWrap, text);
            return needed.width() <= box.width() && needed.height() <= box.height();
        };
        // QFont has no size below 1 point: a text that does not fit even then is shown at 1.
        for (int size = STATUS_POINT_SIZE; size > 1 && !fits(); --size)
            font.setPointSize(size - 1);
    }

    label->setFont(font);
    label->setText(text);
    scale_font(label);
}

void LauncherWindow::check_versions()
{
    updater->fetch_manifest(MANIFEST_FILE);
    const QString game_version = updater->game_version();
    const QString launcher_version = updater->launcher_version();

    ui->label_game_version->setText(GAME_VERSION_FORMAT.arg(
        game_version.isEmpty() ? UNKNOWN_VERSION_TEXT : QStringLiteral("v") + game_version));
    ui->label_launcher_version->setText(LAUNCHER_VERSION_FORMAT.arg(
        launcher_version.isEmpty() ? UNKNOWN_VERSION_TEXT
                                   : QStringLiteral("v") + launcher_version));

    if (launcher_version.isEmpty() || launcher_version == LAUNCHER_VERSION)
        return;

    if (ask_to_download_new_launcher(tr("OK")))
        QDesktopServices::openUrl(QUrl(settings.download_page_url, QUrl::TolerantMode));
    std::exit(1);
}
