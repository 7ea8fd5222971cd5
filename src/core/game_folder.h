#pragma once

#include <QString>

// Where the game lives on the player's disk: one folder per user, below the per-user data
// location that Qt names after the application. The launcher, its single-instance guard and the
// tests all ask here, so they can never disagree about the folder.
namespace game_folder {

// The name Qt's data locations are named after ("Quillmoor's Wobbleton").
extern const QString APPLICATION_NAME;

// Sets the application name that path() depends on. Must come before the first path(): Qt
// names the data location after whatever name is set at the time it is asked.
void use_application_name();

// <per-user application data location>/win32; not created here.
QString path();

// The game folder below the data location `data_location`: what path() is of Qt's location, for
// a caller (a test) that puts the data location elsewhere.
QString below(const QString &data_location);

} // namespace game_folder
