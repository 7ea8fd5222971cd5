#include "window/game_start.h"

#include "updater/event_dispatcher.h"
#include "updater/on_disk_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#ifdef Q_OS_WIN
#include <string>
#include <windows.h>
#endif

namespace {

const QString EXECUTABLE_NAME = QStringLiteral("wobbleton.exe");

#ifdef Q_OS_WIN
// The game folder in a form the system starts a program in. CreateProcess takes neither a
// program path nor a working directory of MAX_PATH characters or more, whatever the system's
// long-path setting, though every file below such a folder can be written and read. The
// folder's short (8.3) form names the same folder in far fewer characters; on a volume that
// keeps no short names it comes back unchanged, and the start fails with the system's reason.
QString startable_form(const QString &folder)
{
    const QString native = QDir::toNativeSeparators(QDir::cleanPath(folder));
    if (native.size() + 1 + EXECUTABLE_NAME.size() < MAX_PATH)
        return folder;
    const std::wstring long_form = L"\\\\?\\" + native.toStdWString();
    const DWORD size = GetShortPathNameW(long_form.c_str(), nullptr, 0);
    if (size == 0)
        return folder;
    std::wstring short_form(size, L'\0');
    const DWORD length = GetShortPathNameW(long_form.c_str(), &short_form[0], size);
    if (length == 0 || length >= size)
        return folder;
    short_form.resize(length);
    QString result = QString::fromStdWString(short_form);
    if (result.startsWith(QLatin1String("\\\\?\\")))
        result.remove(0, 4);
    return QDir::fromNativeSeparators(result);
}
#else
QString startable_form(const QString &folder)
{
    return folder;
}
#endif

} // namespace

QString game_executable(const QString &install_dir)
{
    return QDir(install_dir).filePath(EXECUTABLE_NAME);
}

GameStart start_game(QProcess &process, const QString &install_dir)
{
    const QString program = game_executable(install_dir);
    // A link left in the game folder must not make the launcher run, or change the mode of, a
    // program elsewhere on the disk: whatever it points to was never checked against a release.
    if (QFileInfo(program).isSymLink() && !on_disk_path::stays_inside(install_dir, EXECUTABLE_NAME))
        return {GameStart::Outcome::LeadsOut, QString()};
    if (!QFileInfo::exists(program))
        return {GameStart::Outcome::NotInstalled, QString()};
#ifndef Q_OS_WIN
    // Archives carry no permissions, so a freshly unpacked game is not executable yet.
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
#endif
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    remove_event_dispatcher_choice(environment);
    process.setProcessEnvironment(environment);
    // The same folder and program, by names the system can start them by.
    const QString folder = startable_form(install_dir);
    // The launcher's own current directory too: Wine builds the new process's parameters from
    // it, and one over MAX_PATH characters spoils them.
    QDir::setCurrent(folder);
    process.setWorkingDirectory(folder);
    // The launcher never reads what the game prints, and while it waits for the game it would
    // otherwise keep all of it in memory. Discarded rather than forwarded: the launcher is a GUI
    // program with no console on Windows, so there is nowhere to forward to, and the null device
    // gives the game output channels that always accept writes, and an input that is at its end.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const QString startable_program = game_executable(folder);
#ifdef Q_OS_WIN
    if (folder != install_dir) {
        // Named to the system in the "\\?\" form, and quoted on the command line: Wine expands
        // a program it is given otherwise to its long form, into a buffer of MAX_PATH characters
        // that the long form overflows, and then cannot start it. (CreateProcess takes the
        // command line in a buffer it may write to, so that buffer is this copy's own.)
        const std::wstring native = QDir::toNativeSeparators(startable_program).toStdWString();
        const std::wstring application = L"\\\\?\\" + native;
        std::wstring command_line = L"\"" + native + L"\"";
        process.setCreateProcessArgumentsModifier(
            [application, command_line](QProcess::CreateProcessArguments *arguments) mutable {
                arguments->applicationName = application.c_str();
                arguments->arguments = &command_line[0];
            });
    }
#endif
    process.start(startable_program, QStringList(), QIODevice::ReadWrite);
    if (process.waitForStarted(-1))
        return {GameStart::Outcome::Started, QString()};
    return {GameStart::Outcome::Refused, process.errorString()};
}
