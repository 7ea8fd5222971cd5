#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

// One launcher per user and game folder. The first launcher holds a lock file and listens on a
// local socket; a second one finds the lock taken, tells the first through the socket to come
// to the front, and ends. A player who clicks the launcher twice while the first is still
// asking the server for the manifest gets one launcher, not two racing over one game folder.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // `key` names the instance: launchers with the same key are one instance.
    explicit SingleInstance(const QString &key);
    ~SingleInstance() override;

    // True when this process is the first: it then answers later launchers. False when another
    // launcher runs and has been asked to come to the front (or could not be reached).
    bool claim();

signals:
    // A later launcher was started; the window should come to the front.
    void activation_requested();

private:
    // The lock, taken over from a leftover that names this process.
    bool take_lock();
    void accept_connections();

    QString server_name;
    QLockFile lock;
    QLocalServer server;
};

// The key of the launcher of this user for this game folder.
QString single_instance_key(const QString &game_directory);
