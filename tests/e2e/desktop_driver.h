#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Drives programs in the test's X display the way a person would: finds windows by title,
// moves the pointer, clicks and types through xdotool, and takes screenshots.
namespace desktop {

// Visible top-level windows whose title matches `title_pattern` (a regular expression).
QStringList visible_windows(const QString &title_pattern);
// Waits up to `timeout_ms` for one such window and returns its id, or an empty string.
QString wait_for_window(const QString &title_pattern, int timeout_ms = 20000);
QRect window_geometry(const QString &window);
// Whether the window carries an icon of its own for the title bar and the taskbar
// (_NET_WM_ICON); without one, a desktop shows a generic icon.
bool has_window_icon(const QString &window);
// Waits up to `timeout_ms` until the launcher `window` shows its green Play button where the
// update panel was while it checked at start-up: the window is ready for Play.
bool wait_for_play_button(const QString &window, int timeout_ms = 30000);
// Maps a window again that a window manager has iconified.
void map_window(const QString &window);

void click(const QPoint &screen_point);
// Parks the pointer in the screen's bottom-right corner, away from every window the tests
// open, so that no button shows its hover face in a screenshot.
void move_pointer_away();
void drag(const QPoint &from, const QPoint &to);
// Types `keys` (xdotool key names) into the window under the pointer, after moving it there.
void press_keys(const QString &window, const QStringList &keys);

// The whole screen, or an empty image when it cannot be taken.
QImage screenshot();
// What the screen shows of one window (its rectangle cut out of a screenshot).
QImage window_image(const QString &window);
// Saves `image` under the test artifacts folder (WT_TEST_ARTIFACTS) and returns its path.
QString keep_artifact(const QImage &image, const QString &name);

// Records the requests that programs send to the window manager through the root window
// (ICCCM client messages such as WM_CHANGE_STATE, which asks for a window to be iconified), by
// running xev on the root window. It sees them whether or not a window manager runs.
class WindowManagerRequests {
public:
    WindowManagerRequests();
    ~WindowManagerRequests();

    // Whether a client message of `message_type` about `window` has arrived so far.
    bool received(const QString &window, const QString &message_type);

private:
    QProcess xev;
    QString log;
};

// A display of its own for a while: an X server (Xvfb) of the given screen size, optionally with
// a window manager and a taskbar's worth of screen kept free at the bottom. While it lives,
// DISPLAY names it, so everything started meanwhile (xdotool, xprop, launchers) uses it.
class OwnDisplay {
public:
    struct Options {
        QSize screen{1920, 1080};
        int taskbar_height = 0; // pixels at the bottom that windows must leave free
        bool window_manager = false;
    };
    explicit OwnDisplay(const Options &options);
    ~OwnDisplay();

    bool ready() const { return started; }
    // The part of the screen windows may cover.
    QRect available() const;

private:
    Options options;
    QProcess server;
    QProcess manager;
    QByteArray previous_display;
    bool started = false;
};

// The screen's font resolution as desktops set it for X programs (Xft.dpi in the root window's
// resource database), for the programs started while this lives; empty: none set (96).
class FontDpi {
public:
    explicit FontDpi(const QString &dpi);
    ~FontDpi();
};

} // namespace desktop

// The launcher built for the loopback content server, run as a child process with a stand-in
// `xdg-open` first on its PATH that records every URL it is asked to open.
class LauncherProcess {
public:
    // `data_home` becomes the child's XDG_DATA_HOME, so its game directory is the test's.
    // `executable`: the loopback launcher unless a test needs another build of it.
    explicit LauncherProcess(const QString &data_home,
                             const QString &executable = QStringLiteral(WT_LOOPBACK_LAUNCHER));
    ~LauncherProcess();

    // Also passed to the game, which inherits the launcher's environment.
    void set_environment(const QString &name, const QString &value);
    void start();
    // Waits for the process to end; returns its exit code, or -1000 on a time-out or crash.
    int wait_for_exit(int timeout_ms = 30000);
    QStringList opened_urls() const;
    QProcess &process() { return child; }

private:
    QTemporaryDir tools;
    QString data_home;
    QString executable;
    QProcessEnvironment extra_environment;
    QProcess child;
};
