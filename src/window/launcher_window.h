#pragma once

#include "window/deployment_settings.h"
#include "window/frameless_window.h"

#include <QFont>
#include <QtGlobal>

class QWidget;
class Updater;
class WTLauncher;

// 96 divided by the DPI, or 1.0 when the DPI is zero, negative or not a number.
float font_scale_for_dpi(qreal dpi);
// The factor for the primary screen, 1.0 when there is no screen at all.
float font_scale_for_primary_screen();
// `font` with its point size multiplied by `font_scale`, fractions kept.
QFont scaled_font(const QFont &font, float font_scale);

// The launcher's only window: shows the versions, runs the update when Play is pressed, starts
// the game and waits for it, and stops the launcher when a newer launcher is announced.
class LauncherWindow : public FramelessWindow {
    Q_OBJECT

public:
    explicit LauncherWindow(const DeploymentSettings &settings, QWidget *parent = nullptr);
    ~LauncherWindow() override;

signals:
    // The game was started (true) and has ended (false); the window is hidden in between.
    void game_running(bool running);

private slots:
    void on_push_button_close_clicked();
    void on_push_button_minimize_clicked();
    void on_push_button_play_clicked();
    void on_push_button_website_clicked();
    void on_push_button_settings_clicked();
    void on_push_button_discord_clicked();
    void download_error(int error_code, const QString &error_string);
    void download_progress(qint64 bytes_read, qint64 bytes_total, const QString &status);
    void another_update_running();

private:
    void scale_font(QWidget *widget);
    void set_status(const QString &text, int point_size);
    void check_versions();
    void restore_controls();
    void show_update_failure();

    DeploymentSettings settings;
    WTLauncher *ui;
    Updater *updater;
    float font_scale = 1.0f;
    // Set by download_error or another_update_running during an update run, shown once
    // update_files has returned.
    QString last_error;
    int last_error_code = 0;
};
