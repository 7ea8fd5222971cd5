#include "app/deployment.h"
#include "app/extra_ca.h"
#include "app/single_instance.h"
#include "updater/event_dispatcher.h"
#include "window/launcher_window.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>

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
    QMessageBox box(QMessageBox::Information, QStringLiteral("Wobbleton Launcher"),
                    QStringLiteral("Quillmoor's Wobbleton is already running."), QMessageBox::Ok);
    box.setInformativeText(QStringLiteral("The launcher comes back when the game ends."));
    box.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    use_qt_event_dispatcher();
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication application(argc, argv);
    // The game directory lies below the data location named after the application.
    QCoreApplication::setApplicationName(QStringLiteral("Quillmoor's Wobbleton"));
    // Every window of the launcher, message boxes and the launcher-update prompt included,
    // carries its icon, in the title bar and in the taskbar.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/ico/assets/icon.ico")));

    // A second launcher brings the first one to the front and ends, successfully: the player
    // asked for the launcher and has it.
    const QString data_folder =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    SingleInstance instance(private_instance_folder(data_folder),
                            single_instance_key(data_folder + QStringLiteral("/win32")));
    switch (instance.claim()) {
    case SingleInstance::Claim::First:
        break;
    case SingleInstance::Claim::GameRunning:
        say_game_is_running();
        return 0;
    case SingleInstance::Claim::Activated:
        return 0;
    }

    QFontDatabase::addApplicationFont(QStringLiteral(":/ttf/assets/Impress.ttf"));
    // Demo and test builds trust their own CA; production builds have none configured.
    trust_extra_ca();

    // Requests that come while the window is still being built are answered by its first show.
    QPointer<QWidget> shown;
    QObject::connect(&instance, &SingleInstance::activation_requested, [&shown] {
        if (shown)
            bring_to_front(*shown);
    });

    LauncherWindow window(deployment_settings());
    QObject::connect(&window, &LauncherWindow::game_running, &instance,
                     &SingleInstance::set_game_running);
    // Closed during an update, the process lives on until a running extraction ends; the next
    // start must not find it in the way, with no window to come to the front.
    QObject::connect(&application, &QGuiApplication::lastWindowClosed, &instance,
                     &SingleInstance::release);
    window.show();
    shown = &window;
    return application.exec();
}
