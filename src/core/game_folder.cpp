#include "core/game_folder.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace game_folder {

const QString APPLICATION_NAME = QStringLiteral("Quillmoor's Wobbleton");

void use_application_name()
{
    QCoreApplication::setApplicationName(APPLICATION_NAME);
}

QString path()
{
    return below(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
}

QString below(const QString &data_location)
{
    return data_location + QStringLiteral("/win32");
}

} // namespace game_folder
