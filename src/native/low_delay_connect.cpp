// Every TCP connection of the process sends without waiting on Nagle's algorithm.
//
// The launcher opens a new connection per file, and on it the TLS handshake's last flight and
// the HTTP request go out as two small writes: with Nagle the request waits for the server to
// acknowledge the first, one extra round trip per file (more with delayed acknowledgements).
// Qt's HTTP channel does not set TCP_NODELAY and offers no handle on its socket; the Windows
// build's Qt is patched to set it, and here, with the system's Qt, the process's own connect()
// sets it before the real one runs. Qt's socket engine calls connect() through the dynamic
// linker, which finds this definition in the executable first.
//
// Linked into the launcher executable only (an object file, never a static library's member,
// which the linker would leave out since nothing in the program calls it by name).

#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>

namespace {

using ConnectFunction = int (*)(int, const struct sockaddr *, socklen_t);

ConnectFunction system_connect()
{
    static std::atomic<ConnectFunction> resolved{nullptr};
    ConnectFunction function = resolved.load(std::memory_order_acquire);
    if (!function) {
        function = reinterpret_cast<ConnectFunction>(dlsym(RTLD_NEXT, "connect"));
        resolved.store(function, std::memory_order_release);
    }
    return function;
}

bool is_tcp_stream(int socket, const struct sockaddr *address)
{
    if (!address || (address->sa_family != AF_INET && address->sa_family != AF_INET6))
        return false;
    int type = 0;
    socklen_t length = sizeof type;
    return getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM;
}

} // namespace

extern "C" int connect(int socket, const struct sockaddr *address, socklen_t address_length)
{
    const int saved_errno = errno;
    if (is_tcp_stream(socket, address)) {
        const int on = 1;
        // A socket that refuses the option still connects, as it would have before.
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    errno = saved_errno;
    const ConnectFunction real = system_connect();
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    return real(socket, address, address_length);
}
