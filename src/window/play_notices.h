#pragma once

#include "updater/download_error.h"
#include "window/game_start.h"

#include <QString>

// What the window tells the player when Play cannot go on for a reason that is not an error of
// the update itself: a box's text, one sentence on what to do, and a short form for the status
// line, which has room for a few words only and must not cut a sentence in the middle.
struct PlayNotice {
    QString text;
    QString advice;
    QString status;
};

// The game at `program` did not start. `server_reached`: whether this Play's manifest check
// reached the server, which tells a game not installed yet from one the release left out;
// `server_cause` why it was not reached, when it was not.
PlayNotice game_not_started(const GameStart &start, const QString &program, bool server_reached,
                            FailureCause server_cause = FailureCause::Unknown);

// Another launcher holds the game folder's update lock: its files are being written.
PlayNotice another_launcher_updating();
// The same for the status line, short enough to stay whole there.
QString another_launcher_updating_status();

// The status line once the check at start-up could not reach the server, for the `cause` the
// updater saw: a proxy in the way is named, since the player's own connection may be fine.
QString server_not_reached_status(bool game_installed, FailureCause cause = FailureCause::Unknown);
