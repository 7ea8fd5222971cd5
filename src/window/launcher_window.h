#pragma once

#include "window/deployment_settings.h"
#include "window/frameless_window.h"

#include <QFont>
#include <QtGlobal>

class QLabel;
class QWidget;
class Updater;
class WTLauncher;
struct PlayNotice;

// 96 divided by the DPI, or 1.0 when the DPI is zero, negative or not a number.
float font_scale_for_dpi(qreal dpi);
// The factor for the primary screen, 1.0 when there is no screen at all.
float font_scale_for_primary_screen();
// `font` with its point size multiplied by `font_scale`, fractions kept.
QFont scaled_font(const QFont &font, float font_scale);

// The launcher's only window: shows the versions, runs the update when Play is pressed, starts
// the game and waits for it, and stops the launcher when a newer launcher is announced.
//
// It is built in its checking state and checks for updates once the event loop runs, so it is
// on screen while the server is asked, however long that takes.
class LauncherWindow : public FramelessWindow {
    Q_OBJECT

public:
    explicit LauncherWindow(const DeploymentSettings &settings, QWidget *parent = nullptr);
    ~LauncherWindow() override;

    // How long Play waits for the server again after the last check found it unreachable: long
    // enough for a server that has come back, short enough that the installed game starts at
    // once when it has not.
    static constexpr int QUICK_RECHECK_MS = 2000;

signals:
    // The check at start-up has ended and Play can be pressed.
    void ready();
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
    void check_at_start();

private:
    void scale_font(QWidget *widget);
    void set_status(const QString &text, int point_size);
    // True when the manifest was fetched. Does not return when a newer launcher is announced.
    bool check_versions();
    void show_checking();
    void restore_controls();
    void show_update_failure();
    void show_notice(const PlayNotice &notice);
    void come_back_after_the_game();
    // Remembers whether the check just made reached the server, and what the notice beside Play
    // says when it did not.
    void note_check(bool reached);

    DeploymentSettings settings;
    WTLauncher *ui;
    Updater *updater;
    float font_scale = 1.0f;
    // Set by download_error or another_update_running during an update run, shown once
    // update_files has returned.
    QString last_error;
    int last_error_code = 0;
    bool another_launcher_busy = false;
    // Whether the last manifest check reached the server.
    bool server_reached = false;
    // Beside Play while the server is not reached, saying what Play will do; never over Play.
    QLabel *label_notice = nullptr;
};
