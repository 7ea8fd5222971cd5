/*
 * Carries out the end-to-end tests' actions on an X display by running command-line tools and
 * reading what they print. Windows are passed around as the decimal ids that xdotool prints, and a
 * picture of a window is cut from a screenshot of the root window. The tools find their display
 * through DISPLAY, which OwnDisplay changes for its lifetime, so it must be constructed before the
 * windows and launchers meant for it. LauncherProcess builds the child's environment when it is
 * started and so picks up the display of that moment.
 */
#include "desktop_driver.h"

#include "window/form_geometry.h"
#include "window_probes.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace desktop {

namespace {

// Blocks until xdotool ends, for at most 10 seconds. If it cannot be started the output is empty,
// which callers read as no window found.
QString xdotool(const QStringList &arguments, int *exit_code = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10000);
    if (exit_code)
        *exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

QStringList visible_windows(const QString &title_pattern)
{
    return xdotool({"search", "--onlyvisible", "--name", title_pattern})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Asks again about every 100 ms and takes the first match. QTest::qWait keeps this process's event
// loop running between the tries.
QString wait_for_window(const QString &title_pattern, int timeout_ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeout_ms) {
        const QStringList windows = visible_windows(title_pattern);
        if (!windows.isEmpty())
            return windows.first();
        QTest::qWait(100);
    }
    return QString();
}

QRect window_geometry(const QString &window)
{
    QRect rect;
    // With --shell the answer is one NAME=value pair on each line. When the window is gone no line
    // matches and the rectangle stays empty.
    const QStringList lines = xdotool({"getwindowgeometry", "--shell", window}).split('\n');
    for (const QString &line : lines) {
        const int value = line.section('=', 1).toInt();
        // moveLeft and moveTop keep the size, while setWidth and setHeight keep the corner, so the
        // lines may come in any order.
        if (line.startsWith("X="))
            rect.moveLeft(value);
        else if (line.startsWith("Y="))
            rect.moveTop(value);
        else if (line.startsWith("WIDTH="))
            rect.setWidth(value);
        else if (line.startsWith("HEIGHT="))
            rect.setHeight(value);
    }
    return rect;
}

bool has_window_icon(const QString &window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {"-id", window, "_NET_WM_ICON"});
    xprop.waitForFinished(10000);
    // xprop prints this beginning only when the property exists; for a window without an icon it
    // prints "not found" instead.
    return xprop.readAllStandardOutput().startsWith("_NET_WM_ICON(CARDINAL) =");
}

bool wait_for_play_button(const QString &window, int timeout_ms)
{
    return QTest::qWaitFor(
        [&window] {
            const QImage image = window_image(window);
            if (image.isNull())
                return false;
            // Screen pixels for each pixel of the form, such as 1.5 for a window shown at one and
            // a half times its size. It carries the probe area over to the screenshot.
            const qreal scale = image.width() / qreal(form_geometry::SHOWN_WINDOW.width());
            const QRect area = window_probes::scaled(window_probes::PLAY_BODY, scale);
            qint64 red = 0, green = 0, blue = 0, count = 0;
            for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y)
                for (int x = area.left(); x <= area.right() && x < image.width(); ++x) {
                    const QRgb pixel = image.pixel(x, y);
                    red += qRed(pixel);
                    green += qGreen(pixel);
                    blue += qBlue(pixel);
                    ++count;
                }
            // Compares sums with 25 * count instead of dividing: the average green must exceed the
            // average red and blue by more than 25. With 100 pixels and a red sum of 8000, green
            // must be above 10500.
            return count > 0 && green > red + 25 * count && green > blue + 25 * count;
        },
        timeout_ms);
}

void map_window(const QString &window)
{
    xdotool({"windowmap", "--sync", window});
}

void click(const QPoint &p)
{
    xdotool({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())});
    // Lets the program see the pointer arrive before the button goes down.
    QTest::qWait(100);
    xdotool({"click", "1"});
}

void move_pointer_away()
{
    // The X server keeps the pointer on the screen, so a far too large position ends in the corner
    // whatever the screen's size.
    xdotool({"mousemove", "--sync", "--screen", "0", "100000", "100000"});
}

