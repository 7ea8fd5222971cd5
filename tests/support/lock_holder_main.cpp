// Stands in for another launcher that is updating: takes the lock file named on the command line
// the way the launcher does, says "locked" on its output, and holds it until its input closes.
// Killed instead, it leaves the lock behind like a launcher that crashed.

#include <QCoreApplication>
#include <QLockFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LOCK_FILE\n", argv[0]);
        return 2;
    }
    QLockFile lock(QString::fromLocal8Bit(argv[1]));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        std::fprintf(stderr, "lock is held elsewhere (error %d)\n", int(lock.error()));
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
