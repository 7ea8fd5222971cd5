#include "window/game_start.h"

#include "updater/event_dispatcher.h"
#include "updater/on_disk_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

const QString EXECUTABLE_NAME = QStringLiteral("wobbleton.exe");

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
    process.setWorkingDirectory(install_dir);
    // The launcher never reads what the game prints, and while it waits for the game it would
    // otherwise keep all of it in memory. Discarded rather than forwarded: the launcher is a GUI
    // program with no console on Windows, so there is nowhere to forward to, and the null device
    // gives the game output channels that always accept writes, and an input that is at its end.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, QStringList(), QIODevice::ReadWrite);
    if (process.waitForStarted(-1))
        return {GameStart::Outcome::Started, QString()};
    return {GameStart::Outcome::Refused, process.errorString()};
}