void drag(const QPoint &from, const QPoint &to)
{
    xdotool({"mousemove", "--sync", QString::number(from.x()), QString::number(from.y())});
    xdotool({"mousedown", "1"});
    QTest::qWait(150);
    // In steps, as a hand moves; a single jump may arrive as one motion event or none.
    for (int step = 1; step <= 10; ++step) {
        // Multiplies before dividing, because a QPoint is rounded to whole pixels. Over 14 pixels,
        // dividing first would give steps of 1 and end at 10; this way step 10 lands exactly on
        // `to`.
        const QPoint p = from + (to - from) * step / 10;
        xdotool({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())});
        QTest::qWait(30);
    }
    xdotool({"mouseup", "1"});
    QTest::qWait(200);
}

void press_keys(const QString &window, const QStringList &keys)
{
    // Without a window manager, keyboard focus follows the pointer.
    xdotool({"mousemove", "--window", window, "20", "20"});
    QTest::qWait(100);
    // Without a --window option the keys go to whichever window has the focus, hence the pointer
    // move before it.
    xdotool(QStringList{"key"} + keys);
}

// The image is loaded into memory before the temporary folder is removed on return. If import
// fails there is no file, and the QImage is null.
QImage screenshot()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("screen.png");
    QProcess::execute("import", {"-window", "root", file});
    return QImage(file);
}

// Cut from the whole screen, so another window lying over this one appears in the picture. Tests
// can use that to see whether a window is in front.
QImage window_image(const QString &window)
{
    return screenshot().copy(window_geometry(window));
}

QString keep_artifact(const QImage &image, const QString &name)
{
    // Without the variable, pictures go to the system's temporary folder. An earlier picture of
    // the same name is overwritten.
    QString folder = qEnvironmentVariable("WT_TEST_ARTIFACTS");
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    image.save(path);
    return path;
}

WindowManagerRequests::WindowManagerRequests()
{
    // Line-buffered, so each event can be read as soon as it arrives.
    xev.start(QStringLiteral("stdbuf"), {"-oL", "xev", "-root", "-event", "structure"});
    xev.waitForStarted();
    // xev prints nothing until the first event; give it the moment it needs to listen.
    QTest::qWait(500);
}

// xev would run on without end, so it is killed and then reaped.
WindowManagerRequests::~WindowManagerRequests()
{
    xev.kill();
    xev.waitForFinished(5000);
}

// Does not wait for an event. Callers repeat it and let the event loop run in between, so that
// QProcess can take in new output.
bool WindowManagerRequests::received(const QString &window, const QString &message_type)
{
    // Each read returns just what is new, so it is added to the log; a request seen once can still
    // be asked about later.
    log += QString::fromUtf8(xev.readAllStandardOutput());
    // ClientMessage event, serial 19, synthetic YES, window 0x400006,
    //     message_type 0xf9 (WM_CHANGE_STATE), format 32
    const QString about_window =
        QStringLiteral("ClientMessage event, serial \\d+, synthetic YES, window 0x%1,\n\\s*"
                       "message_type 0x[0-9a-f]+ \\(%2\\)")
            .arg(QString::number(window.toULongLong(), 16),
                 QRegularExpression::escape(message_type));
    // The ids from xdotool are decimal and xev prints hex, so 4194310 is searched for as 0x400006.
    // The type's name is escaped to be matched literally.
    return log.contains(QRegularExpression(about_window));
}

