#include "app/single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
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

SingleInstance::SingleInstance(const QString &key)
    : server_name(key), lock(QDir::temp().filePath(key + QStringLiteral(".lock")))
{
    // A launcher that crashed leaves its lock behind; QLockFile sees that its process is gone.
    lock.setStaleLockTime(0);
    connect(&server, &QLocalServer::newConnection, this, &SingleInstance::accept_connections);
}

SingleInstance::~SingleInstance()
{
    server.close();
}

bool SingleInstance::take_lock()
{
    if (lock.tryLock(0))
        return true;
    // A lock that names this very process is a leftover: this process has not taken it yet. A
    // killed launcher's number comes back soon where numbers are handed out from a small range
    // (Wine gives every launcher the same one), and QLockFile would take it for a live holder.
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock.getLockInfo(&pid, &host, &application) && pid == QCoreApplication::applicationPid() &&
        host == QSysInfo::machineHostName() && lock.removeStaleLockFile())
        return lock.tryLock(0);
    return false;
}

bool SingleInstance::claim()
{
    if (take_lock()) {
        // A socket left by a crashed launcher would make listen() fail.
        QLocalServer::removeServer(server_name);
        server.setSocketOptions(QLocalServer::UserAccessOption);
        server.listen(server_name);
        return true;
    }

    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < CONNECT_PATIENCE_MS) {
        QLocalSocket socket;
        socket.connectToServer(server_name);
        if (socket.waitForConnected(500)) {
#ifdef Q_OS_WIN
            // Windows lets only the foreground process bring a window to the front; this one,
            // just started by the player, hands that right on to the first launcher.
            AllowSetForegroundWindow(ASFW_ANY);
#endif
            socket.write(ACTIVATE);
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return false;
        }
        QThread::msleep(100);
    }
    // The lock is held but nobody answers: still not ours to run beside it.
    return false;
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
