#pragma once

#include <QProcess>
#include <QString>

// Another process holding a lock file, as a second launcher in the middle of an update does
// (the wt_test_lock_holder program).
class LockHolder {
public:
    explicit LockHolder(const QString &lock_file);
    ~LockHolder();

    // True once the other process has the lock.
    bool holding() const { return locked; }
    qint64 pid() const { return process.processId(); }
    // Lets go of the lock the orderly way.
    void release();
    // Ends the process without letting go: the lock file stays, naming a dead process.
    void crash();

private:
    QProcess process;
    bool locked = false;
};
