#pragma once

#include <QString>

#include <cstdint>
#include <memory>

// A slower link than the loopback, for the benchmark's network namespace: every TCP packet to
// or from the content server's port is handed by iptables to a netfilter queue, held there by
// a thread of this process for the link's one-way delay (and its rate, and lost at its loss
// rate), then let through. Both directions pass the loopback's INPUT hook once, so a round
// trip takes the two one-way delays. The packets are held on the receiving side, once the
// loopback has let go of them: held before that, they would still count against the sender's
// socket, and TCP's small-queue limit would keep its third segment back until the link let the
// first go, a wait of half a round trip that no path to a remote server has. Everything that
// talks to the server, the launcher and curl alike, crosses the same link; the capture for the
// round trips sees each packet as it is sent, before the link. Only inside a network namespace
// of the benchmark's own, as root: the rules and the queue go with the namespace when the
// benchmark ends.
namespace emulated_link {

struct Settings {
    double rtt_ms = 0;
    double rate_bits_per_s = 0; // 0: no limit
    double loss_percent = 0;

    bool active() const { return rtt_ms > 0 || rate_bits_per_s > 0 || loss_percent > 0; }
    // "RTT 20 ms, 50 Mbit/s, no loss"
    QString describe() const;
};

// Reads "rtt=20ms,rate=50mbit,loss=0.5%" (any of the three, in any order; rtt in ms, us or s;
// rate in bit, kbit, mbit or gbit per second; loss in percent). False with `error` set when
// the text is not that.
bool parse(const QString &text, Settings *settings, QString *error);

// Why no link can be emulated here, or empty when it can: the benchmark must run as root in a
// network namespace of its own, be built with libnetfilter-queue, and find iptables.
QString unavailable_reason(bool private_network);

struct Stats {
    std::int64_t packets = 0;
    std::int64_t lost = 0;            // by the emulated loss
    std::int64_t queue_overflows = 0; // times the queue's socket overflowed and packets were lost
    // How long after its time each packet was let through, in ms.
    double late_median_ms = 0, late_max_ms = 0;
    std::int64_t late_over_1ms = 0;
    bool real_time = false; // the thread ran at a real-time priority
};

class Link {
public:
    // Sets the loopback's MTU to 1500, as on an Ethernet path, binds the queue and adds the
    // rules; failure() says why when it could not.
    Link(const Settings &settings, quint16 server_port);
    ~Link();
    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;

    QString failure() const { return error; }
    // Removes the rules, lets through what is still held and stops the thread.
    Stats stop();

private:
    struct Queue;
    std::unique_ptr<Queue> queue;
    QString error;
};

} // namespace emulated_link
