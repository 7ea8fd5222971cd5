#include "window/play_notices.h"

#include "window/update_advice.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

// Free functions have no tr() of their own; this one looks texts up under the window's translation
// context.
QString tr(const char *text)
{
    return QCoreApplication::translate("LauncherWindow", text);
}

// Whether the file starts as the programs this system runs do. A file that does not was never
// going to start, whatever a virus scanner does; told from the content rather than from the
// system's message, which is in the player's language.
bool looks_like_a_program(const QString &program)
{
    QFile file(program);
    if (!file.open(QIODevice::ReadOnly))
        return true; // cannot tell: leave it to the system's own words
    const QByteArray start = file.read(4);
#ifdef Q_OS_WIN
    return start.startsWith("MZ");
#else
    return start.startsWith("\x7f"
                            "ELF") ||
           start.startsWith("#!");
#endif
}

// The system rejected the path itself rather than the file: too long, or a name it does not
// take. Windows says "Invalid name" (or, in other words, that the syntax is wrong).
bool path_refused(const GameStart &start, const QString &program)
{
#ifdef Q_OS_WIN
    constexpr int MAX_PATH_CHARACTERS = 260;
    if (program.size() >= MAX_PATH_CHARACTERS)
        return true;
#else
    Q_UNUSED(program)
#endif
    return start.reason.contains(QLatin1String("Invalid name"), Qt::CaseInsensitive) ||
           start.reason.contains(QLatin1String("File name too long"), Qt::CaseInsensitive);
}

} // namespace

PlayNotice game_not_started(const GameStart &start, const QString &program, bool server_reached,
                            FailureCause server_cause)
{
    const QString failed = tr("The game could not be started: %1");
    const QString not_started = tr("The game could not be started");
    switch (start.outcome) {
    case GameStart::Outcome::NotInstalled:
        if (!server_reached) {
            // What kept the server away decides what to do: a proxy or a certificate is not
            // mended by checking the internet connection.
            const QString advice =
                server_cause == FailureCause::Unknown ||
                        server_cause == FailureCause::ConnectionLost
                    ? tr("Check your internet connection, then press Play again to install it.")
                    : advice_for_error(0, server_cause);
            return {failed.arg(tr("it is not installed yet, and the game's server could not be "
                                  "reached.")),
                    advice, tr("Not installed yet: server not reached")};
        }
        return {failed.arg(tr("wobbleton.exe is missing from the game folder.")),
                tr("Press Play again; if it keeps happening, tell the studio."),
                tr("The game file is missing")};
    case GameStart::Outcome::LeadsOut:
        return {failed.arg(tr("wobbleton.exe in the game folder is a link to a place outside "
                              "it, and the launcher only runs the game it installed.")),
                tr("Delete that link from the game folder, then press Play again."), not_started};
    case GameStart::Outcome::Refused:
    case GameStart::Outcome::Started:
        break;
    }
    if (!looks_like_a_program(program))
        return {failed.arg(tr("wobbleton.exe is not a program this system can run.")),
                tr("Tell the studio that its game file does not run on this system."),
                tr("The game file is not a program")};
    if (path_refused(start, program))
        return {failed.arg(tr("the system does not take its path as the name of a program "
                              "(%1 characters).")
                               .arg(program.size())),
                tr("Tell the studio, with the path of the game folder: %1")
                    .arg(QFileInfo(program).path()),
                not_started};
    // The system's own words say best why it would not run the program.
    return {failed.arg(start.reason),
            tr("Press Play again; if it keeps happening, allow the game in your virus scanner."),
            not_started};
}

PlayNotice another_launcher_updating()
{
    return {tr("Another launcher is updating the game right now."),
            tr("Press Play again once it has finished."), another_launcher_updating_status()};
}

QString another_launcher_updating_status()
{
    return tr("Another launcher is updating");
}

QString server_not_reached_status(bool game_installed, FailureCause cause)
{
    const QString what_play_does =
        game_installed ? tr("Play starts the installed game") : tr("the game is not installed yet");
    QString why;
    switch (cause) {
    case FailureCause::ProxyRefused:
    case FailureCause::ProxyNeedsLogin:
        why = tr("Proxy in the way");
        break;
    case FailureCause::CertificateUntrusted:
    case FailureCause::CertificateExpired:
    case FailureCause::CertificateNotYetValid:
    case FailureCause::CertificateWrongName:
    case FailureCause::SecureConnectionFailed:
        why = tr("Secure connection failed");
        break;
    // Reached, but it had no release to give.
    case FailureCause::NotOnServer:
    case FailureCause::ServerFailed:
        why = tr("No release on the server");
        break;
    default:
        why = tr("Server not reached");
        break;
    }
    return why + QStringLiteral(": ") + what_play_does;
}
