/*
 * Delays, paces and drops the loopback's TCP packets for one server port, by way of a netfilter
 * queue. parse() reads the link's settings, and a Link turns them into a schedule, a queue, a
 * thread and an iptables rule. The kernel keeps each packet until the thread gives a verdict:
 * take() asks the schedule for a release time, and release_due() lets the packet through once that
 * time has come. The thread alone touches the held packets and the statistics while it runs, and
 * stop() reads them after joining it. Without the queue library a stub Link takes its place, which
 * only reports why it cannot work.
 */
#include "emulated_link.h"

#include "link_schedule.h"
#include "system_tool.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <map>

#ifdef WT_BENCH_NFQUEUE
// The C library's network headers before the kernel's that the queue's header brings along,
// which would otherwise define the same structures again.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libnetfilter_queue/libnetfilter_queue.h>
#include <linux/netfilter.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <thread>
#include <vector>
#endif

namespace emulated_link {

namespace {

// A number with its unit, the unit's factor looked up in `units`; false when either is wrong.
bool read_quantity(const QString &text, const std::map<QString, double> &units, double *value)
{
    // Takes "20", "0.5" and ".5", but no sign, exponent or trailing point, so a value is never
    // negative. The unit may be missing here; the lookup then needs an entry for the empty string,
    // which only loss has.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]*\\.?[0-9]+)([a-z%]*)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    const auto unit = units.find(match.captured(2));
    if (unit == units.end())
        return false;
    *value = match.captured(1).toDouble() * unit->second;
    return true;
}

} // namespace

// The rate is shown in units of a million bits, so 50mbit, stored as 50,000,000, reads "50
// Mbit/s". A zero rate or loss is put in words.
QString Settings::describe() const
{
    QStringList parts;
    parts << QStringLiteral("RTT %1 ms").arg(rtt_ms);
    parts << (rate_bits_per_s > 0 ? QStringLiteral("%1 Mbit/s").arg(rate_bits_per_s / 1e6)
                                  : QStringLiteral("no rate limit"));
    parts << (loss_percent > 0 ? QStringLiteral("%1 % loss").arg(loss_percent)
                               : QStringLiteral("no loss"));
    return parts.join(QStringLiteral(", "));
}

// Works on a local copy, so the caller's settings stay as they were when any part is wrong.
bool parse(const QString &text, Settings *settings, QString *error)
{
    Settings parsed;
    // Lower case makes "50Mbit" match the unit table; empty parts, as after a trailing comma, are
    // skipped.
    const QStringList parts = text.toLower().split(',', Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        *error = QStringLiteral("--link needs rtt=, rate= or loss=");
        return false;
    }
    for (const QString &part : parts) {
        const QString key = part.section('=', 0, 0).trimmed();
        const QString value = part.section('=', 1).trimmed();
        // Stays false for an unknown key, which then gets the same error as a bad value. When a
        // key is repeated, the last one counts.
        bool ok = false;
        if (key == "rtt") {
            ok = read_quantity(value, {{"ms", 1.0}, {"us", 1e-3}, {"s", 1e3}}, &parsed.rtt_ms);
        } else if (key == "rate") {
            ok = read_quantity(value, {{"bit", 1.0}, {"kbit", 1e3}, {"mbit", 1e6}, {"gbit", 1e9}},
                               &parsed.rate_bits_per_s);
        } else if (key == "loss") {
            ok = read_quantity(value, {{"%", 1.0}, {"", 1.0}}, &parsed.loss_percent) &&
                 parsed.loss_percent <= 100;
        }
        if (!ok) {
            *error = QStringLiteral("--link: cannot read \"%1\" (rtt=20ms, rate=50mbit, loss=1%)")
                         .arg(part);
            return false;
        }
    }
    *settings = parsed;
    return true;
}

// The namespace is checked first, so outside one that is the reason given in either build.
QString unavailable_reason(bool private_network)
{
    if (!private_network)
        return QStringLiteral("not in a network namespace of its own (run as root), where its "
                              "rules would reach the machine's own loopback");
#ifndef WT_BENCH_NFQUEUE
    return QStringLiteral("built without libnetfilter-queue (scripts/install-deps.sh bench, then "
                          "configure again)");
#else
    if (system_tool_path(QStringLiteral("iptables")).isEmpty())
        return QStringLiteral("iptables is not installed (scripts/install-deps.sh bench)");
    return QString();
#endif
}

#ifndef WT_BENCH_NFQUEUE

// The unique_ptr in Link needs a complete type to destroy, even though this build never creates a
// Queue.
struct Link::Queue {};

// In this build the reason is never empty, so failure() always reports it.
Link::Link(const Settings &, quint16) : error(unavailable_reason(true)) {}

Link::~Link() = default;

Stats Link::stop()
{
    return {};
}

#else

namespace {

// Any queue number will do: the namespace's queues are the benchmark's alone.
constexpr int QUEUE_NUMBER = 0;
// Enough of each packet for its IP header's length field and the TCP ports.
constexpr int COPIED_BYTES = 128;

// The monotonic clock does not jump when the system time is set, so release times stay comparable
// with later readings.
std::int64_t now_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Empty on success, otherwise the command with its output. The channels are merged so that what
// iptables writes to stderr ends up in that message.
QString run_iptables(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(system_tool_path(QStringLiteral("iptables")), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QStringLiteral("iptables %1: %2")
            .arg(arguments.join(' '), QString::fromLocal8Bit(process.readAll()).trimmed());
    return QString();
}

// The ioctl needs some socket as its handle; nothing is sent through it. The zeroed request keeps
// the copied name terminated.
bool set_loopback_mtu(int mtu)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    request.ifr_mtu = mtu;
    const bool done = ioctl(fd, SIOCSIFMTU, &request) == 0;
    close(fd);
    return done;
}

} // namespace

// Shared by the Link and its thread. Its destructor does not join the thread, and destroying a
// std::thread that is still joinable ends the process, so stop() has to join first.
struct Link::Queue {
    struct Held {
        std::uint32_t id;
        std::int64_t release_ns;
    };

