// Stands in for another launcher that is updating: takes the lock file named on the command line
// the way the launcher does, says "locked" on its output, and holds it until its input closes.
// Killed instead, it leaves the lock file behind like a launcher that crashed.

#include "native/native_lock.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LOCK_FILE\n", argv[0]);
        return 2;
    }
    native_lock::LockFile lock;
    const native_lock::Outcome outcome = lock.acquire(argv[1]);
    if (outcome != native_lock::Outcome::Held) {
        std::fprintf(stderr, "lock not taken (outcome %d)\n", int(outcome));
        return 1;
    }
    // A launcher in the middle of a file has written its key there.
    lock.write("maps/in-flight.dat");
    std::printf("locked\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    lock.write(std::string());
    return 0;
}
