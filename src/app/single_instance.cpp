#include "app/single_instance.h"

#include "app/instance_files_cleanup.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

const QByteArray ACTIVATE = "activate\n";
// The first launcher may hold the lock a moment before it listens.
constexpr int CONNECT_PATIENCE_MS = 3000;

} // namespace

QString single_instance_key(const QString &game_directory)
{
    // The game folder lies below the user's own data folder, so its path tells users apart too;
    // hashed, because socket and pipe names are short and may not hold every character.
    const QByteArray digest = QCryptographicHash::hash(QDir::cleanPath(game_directory).toUtf8(),
                                                       QCryptographicHash::Sha1);
    return QStringLiteral("wt-launcher-") + QString::fromLatin1(digest.toHex().left(20));
}

QString private_instance_folder(const QString &data_folder)
{
#ifndef Q_OS_WIN
    // Qt hands the runtime folder out only when it belongs to this user with mode 700; without
    // XDG_RUNTIME_DIR it would make one in the shared temporary folder, which is what this
    // avoids.
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (!runtime.isEmpty())
            return runtime;
    }
#endif
    QDir().mkpath(data_folder);
    return data_folder;
}

SingleInstance::SingleInstance(const QString &folder, const QString &key)
    : lock_path(QDir(folder).filePath(key + QStringLiteral(".lock"))),
#ifdef Q_OS_WIN
      // A pipe name, in the session's namespace; the lock file decides who runs.
      socket_name(key),
#else
      // A path: the socket file lies in the private folder, where no one else can listen.
      socket_name(QDir(folder).filePath(key)),
#endif
      game_marker_path(QDir(folder).filePath(key + QStringLiteral(".game"))), lock(lock_path)
{
    // A launcher that crashed leaves its lock behind; QLockFile sees that its process is gone.
    lock.setStaleLockTime(0);
    connect(&server, &QLocalServer::newConnection, this, &SingleInstance::accept_connections);
}

SingleInstance::~SingleInstance()
{
    release();
}

bool SingleInstance::take_lock()
{
    if (lock.tryLock(0))
        return true;
    if (lock.error() != QLockFile::LockFailedError)
        return false;
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock.getLockInfo(&pid, &host, &application)) {
        // A lock that names this very process is a leftover: this process has not taken it
        // yet. A killed launcher's number comes back soon where numbers are handed out from a
        // small range (Wine gives every launcher the same one), and QLockFile would take it for
        // a live holder. Any other readable lock is a launcher that runs (one that is gone was
        // taken over above).
        if (pid == QCoreApplication::applicationPid() && host == QSysInfo::machineHostName() &&
            lock.removeStaleLockFile())
            return lock.tryLock(0);
        return false;
    }

    // Empty (a crash between creating the file and writing it), not a lock's content, or not
    // readable: no launcher holds such a file, since a live one writes it at once and keeps it
    // locked. QLockFile would wait for it for ever. The removal checks that lock, so a launcher
    // in the middle of writing its file keeps it.
    const QFileInfo file(lock_path);
    if (!lock.removeStaleLockFile() && (!file.isReadable() || !file.isWritable()))
        QFile::remove(lock_path);
    return lock.tryLock(0);
}

SingleInstance::Claim SingleInstance::claim()
{
    if (take_lock()) {
        owner = true;
        QFile::remove(game_marker_path);
        // A socket left by a crashed launcher would make listen() fail.
        QLocalServer::removeServer(socket_name);
        server.setSocketOptions(QLocalServer::UserAccessOption);
        server.listen(socket_name);
        instance_files_cleanup::arm({lock_path, server.fullServerName(), game_marker_path});
        return Claim::First;
    }

    // The first launcher waits for the game with its window hidden and cannot answer then.
    if (QFileInfo::exists(game_marker_path))
        return Claim::GameRunning;

    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < CONNECT_PATIENCE_MS) {
        QLocalSocket socket;
        socket.connectToServer(socket_name);
        if (socket.waitForConnected(500)) {
#ifdef Q_OS_WIN
            // Windows lets only the foreground process bring a window to the front; this one,
            // just started by the player, hands that right on to the first launcher.
            AllowSetForegroundWindow(ASFW_ANY);
#endif
            socket.write(ACTIVATE);
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return Claim::Activated;
        }
        QThread::msleep(100);
    }
    // The lock is held by a launcher that runs, but nobody answers: still not ours to run
    // beside it.
    return Claim::Activated;
}

void SingleInstance::set_game_running(bool running)
{
    if (!owner)
        return;
    if (running) {
        QFile marker(game_marker_path);
        marker.open(QIODevice::WriteOnly);
    } else {
        QFile::remove(game_marker_path);
    }
}

void SingleInstance::release()
{
    if (!owner)
        return;
    owner = false;
    // From here on the files may be the next launcher's: never remove them at exit.
    instance_files_cleanup::disarm();
    server.close();
    QFile::remove(game_marker_path);
    lock.unlock();
}

void SingleInstance::accept_connections()
{
    while (QLocalSocket *socket = server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->readAll().contains(ACTIVATE.trimmed()))
                emit activation_requested();
        });
    }
}