namespace {

QString run_tool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

// Starts things in the order they depend on each other: server, DISPLAY, window manager, work
// area. Each early return leaves `started` false, so callers must check ready() first. The
// destructor also cleans up after a partial start.
OwnDisplay::OwnDisplay(const Options &options)
    : options(options), previous_display(qgetenv("DISPLAY"))
{
    // -displayfd: the server picks a free number and says which.
    server.start(QStringLiteral("Xvfb"),
                 {"-displayfd", "1", "-screen", "0",
                  QString("%1x%2x24").arg(options.screen.width()).arg(options.screen.height()),
                  "-dpi", "96", "-nolisten", "tcp", "-noreset"});
    if (!server.waitForStarted(10000))
        return;
    QElapsedTimer clock;
    clock.start();
    QByteArray number;
    // The number may arrive in pieces, and only the line break shows that it is complete: "1"
    // could be the start of "10".
    while (!number.contains('\n') && clock.elapsed() < 20000) {
        server.waitForReadyRead(200);
        number += server.readAllStandardOutput();
    }
    if (!number.contains('\n'))
        return;
    // Set before anything else is started, since child processes inherit the variable from this
    // one.
    qputenv("DISPLAY", ":" + number.trimmed());

    if (options.window_manager) {
        manager.start(QStringLiteral("openbox"), {"--sm-disable"});
        if (!manager.waitForStarted(10000))
            return;
        // It is up once it has claimed the screen.
        const bool managing = QTest::qWaitFor(
            [] {
                return run_tool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"})
                    .contains("window id");
            },
            10000);
        if (!managing)
            return;
    }
    if (options.taskbar_height > 0) {
        // What a desktop's panel leaves for windows, as the window manager publishes it.
        const QRect free = available();
        // Done after the window manager is up, so that a value it publishes while starting does
        // not replace this one. A 1920x1080 screen with a 54-pixel taskbar gives "0, 0, 1920,
        // 1026".
        run_tool("xprop", {"-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
                           QString("%1, %2, %3, %4")
                               .arg(free.x())
                               .arg(free.y())
                               .arg(free.width())
                               .arg(free.height())});
    }
    started = true;
}

OwnDisplay::~OwnDisplay()
{
    // The window manager is a client of the server and so goes first. Each gets 5 seconds to end
    // by itself before it is killed.
    for (QProcess *process : {&manager, &server}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }
    qputenv("DISPLAY", previous_display);
}

QRect OwnDisplay::available() const
{
    return QRect(QPoint(0, 0), options.screen - QSize(0, options.taskbar_height));
}

// Writes the whole resource property of the root window, and the destructor removes it without
// restoring an earlier value. Two of these must therefore not overlap on one display.
FontDpi::FontDpi(const QString &dpi)
{
    if (!dpi.isEmpty())
        run_tool("xprop", {"-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                           "Xft.dpi:\t" + dpi + "\n"});
}

FontDpi::~FontDpi()
{
    run_tool("xprop", {"-root", "-remove", "RESOURCE_MANAGER"});
}

} // namespace desktop

LauncherProcess::LauncherProcess(const QString &data_home, const QString &executable)
    : tools(QDir::tempPath() + QStringLiteral("/wt-e2e-tools-XXXXXX")), data_home(data_home),
      executable(executable)
{
    // Stand-in for the desktop's URL opener: records the URL instead of starting a browser.
    QFile opener(tools.filePath("xdg-open"));
    opener.open(QIODevice::WriteOnly);
    opener.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$WT_OPENED_URLS\"\n");
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

LauncherProcess::~LauncherProcess()
{
    // kill() gives the launcher no chance to clean up, so a test that cares about its exit must
    // end it and call wait_for_exit before this.
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(5000);
    }
}

// Takes effect at the next start(); a launcher already running does not see it.
void LauncherProcess::set_environment(const QString &name, const QString &value)
{
    extra_environment.insert(name, value);
}

void LauncherProcess::start()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    // Data, settings and cache of the launcher all in the test's folder, never the user's.
    env.insert("XDG_DATA_HOME", data_home);
    env.insert("XDG_CONFIG_HOME", data_home + "/config");
    env.insert("XDG_CACHE_HOME", data_home + "/cache");
    env.insert("PATH", tools.path() + ":" + env.value("PATH"));
    env.insert("WT_OPENED_URLS", tools.filePath("opened-urls.txt"));
    // Nothing but the stand-in may be chosen to open a URL.
    for (const char *name :
         {"BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
          "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "QT_QPA_PLATFORMTHEME"})
        env.remove(name);
    // Inserted last, so a value set by the test replaces one of the same name from above.
    env.insert(extra_environment);
    child.setProcessEnvironment(env);
    // The launcher's output goes straight to the test's own, so it cannot be read through
    // process().
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(executable, QStringList());
    child.waitForStarted();
}

int LauncherProcess::wait_for_exit(int timeout_ms)
{
    // Keep our own event loop running: the test's content server lives in this process.
    QElapsedTimer clock;
    clock.start();
    while (child.state() != QProcess::NotRunning && clock.elapsed() < timeout_ms)
        QTest::qWait(50);
    // A normal exit code lies between 0 and 255, so -1000 cannot be mistaken for one. After a
    // time-out the child is still running, and the destructor ends it.
    if (child.state() != QProcess::NotRunning || child.exitStatus() != QProcess::NormalExit)
        return -1000;
    return child.exitCode();
}

QStringList LauncherProcess::opened_urls() const
{
    QFile file(tools.filePath("opened-urls.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}
