#pragma once

#include <QDateTime>

// The newest "published" time of a signed release that this user's launcher has accepted, kept
// across runs. A release older than it is a replay of one the server was allowed to send once,
// and must not roll the game back to it.
namespace release_history {

// Invalid when no signed release was accepted yet.
QDateTime newest_accepted();

// Keeps `published` when it is newer than what is kept; older times never replace newer ones.
void remember_accepted(const QDateTime &published);

} // namespace release_history
