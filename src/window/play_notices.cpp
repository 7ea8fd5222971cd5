/*
 * Words the messages for a Play that ends without the game and for a server that did not answer. A
 * notice pairs what happened with what the player can do about it; the status texts are single
 * short lines. Everything is built anew from the arguments on each call.
 */
#include "window/play_notices.h"

#include <QCoreApplication>

namespace {

// Free functions have no tr() of their own; this one looks texts up under the window's translation
// context.
QString tr(const char *text)
{
    return QCoreApplication::translate("LauncherWindow", text);
}

} // namespace

PlayNotice game_not_started(const GameStart &start, bool server_reached)
{
    const QString failed = tr("The game could not be started: %1");
    switch (start.outcome) {
    case GameStart::Outcome::NotInstalled:
        // The same missing file gets different advice: with server_reached false the player is
        // sent to check the connection, otherwise to press Play again.
        if (!server_reached)
            return {failed.arg(tr("it is not installed yet, and the game's server could not be "
                                  "reached.")),
                    tr("Check your internet connection, then press Play again to install it.")};
        return {failed.arg(tr("wobbleton.exe is missing from the game folder.")),
                tr("Press Play again; if it keeps happening, tell the studio.")};
    case GameStart::Outcome::LeadsOut:
        return {failed.arg(tr("wobbleton.exe in the game folder is a link to a place outside "
                              "it, and the launcher only runs the game it installed.")),
                tr("Delete that link from the game folder, then press Play again.")};
    case GameStart::Outcome::Refused:
    // The window asks for a notice only when the outcome is not Started; it is listed so the
    // switch names each outcome.
    case GameStart::Outcome::Started:
        break;
    }
    // The system's own words say best why it would not run the program.
    return {failed.arg(start.reason),
            tr("Press Play again; if it keeps happening, allow the game in your virus scanner.")};
}

PlayNotice another_launcher_updating()
{
    return {tr("Another launcher is updating the game right now."),
            tr("Press Play again once it has finished.")};
}

QString another_launcher_updating_status()
{
    return tr("Another launcher is updating");
}

QString server_not_reached_status(bool game_installed)
{
    return game_installed ? tr("Server not reached: Play starts the installed game")
                          : tr("Server not reached: the game is not installed yet");
}
