#pragma once

#include <QString>

// Where a path below the game folder really leads on disk. The manifest's rules only look at the
// text; a symbolic link, junction or mount point left inside the game folder (by the player, a
// tool or another program) can still send a write somewhere else entirely.
namespace on_disk_path {

// True when `relative` below `root`, walked one name at a time the way the system walks it,
// every link on the way resolved, never leaves `root`, not even for a step in between (a folder
// made on the way out would already be outside). The last name counts too: a link there is
// judged by where it points. A link that leads nowhere fails, since what it points to may appear
// later. Names that do not exist yet are taken as written. Meant for paths the lexical rules of
// game_paths have already let through.
bool stays_inside(const QString &root, const QString &relative);

} // namespace on_disk_path
