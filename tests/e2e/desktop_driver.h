#pragma once

#include <QImage>
#include <QProcess>
#include <QRect>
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

void click(const QPoint &screen_point);
void drag(const QPoint &from, const QPoint &to);
// Types `keys` (xdotool key names) into the window under the pointer, after moving it there.
void press_keys(const QString &window, const QStringList &keys);

// The whole screen, or an empty image when it cannot be taken.
QImage screenshot();
// Saves `image` under the test artifacts folder (WT_TEST_ARTIFACTS) and returns its path.
QString keep_artifact(const QImage &image, const QString &name);

} // namespace desktop

// The launcher built for the loopback content server, run as a child process with a stand-in
// `xdg-open` first on its PATH that records every URL it is asked to open.
class LauncherProcess {
public:
    // `data_home` becomes the child's XDG_DATA_HOME, so its game directory is the test's.
    explicit LauncherProcess(const QString &data_home);
    ~LauncherProcess();

    void start();
    // Waits for the process to end; returns its exit code, or -1000 on a time-out or crash.
    int wait_for_exit(int timeout_ms = 30000);
    QStringList opened_urls() const;
    QProcess &process() { return child; }

private:
    QTemporaryDir tools;
    QString data_home;
    QProcess child;
};
