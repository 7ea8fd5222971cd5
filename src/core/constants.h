#pragma once

#include <QString>

// Values shared by the window and the updater. The deployment URLs are not here: each launcher
// executable is configured with its own (app/deployment.h) and hands them down from main.

extern const QString LAUNCHER_VERSION;
extern const QString USER_AGENT;
extern const QString MANIFEST_FILE;

extern const QString LAUNCHER_UPDATE_TITLE;
extern const QString LAUNCHER_OUT_OF_DATE_TEXT;
extern const QString OPEN_FOR_WRITE_ERROR;
extern const QString OPEN_FOR_READ_ERROR;
extern const QString EXTRACT_ERROR;
extern const QString LAUNCHER_VERSION_FORMAT;
extern const QString GAME_VERSION_FORMAT;
extern const QString UNKNOWN_VERSION_TEXT;
extern const QString CHECKING_FOR_UPDATES_TEXT;
extern const QString UPDATING_FILE_FORMAT;
