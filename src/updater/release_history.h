#pragma once

#include "core/release_acceptance.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The newest signed release that this user's launcher has accepted, kept across runs, one per
// release key, in launcher.ini in the launcher's settings folder. A release older than it is a
// replay of one the server was allowed to send once, and must not roll the game back to it.
//
// The file lies outside the game folder, so it is never read or written through a link: a
// folder, a link (to a file, a device, or nowhere), a FIFO or a device in its place is read as a
// history that cannot be read, and left as it is; a new history replaces the file in one step
// (a new file renamed over it), so a reader sees the old one or the new one, never half of one.
namespace release_history {

// How far past the launcher's own clock a time that launchers before the release number
// remembered may lie when it is read as the floor. A day covers a clock set to local time
// instead of UTC in any zone (at most 14 h) with room to spare.
constexpr qint64 FUTURE_BOUND_SECONDS = 24 * 60 * 60;

// The history file's path.
QString file_path();

// What is kept for this key. A time that launchers before the release number kept is given as
// the floor, cut to `now` plus FUTURE_BOUND_SECONDS, until a numbered release is recorded.
release_acceptance::History read(const QByteArray &public_key_line,
                                 const QDateTime &now = QDateTime::currentDateTimeUtc());

// Records `release` as this key's newest, the other keys' entries kept as they are. False when
// it could not be written (or read back): the caller must then not use the release. Never
// replaces a history that cannot be read.
bool record(const QByteArray &public_key_line, qint64 release);

} // namespace release_history
