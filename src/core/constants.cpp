#include "core/constants.h"

#include "core/manifest.h"
#include "core/version.h"

const QString LAUNCHER_VERSION = QStringLiteral(WT_LAUNCHER_VERSION);
// Servers may tell launcher versions apart by this header; it always carries our own version.
const QString USER_AGENT = QStringLiteral("WT-Launcher/") + LAUNCHER_VERSION;
// The name is the manifest model's own; the launcher and the publisher use the same one.
const QString MANIFEST_FILE = QString::fromLatin1(Manifest::FILE_NAME);

const QString LAUNCHER_UPDATE_TITLE = QStringLiteral("Launcher Update");
const QString LAUNCHER_OUT_OF_DATE_TEXT = QStringLiteral(
    "Your launcher appears to be out of date. Click 'OK' to download the new version!");
const QString OPEN_FOR_WRITE_ERROR = QStringLiteral("Couldn't open file for write: %1");
const QString OPEN_FOR_READ_ERROR = QStringLiteral("Couldn't open file for read: %1");
const QString EXTRACT_ERROR = QStringLiteral("Couldn't extract archive: %1");
const QString LAUNCHER_VERSION_FORMAT = QStringLiteral("Launcher: %1");
const QString GAME_VERSION_FORMAT = QStringLiteral("Game: %1");
const QString UNKNOWN_VERSION_TEXT = QStringLiteral("Unknown");
const QString CHECKING_FOR_UPDATES_TEXT = QStringLiteral("CHECKING FOR UPDATES...");
const QString UPDATING_FILE_FORMAT = QStringLiteral("Updating file %1 of %2 - %3/%4%5");
