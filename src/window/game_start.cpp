#include "window/game_start.h"

#include "updater/event_dispatcher.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

QString game_executable(const QString &install_dir)
{
    return QDir(install_dir).filePath(QStringLiteral("wobbleton.exe"));
}

bool start_game(QProcess &process, const QString &install_dir)
{
    const QString program = game_executable(install_dir);
#ifndef Q_OS_WIN
    // Archives carry no permissions, so a freshly unpacked game is not executable yet.
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
#endif
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    remove_event_dispatcher_choice(environment);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(install_dir);
    process.start(program, QStringList(), QIODevice::ReadWrite);
    return process.waitForStarted(-1);
}
