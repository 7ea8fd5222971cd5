#include "link_schedule.h"

#include <algorithm>
#include <cmath>

LinkSchedule::LinkSchedule(const Settings &settings) : settings(settings), random(settings.seed) {}

std::int64_t LinkSchedule::release_ns(Direction direction, std::int64_t arrival_ns, int bytes)
{
    // A lost packet never takes its turn on the line: what is lost is lost before it.
    if (settings.loss > 0 && chance(random) < settings.loss)
        return -1;
    std::int64_t sent = arrival_ns;
    if (settings.rate_bits_per_s > 0) {
        const std::int64_t start = std::max(arrival_ns, line_free_ns[direction]);
        sent = start + std::llround(bytes * 8e9 / settings.rate_bits_per_s);
        line_free_ns[direction] = sent;
    }
    // Never ahead of the packet before it, even if the clock read the same twice.
    const std::int64_t release = std::max(sent + settings.one_way_ns, last_release_ns[direction]);
    last_release_ns[direction] = release;
    return release;
}
