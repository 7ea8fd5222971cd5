#pragma once

#include <QByteArray>
#include <QDateTime>

// The newest "published" time of a signed release that this user's launcher has accepted, kept
// across runs, one per release key. A release older than it is a replay of one the server was
// allowed to send once, and must not roll the game back to it.
namespace release_history {

// How far past the launcher's own clock a remembered time may lie. A release dated later (a
// studio machine with a wrong clock, or a stolen key) is still installed, but what is
// remembered of it is cut to this, so the honest releases that follow are refused for at most
// this long. A day covers a clock set to local time instead of UTC in any zone (at most 14 h)
// with room to spare, so a player or studio clock that is merely in the wrong zone never cuts
// anything.
constexpr qint64 FUTURE_BOUND_SECONDS = 24 * 60 * 60;

// Invalid when no signed release with this key was accepted yet. `readable` is set false when
// the settings file exists but cannot be read (a folder in its place, no permission).
QDateTime newest_accepted(const QByteArray &public_key_line, bool *readable = nullptr);

// Records `published` for this key, cut to `now` plus FUTURE_BOUND_SECONDS, unless what is kept
// is that new already; older times never replace newer ones. False when it had to be written
// and could not be: the caller must then not use the release, or the next start would accept
// an older one without a word.
bool remember_accepted(const QByteArray &public_key_line, const QDateTime &published,
                       const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace release_history
