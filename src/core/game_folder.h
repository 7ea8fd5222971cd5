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

} // namespace game_folder
