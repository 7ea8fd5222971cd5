#include "window/update_advice.h"

#include <QCoreApplication>

// The error texts name the file and what went wrong with it; these say what to do about it,
// following the cause when the updater knows it. The same advice stands in the table
// of errors in docs/players.md.
QString advice_for_error(int error_code, FailureCause cause)
{
    switch (cause) {
    case FailureCause::DiskFull:
        return QCoreApplication::translate(
            "LauncherWindow", "The disk is full: free some disk space, then press Play again.");
    case FailureCause::ReadOnly:
        return QCoreApplication::translate(
            "LauncherWindow", "The game folder cannot be written to (it is read-only or belongs "
                              "to another user): make it writable, then press Play again.");
    case FailureCause::Stalled:
        return QCoreApplication::translate(
            "LauncherWindow", "The connection to the server stalled: check your internet "
                              "connection, then press Play again.");
    case FailureCause::LockInTheWay:
        return QCoreApplication::translate(
            "LauncherWindow", "Something in the game folder that cannot be removed has the name "
                              "of the launcher's lock: delete wt-launcher-update.lock there, "
                              "then press Play again.");
    case FailureCause::Unknown:
        break;
    }
    switch (error_code) {
    case 902:
        return QCoreApplication::translate(
            "LauncherWindow", "Close the game, free some disk space, then press Play again.");
    case 903:
        return QCoreApplication::translate(
            "LauncherWindow", "Press Play again; if it keeps happening, allow the game folder "
                              "in your virus scanner.");
    case 904:
        return QCoreApplication::translate(
            "LauncherWindow", "Press Play again; if the same file fails every time, tell the "
                              "studio that its copy on the server is broken.");
    default:
        return QCoreApplication::translate("LauncherWindow", "Press Play to try again.");
    }
}
