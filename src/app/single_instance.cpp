#include "app/single_instance.h"

#include "app/instance_files_cleanup.h"
#include "native/native_file.h"
#include "updater/leftover_removal.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

const QByteArray ACTIVATE = "activate\n";
// The first launcher may hold the lock a moment before it listens.
constexpr int CONNECT_PATIENCE_MS = 3000;

// Only a plain file counts: a link, a folder or a FIFO with the name is nothing a launcher made.
bool is_plain_file(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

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
      game_marker_path(QDir(folder).filePath(key + QStringLiteral(".game")))
{
    connect(&server, &QLocalServer::newConnection, this, &SingleInstance::accept_connections);
}

SingleInstance::~SingleInstance()
{
    release();
}

SingleInstance::Lock SingleInstance::take_lock()
{
    const std::string native_path = lock_path.toStdString();
    native_lock::Outcome outcome = lock.acquire(native_path);
    // A folder, a link, a FIFO or a device in the lock's place, or a file of this user that it
    // cannot open (no permission): no launcher holds such a thing, since a live one holds a
    // plain file it can write. The folder is this user's own, so what is there is a leftover.
    if (outcome == native_lock::Outcome::NotAFile || outcome == native_lock::Outcome::Failed) {
        if (remove_leftover(lock_path))
            outcome = lock.acquire(native_path);
    }
    switch (outcome) {
    case native_lock::Outcome::Held:
        return Lock::Held;
    case native_lock::Outcome::Busy:
        return Lock::Busy;
    default:
        return Lock::Unusable;
    }
}

SingleInstance::Claim SingleInstance::claim()
{
    const Lock taken = take_lock();
    // No lock can be made at all (the folder cannot be written): a launcher without the guard
    // is better than none, and the update lock in the game folder still keeps two launchers
    // from writing there at once.
    if (taken == Lock::Unusable)
        return Claim::First;
    if (taken == Lock::Held) {
        owner = true;
        remove_leftover(game_marker_path);
        // A socket left by a crashed launcher would make listen() fail; so would anything else
        // with its name.
#ifndef Q_OS_WIN
        remove_leftover(socket_name);
#endif
        QLocalServer::removeServer(socket_name);
        server.setSocketOptions(QLocalServer::UserAccessOption);
        server.listen(socket_name);
        instance_files_cleanup::arm({lock_path, server.fullServerName(), game_marker_path});
        return Claim::First;
    }

    // The first launcher waits for the game with its window hidden and cannot answer then.
    if (is_plain_file(game_marker_path))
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
    // beside it. Its pipe or socket is out of reach from here, which is what another session
    // of the same user looks like.
    return Claim::Unanswered;
}

void SingleInstance::set_game_running(bool running)
{
    if (!owner)
        return;
    if (running) {
        // Made afresh, never through a link left in its place.
        remove_leftover(game_marker_path);
        if (std::FILE *marker = native_file::create_new_file(game_marker_path.toStdString()))
            std::fclose(marker);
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
    lock.release();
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
