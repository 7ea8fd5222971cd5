#pragma once

#include "core/game_paths.h"
#include "native/native_lock.h"

#include <QString>
#include <QStringList>

// The lock an update holds in the game directory, so that a second launcher (a second start,
// another user session) leaves the folder alone while the first one writes there. Held through
// the system's file lock, which ends with its process however that ends. Released, and its file
// deleted, when the object goes.
class UpdateLock {
public:
    static constexpr const char *FILE_NAME = game_paths::UPDATE_LOCK_NAME;

    explicit UpdateLock(const QString &game_dir);
    // Whatever way a run ends in this process, it has dealt with its own files by then: the
    // record goes, and with it the lock file. Only a launcher that is killed leaves it.
    ~UpdateLock();

    enum class Outcome {
        Held,          // this launcher may write
        HeldElsewhere, // another launcher that is still running is updating
        Unavailable,   // no lock can be made there at all (no folder yet, no permission)
        Blocked,       // something that is no lock file has the name and cannot be removed
    };
    // Takes the lock without waiting. Whatever has the lock's name without being a plain file (a
    // folder, a link, a FIFO, a device) is never opened or read: it is removed, a folder with
    // everything in it, and the lock made afresh; when it cannot be removed, Blocked.
    Outcome acquire();

    // The keys whose archives and partial files this launcher is writing, kept in the lock file
    // (one a line; keys hold no control characters) so that a launcher killed meanwhile tells the
    // next holder what it left behind. left_behind() is what the previous holder had set when
    // this one took the lock; a lock file of one key, as older launchers write it, is one line.
    void set_in_flight(const QStringList &keys);
    QStringList left_behind() const { return previous_in_flight; }

    QString file_path() const { return path; }

private:
    QString path;
    native_lock::LockFile file;
    QStringList previous_in_flight;
};
