#pragma once

#include <QString>

class QProcess;

// The game's executable inside the game directory. It is always started by this full path,
// never by its bare name, so the platform's program search cannot pick up another file.
QString game_executable(const QString &install_dir);

// Starts the game with the game directory as its working directory and no arguments. The
// program and its arguments go to the process separately, so the blank and apostrophe in the
// game directory's path are never split. The game's input and output are the null device:
// nothing it prints is kept. Returns false when the game could not be started.
bool start_game(QProcess &process, const QString &install_dir);
