#pragma once

#include <cstdint>
#include <random>

// When a packet crossing the emulated link comes out of it: a line of the given rate in each
// direction (a packet waits for the one before it to be sent), then the one-way delay, and a
// chance of being lost on the way. Packets of one direction come out in the order they went in.
// Plain arithmetic on times in nanoseconds, so it is tested without the kernel's queue.
class LinkSchedule {
public:
    enum Direction { TO_SERVER = 0, TO_CLIENT = 1 };

    struct Settings {
        std::int64_t one_way_ns = 0;
        double rate_bits_per_s = 0; // 0: no limit
        double loss = 0;            // the share of packets lost, 0 to 1
        std::uint32_t seed = 1;     // the same losses from run to run
    };

    explicit LinkSchedule(const Settings &settings);

    // The time at which a packet of `bytes` (IP header included) that reached the link at
    // `arrival_ns` leaves it, or -1 when the link loses it.
    std::int64_t release_ns(Direction direction, std::int64_t arrival_ns, int bytes);

private:
    Settings settings;
    std::int64_t line_free_ns[2] = {0, 0};
    std::int64_t last_release_ns[2] = {0, 0};
    std::mt19937 random;
    std::uniform_real_distribution<double> chance{0.0, 1.0};
};
