#include "app/deployment.h"
#include "app/extra_ca.h"
#include "app/screen_fit.h"
#include "app/screen_follow.h"
#include "app/single_instance.h"
#include "core/game_folder.h"
#include "updater/event_dispatcher.h"
#include "updater/proxy_settings.h"
#include "window/form_geometry.h"
#include "window/form_texts.h"
#include "window/launcher_window.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

namespace {

void bring_to_front(QWidget &window)
{
    if (window.isMinimized())
        window.showNormal();
    window.raise();
    window.activateWindow();
}

// A second start while the game runs: the first launcher stays hidden until the game ends, so
// without a word this start would look as if it did nothing.
void say_game_is_running()
{
    QMessageBox box(QMessageBox::Information, QString::fromUtf8(form_texts::WINDOW_TITLE),
                    QStringLiteral("Quillmoor's Wobbleton is already running."), QMessageBox::Ok);
    box.setInformativeText(QStringLiteral("The launcher comes back when the game ends."));
    box.exec();
}

// A launcher in another session of this user holds the game folder, and its window cannot come
// to this session's front; without a word this start would look as if it did nothing.
void say_another_launcher_runs()
{
    QMessageBox box(QMessageBox::Information, QString::fromUtf8(form_texts::WINDOW_TITLE),
                    QStringLiteral("Another launcher is using the game folder."), QMessageBox::Ok);
    box.setInformativeText(QStringLiteral("It may be running in another session on this "
                                          "computer. Close it there, then start the launcher "
                                          "again."));
    box.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    use_qt_event_dispatcher();
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    use_exact_scale_factor();
    shrink_to_fit_primary_screen(argc, argv, form_geometry::SHOWN_WINDOW);
    QApplication application(argc, argv);
    restore_scale_environment();
    // The game directory lies below the data location named after the application.
    game_folder::use_application_name();
    // Every window of the launcher, message boxes and the launcher-update prompt included,
    // carries its icon, in the title bar and in the taskbar.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/ico/assets/icon.ico")));

    // A second launcher brings the first one to the front and ends, successfully: the player
    // asked for the launcher and has it.
    // The guard's files lie in a folder only this user can write: the runtime folder, else the
    // data folder above the game folder.
    const QString game_dir = game_folder::path();
    SingleInstance instance(private_instance_folder(QFileInfo(game_dir).path()),
                            single_instance_key(game_dir));
    switch (instance.claim()) {
    case SingleInstance::Claim::First:
        break;
    case SingleInstance::Claim::GameRunning:
        say_game_is_running();
        return 0;
    case SingleInstance::Claim::Unanswered:
        say_another_launcher_runs();
        return 0;
    case SingleInstance::Claim::Activated:
        return 0;
    }

    QFontDatabase::addApplicationFont(QStringLiteral(":/ttf/assets/Impress.ttf"));
    // Demo and test builds trust their own CA; production builds have none configured.
    trust_extra_ca();
    proxy_settings::use_system_configuration();

    // Requests that come while the window is still being built are answered by its first show.
    QPointer<QWidget> shown;
    QObject::connect(&instance, &SingleInstance::activation_requested, [&shown] {
        if (shown)
            bring_to_front(*shown);
    });

    LauncherWindow window(deployment_settings());
    // Wholly inside the screen's free area, whatever a window manager would choose.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window.move(centred_inside(window.size(), screen->availableGeometry()));
    QObject::connect(&window, &LauncherWindow::game_running, &instance,
                     &SingleInstance::set_game_running);
    // Closed during an update, the process lives on until a running extraction ends; the next
    // start must not find it in the way, with no window to come to the front.
    QObject::connect(&application, &QGuiApplication::lastWindowClosed, &instance,
                     &SingleInstance::release);
    window.show();
    follow_screen(window);
    shown = &window;
    return application.exec();
}
