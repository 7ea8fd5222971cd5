/*
 * Moves the process into a network namespace of its own and brings up the loopback there, which
 * starts down in a new namespace. False means that it stayed where it was; once moved, it returns
 * true or exits.
 */
#include "private_network.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

bool enter_private_network()
{
    if (geteuid() != 0 || unshare(CLONE_NEWNET) != 0)
        return false;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The flags are read first and IFF_UP is added to them, so that setting them back keeps the
    // others.
    const bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP, ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    if (fd >= 0)
        close(fd);
    if (!up) {
        // Stuck in a namespace without a working loopback: nothing could be measured.
        std::fprintf(stderr,
                     "bench_updater: cannot bring up the loopback of its own network "
                     "namespace: %s\n",
                     std::strerror(errno));
        std::exit(1);
    }
    return true;
}

} // namespace bench
