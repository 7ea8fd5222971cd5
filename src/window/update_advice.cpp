#include "window/update_advice.h"

#include <QCoreApplication>

// The error texts name the file and what went wrong with it; these say what to do about it.
// The same advice stands in the README's table of errors.
QString advice_for_error(int error_code)
{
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
