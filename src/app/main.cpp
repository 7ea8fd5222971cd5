#include "app/deployment.h"
#include "app/extra_ca.h"
#include "updater/event_dispatcher.h"
#include "window/launcher_window.h"

#include <QApplication>
#include <QFontDatabase>

int main(int argc, char *argv[])
{
    use_qt_event_dispatcher();
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication application(argc, argv);
    // The game directory lies below the data location named after the application.
    QCoreApplication::setApplicationName(QStringLiteral("Quillmoor's Wobbleton"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/ttf/assets/Impress.ttf"));
    // Demo and test builds trust their own CA; production builds have none configured.
    trust_extra_ca();

    LauncherWindow window(deployment_settings());
    window.show();
    return application.exec();
}