    quint16 port = 0;
    LinkSchedule schedule;
    nfq_handle *handle = nullptr;
    nfq_q_handle *queue = nullptr;
    int wake[2] = {-1, -1};
    std::thread thread;
    QStringList rule;
    // Set only once the rule is in, so that stop() does not try to delete one that was never
    // added.
    bool rule_added = false;

    // Touched by the thread only, read once it has ended.
    std::deque<Held> held[2];
    std::vector<std::int64_t> lateness_ns;
    Stats stats;

    Queue(const LinkSchedule::Settings &settings, quint16 port) : port(port), schedule(settings) {}

    // The queue goes before the handle it was created on. This also clears up after a constructor
    // that gave up halfway, hence the checks for null and -1.
    ~Queue()
    {
        if (queue)
            nfq_destroy_queue(queue);
        if (handle)
            nfq_close(handle);
        for (const int fd : wake) {
            if (fd >= 0)
                close(fd);
        }
    }

    // The library calls back through a plain C function pointer; `self` is the Queue given to
    // nfq_create_queue().
    static int on_packet(nfq_q_handle *, nfgenmsg *, nfq_data *data, void *self)
    {
        return static_cast<Queue *>(self)->take(data);
    }

    // Drops the packet at once or leaves it without a verdict, which is what makes the kernel hold
    // it. A held packet stays there until release_due() accepts it by its id.
    int take(nfq_data *data)
    {
        const nfqnl_msg_packet_hdr *header = nfq_get_msg_packet_hdr(data);
        if (!header)
            return 0;
        const std::uint32_t id = ntohl(header->packet_id);
        unsigned char *packet = nullptr;
        const int copied = nfq_get_payload(data, &packet);
        // The packet's whole size from its IPv4 header (only the first bytes are copied); the
        // direction from its source port.
        int bytes = copied;
        auto direction = LinkSchedule::TO_SERVER;
        if (copied >= 20 && (packet[0] >> 4) == 4) {
            // Both header fields are read in network order: bytes 0x05 and 0xDC make 1500. The low
            // half of the first byte counts 32-bit words, so 5 means a header of 20 bytes with the
            // source port right after it.
            bytes = packet[2] << 8 | packet[3];
            const int ip_header = (packet[0] & 0x0f) * 4;
            if (copied >= ip_header + 4 && (packet[ip_header] << 8 | packet[ip_header + 1]) == port)
                direction = LinkSchedule::TO_CLIENT;
        }
        ++stats.packets;
        const std::int64_t release = schedule.release_ns(direction, now_ns(), bytes);
        if (release < 0) {
            ++stats.lost;
            return nfq_set_verdict(queue, id, NF_DROP, 0, nullptr);
        }
        // release_due() looks only at the front of each deque, so this relies on release times
        // that do not go down within one direction.
        held[direction].push_back({id, release});
        return 0;
    }

