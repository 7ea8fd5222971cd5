/*
 * Splits keys between fetchers in one greedy pass over their sizes, and works out a lower bound
 * for the time over a link. The two functions are independent and keep no state between calls.
 */
#include "fetch_plan.h"

#include <algorithm>

namespace fetch_plan {

QVector<QStringList> shares_by_cost(const QStringList &keys,
                                    const QHash<QString, qint64> &archive_bytes, qint64 per_file,
                                    int count)
{
    // Largest first, each to the share that costs least so far; then each share back in fetch
    // order.
    QStringList by_size = keys;
    std::stable_sort(by_size.begin(), by_size.end(), [&](const QString &a, const QString &b) {
        return archive_bytes.value(a) > archive_bytes.value(b);
    });
    // At least one share even for a count of 0, as min_element needs an element to point at.
    QVector<qint64> cost(std::max(count, 1), 0);
    QHash<QString, int> share_of;
    for (const QString &key : by_size) {
        // Costs of 6, 5 and 4 over two shares: 6 goes to the first, then 5 and 4 to the second,
        // which ends at 9.
        const int share = int(std::min_element(cost.begin(), cost.end()) - cost.begin());
        cost[share] += archive_bytes.value(key) + per_file;
        share_of.insert(key, share);
    }
    QVector<QStringList> shares(cost.size());
    for (const QString &key : keys)
        shares[share_of.value(key)] << key;
    // With fewer keys than shares some stay empty.
    shares.removeAll(QStringList());
    return shares;
}

LinkLimit link_limit(int files, qint64 archive_bytes, double rtt_ms, double rate_bits_per_s,
                     int in_flight)
{
    LinkLimit limit;
    const double rtt = rtt_ms / 1e3;
    if (rate_bits_per_s > 0)
        limit.bytes_s = archive_bytes * 8.0 / rate_bits_per_s;
    // Rounded up: 7 files with 6 in flight take (7 + 5) / 6 = 2. in_flight must be above 0.
    limit.round_trips = (files + in_flight - 1) / in_flight;
    limit.round_trips_s = limit.round_trips * rtt;
    limit.seconds = 3 * rtt + std::max(limit.bytes_s + rtt, limit.round_trips_s);
    return limit;
}

} // namespace fetch_plan
