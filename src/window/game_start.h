#pragma once

#include <QString>

class QProcess;

// The game's executable inside the game directory. It is always started by this full path,
// never by its bare name, so the platform's program search cannot pick up another file.
QString game_executable(const QString &install_dir);

// How a start of the game went.
struct GameStart {
    enum class Outcome {
        Started,
        NotInstalled, // no wobbleton.exe in the game folder
        LeadsOut,     // wobbleton.exe is a link to a place outside the game folder (or nowhere)
        Refused,      // the system would not run it; `reason` says why in its own words
    };
    Outcome outcome = Outcome::Started;
    QString reason;
};

// Makes the game directory the current directory and starts the game there, with no arguments. The
// program and its arguments go to the process separately, so the blank and apostrophe in the
// game directory's path are never split. The game's input and output are the null device:
// nothing it prints is kept. Nothing outside the game folder is run or has its mode changed.
GameStart start_game(QProcess &process, const QString &install_dir);