    // Lets through every held packet whose time has come (all of them with `all`); the time
    // of the next one, or -1 when none is held.
    std::int64_t release_due(bool all)
    {
        const std::int64_t now = now_ns();
        std::int64_t next = -1;
        for (std::deque<Held> &direction : held) {
            while (!direction.empty() && (all || direction.front().release_ns <= now)) {
                nfq_set_verdict(queue, direction.front().id, NF_ACCEPT, 0, nullptr);
                // Clamped at zero because with `all` a packet may go before its time.
                lateness_ns.push_back(
                    std::max<std::int64_t>(0, now - direction.front().release_ns));
                direction.pop_front();
            }
            // The earlier of the two directions' front packets decides when to wake next.
            if (!direction.empty() && (next < 0 || direction.front().release_ns < next))
                next = direction.front().release_ns;
        }
        return next;
    }

    void run()
    {
        // The delay is only as good as the thread's wake-ups: on a busy machine a thread of
        // ordinary priority may wake milliseconds late. It sleeps nearly all the time.
        sched_param priority{};
        priority.sched_priority = 10;
        // A refusal is only recorded, and the link goes on at ordinary priority with possibly
        // later wake-ups.
        stats.real_time = pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) == 0;

        const int fd = nfq_fd(handle);
        static thread_local char buffer[0x10000];
        pollfd watched[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
        for (;;) {
            // Due packets go out before each sleep, and what is left sets its length. With none
            // held the wait has no limit and ends with a packet or the wake pipe.
            const std::int64_t next = release_due(false);
            timespec timeout{};
            if (next >= 0) {
                // The clock is read again because releasing took time, and a moment already past
                // must not give a negative wait. 1,250,000,000 ns become 1 s and 250,000,000 ns.
                const std::int64_t wait = std::max<std::int64_t>(0, next - now_ns());
                timeout.tv_sec = wait / 1000000000;
                timeout.tv_nsec = wait % 1000000000;
            }
            if (ppoll(watched, 2, next >= 0 ? &timeout : nullptr, nullptr) < 0 && errno != EINTR)
                break;
            if (watched[1].revents)
                break;
            // On a timeout there is nothing to read; the next turn of the loop releases what is
            // due.
            if (!(watched[0].revents & POLLIN))
                continue;
            // Empties the socket without blocking, since one wake-up may stand for many messages.
            for (;;) {
                const ssize_t received = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (received < 0) {
                    // The socket overflowed: the kernel dropped what did not fit, as a full
                    // router queue would.
                    if (errno == ENOBUFS) {
                        ++stats.queue_overflows;
                        continue;
                    }
                    break;
                }
                // Calls on_packet() on this thread before it returns, so `held` needs no lock.
                nfq_handle_packet(handle, buffer, static_cast<int>(received));
            }
        }
        // Packets still held get their verdict now, or their connections would miss them.
        release_due(true);
    }
};

// The diverting rule goes in last, when everything that serves it is running. A step that fails
// sets `error` and returns, and stop() later clears up whatever exists by then.
Link::Link(const Settings &settings, quint16 server_port)
{
    error = unavailable_reason(true);
    if (!error.isEmpty())
        return;
    LinkSchedule::Settings schedule;
    // Each direction gets half the round trip: 20 ms becomes 10,000,000 ns. The loss turns from
    // percent into a fraction, 0.5 into 0.005.
    schedule.one_way_ns = std::llround(settings.rtt_ms * 1e6 / 2);
    schedule.rate_bits_per_s = settings.rate_bits_per_s;
    schedule.loss = settings.loss_percent / 100;
    queue = std::make_unique<Queue>(schedule, server_port);
    // The loopback's 64 KiB packets would make the rate's steps coarse and the segments
    // unlike any path's on the way to a player.
    if (!set_loopback_mtu(1500)) {
        error = QStringLiteral("cannot set the loopback's MTU: %1").arg(std::strerror(errno));
        return;
    }
    queue->handle = nfq_open();
    if (!queue->handle) {
        error = QStringLiteral("cannot open a netfilter queue: %1").arg(std::strerror(errno));
        return;
    }
    queue->queue = nfq_create_queue(queue->handle, QUEUE_NUMBER, &Queue::on_packet, queue.get());
    if (!queue->queue || nfq_set_mode(queue->queue, NFQNL_COPY_PACKET, COPIED_BYTES) < 0) {
        error = QStringLiteral("cannot bind netfilter queue %1: %2")
                    .arg(QUEUE_NUMBER)
                    .arg(std::strerror(errno));
        return;
    }
    // Room for the packets a fast link has in flight, so none is dropped for want of it.
    nfq_set_queue_maxlen(queue->queue, 16384);
    nfnl_rcvbufsiz(nfq_nfnlh(queue->handle), 8 * 1024 * 1024);
    // Has to come before the thread, which watches the pipe's read end from its first wait.
    if (pipe(queue->wake) != 0) {
        error = QStringLiteral("pipe: %1").arg(std::strerror(errno));
        return;
    }
    // Started before the rule is added, so that the first diverted packet already finds a reader.
    queue->thread = std::thread([q = queue.get()] { q->run(); });
    // Both directions: the server's port as source or destination.
    queue->rule = QStringList{"INPUT",
                              "-i",
                              "lo",
                              "-p",
                              "tcp",
                              "-m",
                              "multiport",
                              "--ports",
                              QString::number(server_port),
                              "-j",
                              "NFQUEUE",
                              "--queue-num",
                              QString::number(QUEUE_NUMBER)};
    // -w waits for the lock that another iptables call may hold; -I puts the rule ahead of those
    // already in the chain.
    error = run_iptables(QStringList{"-w", "-I"} + queue->rule);
    queue->rule_added = error.isEmpty();
}

Link::~Link()
{
    stop();
}

// May be called again: the queue is gone after the first call, so a later one, such as the
// destructor's, returns empty statistics.
Stats Link::stop()
{
    if (!queue)
        return {};
    // The rule goes first, so that no new packets are diverted while the thread is ending.
    if (queue->rule_added)
        run_iptables(QStringList{"-w", "-D"} + queue->rule);
    if (queue->thread.joinable()) {
        const char stop = 1;
        if (write(queue->wake[1], &stop, 1) != 1)
            std::abort(); // the thread would wait forever
        queue->thread.join();
    }
    // Copied after the join, which makes the thread's last writes visible, and before the reset,
    // which destroys them.
    Stats stats = queue->stats;
    std::vector<std::int64_t> &late = queue->lateness_ns;
    if (!late.empty()) {
        // Only the middle value has to be in its place, so a full sort is not needed. An even
        // count takes the upper of the two middle values: the third smallest of four.
        std::nth_element(late.begin(), late.begin() + late.size() / 2, late.end());
        stats.late_median_ms = late[late.size() / 2] / 1e6;
        stats.late_max_ms = *std::max_element(late.begin(), late.end()) / 1e6;
        stats.late_over_1ms =
            std::count_if(late.begin(), late.end(), [](std::int64_t ns) { return ns > 1000000; });
    }
    queue.reset();
    return stats;
}

#endif

} // namespace emulated_link
