#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

// Plain arithmetic on a set of archives and a link, so that it is tested without a server:
// how the archives are split between kept-alive fetchers side by side, and the least time any
// client can take over the link.
namespace fetch_plan {

// The keys split into at most `count` shares of about the same cost, none empty, each in fetch
// order: a key costs its archive's bytes (`archive_bytes`) and `per_file` more, what one
// request's round trip is worth in bytes on the link.
QVector<QStringList> shares_by_cost(const QStringList &keys,
                                    const QHash<QString, qint64> &archive_bytes, qint64 per_file,
                                    int count);

struct LinkLimit {
    double seconds = 0;       // the whole
    double bytes_s = 0;       // the archives at the link's rate
    int round_trips = 0;      // of requests, at most `in_flight` at a time
    double round_trips_s = 0; // those round trips' time
};

// The least time an update of `files` archives of `archive_bytes` in all can take over a link
// of `rtt_ms` and `rate_bits_per_s` (0: no limit) with at most `in_flight` requests at a time:
// three round trips before the first archive can be asked for (TCP, TLS, the manifest), then
// the longer of the archives' bytes at the rate (with the first request's round trip) and the
// round trips of the requests. The bytes of the TCP, TLS and HTTP framing, the manifest's and
// slow start are left out, so no client reaches it.
LinkLimit link_limit(int files, qint64 archive_bytes, double rtt_ms, double rate_bits_per_s,
                     int in_flight);

} // namespace fetch_plan
