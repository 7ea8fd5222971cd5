#pragma once

#include <QHash>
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

// The same walk for many paths below one root in a row, as the file check makes them: the root
// is resolved once and every folder on the way looked at once, so thousands of files in a few
// folders cost a few system calls each rather than one per folder per file. What it has seen is
// taken to stay as it was for the object's (short) life.
class Walker {
public:
    explicit Walker(const QString &root);
    // Folders are remembered whole; of a file, only the folders on its way.
    enum class Last { File, Folder };
    bool stays_inside(const QString &relative, Last last = Last::File);

private:
    QString real_root; // empty when the root does not exist yet
    // Each prefix of a path walked so far, as written, to the real place it names; empty once
    // it has left the root.
    QHash<QString, QString> real_prefixes;
};

} // namespace on_disk_path
