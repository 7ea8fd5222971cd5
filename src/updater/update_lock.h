#pragma once

#include <QLockFile>
#include <QString>

// The lock an update holds in the game directory, so that a second launcher (a second start,
// another user session) leaves the folder alone while the first one writes there. Released
// when the object goes.
class UpdateLock {
public:
    static constexpr const char *FILE_NAME = "wt-launcher-update.lock";

    explicit UpdateLock(const QString &game_dir);

    enum class Outcome {
        Held,          // this launcher may write
        HeldElsewhere, // another launcher that is still running is updating
        Unavailable,   // no lock can be made there at all (no folder yet, no permission)
    };
    // Takes the lock without waiting. A lock whose owner is gone is taken over: one naming a
    // process that no longer runs, and one whose owner never got to write its name (a crash or
    // power cut right after creating it) once it is old enough that no owner is still writing.
    Outcome acquire();

private:
    QString path;
    QLockFile file;
};
