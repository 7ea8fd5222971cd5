#pragma once

#include "window/game_start.h"

#include <QString>

// What the window tells the player when Play cannot go on for a reason that is not an error of
// the update itself: a box's text, and one sentence on what to do.
struct PlayNotice {
    QString text;
    QString advice;
};

// The game did not start. `server_reached`: whether this Play's manifest check reached the
// server, which tells a game not installed yet from one the release left out.
PlayNotice game_not_started(const GameStart &start, bool server_reached);

// Another launcher holds the game folder's update lock: its files are being written.
PlayNotice another_launcher_updating();
// The same for the status line, short enough to stay whole there.
QString another_launcher_updating_status();

// The status line once the check at start-up could not reach the server.
QString server_not_reached_status(bool game_installed);
