#pragma once

#include "native/native_lock.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

// One launcher per user and game folder. The first launcher holds a lock file and listens on a
// local socket; a second one finds the lock taken, tells the first through the socket to come
// to the front, and ends. A player who clicks the launcher twice while the first is still
// asking the server for the manifest gets one launcher, not two racing over one game folder.
//
// Both live in a folder that only this user can write, so no other account can hold the lock
// or answer in the launcher's place. The lock is the system's own file lock, which ends with
// its process however that ends (a crash, a killed session, a power cut): nothing in the file
// is read back and judged, so no host name, process number or clock can make a leftover look
// held.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        First,       // this process runs the launcher
        Activated,   // another launcher runs and was asked to come to the front
        GameRunning, // another launcher runs and waits for the game, hidden until it ends
        Unanswered,  // another launcher holds the game folder but does not answer: it runs in
                     // another session of this user, where its window cannot come to this one
    };

    // `folder`: see private_instance_folder. `key` names the instance: launchers with the same
    // key are one instance.
    SingleInstance(const QString &folder, const QString &key);
    ~SingleInstance() override;

    Claim claim();

    QString lock_file_path() const { return lock_path; }
    QString server_name() const { return socket_name; }

public slots:
    // Told to later launchers, which cannot reach this one while the game runs.
    void set_game_running(bool running);
    // Gives the instance up before the process ends: its window is gone, and what the process
    // still finishes (an extraction already running) must not keep the next launcher out.
    void release();

signals:
    // A later launcher was started; the window should come to the front.
    void activation_requested();

private:
    enum class Lock { Held, Busy, Unusable };
    // Never follows a link or waits on what has the lock's name; whatever is not a plain file
    // there is removed first.
    Lock take_lock();
    void accept_connections();

    QString lock_path;
    QString socket_name;
    QString game_marker_path;
    native_lock::LockFile lock;
    QLocalServer server;
    bool owner = false;
};

// The key of the launcher of this user for this game folder.
QString single_instance_key(const QString &game_directory);

// Where the instance's files go: the user's runtime folder where there is one (private to the
// user by definition, and emptied at log-out), else `data_folder`, the user's own data folder.
QString private_instance_folder(const QString &data_folder);
