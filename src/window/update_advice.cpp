/*
 * Turns a failed update into one translated sentence telling the player what to do.
 * advice_for_error looks at the cause first and at the numeric code only when the cause gives no
 * answer, so a new cause needs its own case to have an effect. The certificate causes go on to
 * certificate_advice, which keeps their wordings together. Both pick fixed sentences and pass them
 * through tr, so the result depends on the arguments and the installed translation only.
 */
#include "window/update_advice.h"

#include <QCoreApplication>

namespace {

// A free function has no class to take a translation context from, so this one names
// LauncherWindow itself. The context is part of the lookup: under another one the catalogue's
// entries would not be found, and translate would return the English text unchanged.
QString tr(const char *text)
{
    return QCoreApplication::translate("LauncherWindow", text);
}

// The certificate problem in words a player can repeat to whoever runs the server or the
// network; each ends the sentence that says what to do.
QString certificate_advice(FailureCause cause)
{
    // advice_for_error sends five causes here and four have a case; the fifth,
    // SecureConnectionFailed, takes the default, which names no reason.
    switch (cause) {
    case FailureCause::CertificateUntrusted:
        return tr("The secure connection to the game's server failed because its certificate is "
                  "not from an authority this computer trusts: tell the studio, or the network's "
                  "administrator if you play on a school or office network.");
    case FailureCause::CertificateExpired:
        return tr("The secure connection to the game's server failed because its certificate has "
                  "expired: check this computer's date and time; if they are right, tell the "
                  "studio.");
    case FailureCause::CertificateNotYetValid:
        return tr("The secure connection to the game's server failed because its certificate is "
                  "not valid yet: check this computer's date and time, then press Play again.");
    case FailureCause::CertificateWrongName:
        return tr("The secure connection to the game's server failed because its certificate is "
                  "made out to another name: tell the studio, or the network's administrator if "
                  "you play on a school or office network.");
    default:
        return tr("The secure connection to the game's server could not be set up: press Play "
                  "again; if it keeps happening, tell the studio.");
    }
}

} // namespace

// The error texts name the file and what went wrong with it; these say what to do about it,
// following the cause when the updater knows it, so that only a file that really arrived broken
// is blamed on the studio. The same advice stands in the table of errors in docs/players.md.
QString advice_for_error(int error_code, FailureCause cause)
{
    // Every cause but Unknown returns from this switch, so the code cannot override it: 902 with
    // DiskFull gives the disk sentence alone, while 902 with Unknown also asks to close the game.
    // Without a default, a compiler that checks enum switches can point out an enumerator added
    // later.
    switch (cause) {
    case FailureCause::NotOnServer:
        return tr("The game's server does not have this file right now: press Play again in a "
                  "few minutes; if it keeps happening, tell the studio.");
    case FailureCause::ServerFailed:
        return tr("The game's server ran into a problem of its own: wait a few minutes, then "
                  "press Play again.");
    case FailureCause::ConnectionLost:
        return tr("The connection to the game's server was lost: check your internet "
                  "connection, then press Play again.");
    case FailureCause::Stalled:
        return tr("The connection to the server stalled: check your internet connection, then "
                  "press Play again.");
    case FailureCause::CertificateUntrusted:
    case FailureCause::CertificateExpired:
    case FailureCause::CertificateNotYetValid:
    case FailureCause::CertificateWrongName:
    case FailureCause::SecureConnectionFailed:
        return certificate_advice(cause);
    case FailureCause::ProxyRefused:
        return tr("The proxy server this computer goes through refused or dropped the "
                  "connection: check the proxy settings, or ask the network's administrator, "
                  "then press Play again.");
    case FailureCause::ProxyNeedsLogin:
        return tr("The proxy server this computer goes through asks for a login the launcher "
                  "cannot give: ask the network's administrator to let the game's server "
                  "through, then press Play again.");
    case FailureCause::Damaged:
        return tr("The file arrived whole but damaged: press Play again; if the same file fails "
                  "every time, tell the studio that its copy on the server is broken.");
    case FailureCause::DiskFull:
        return tr("The disk is full: free some disk space, then press Play again.");
    case FailureCause::ReadOnly:
        return tr("The game folder cannot be written to (it is read-only or belongs to another "
                  "user): make it writable, then press Play again.");
    // The lock's file name is written out inside the sentence, so translations must keep it as it
    // is, and a renamed lock needs this text changed too.
    case FailureCause::LockInTheWay:
        return tr("Something in the game folder that cannot be removed has the name of the "
                  "launcher's lock: delete wt-launcher-update.lock there, then press Play "
                  "again.");
    case FailureCause::Unknown:
        break;
    }
    // Here the code alone has to do: 903 suggests the virus scanner, and a code with no case, such
    // as 0, gets the plain advice to try again.
    switch (error_code) {
    case 902:
        return tr("Close the game, free some disk space, then press Play again.");
    case 903:
        return tr("Press Play again; if it keeps happening, allow the game folder in your virus "
                  "scanner.");
    case 904:
        return tr("Press Play again; if the same file fails every time, tell the studio.");
    default:
        return tr("Press Play to try again.");
    }
}
