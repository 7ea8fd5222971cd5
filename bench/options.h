#pragma once

#include "emulated_link.h"

#include <QString>
#include <QStringList>
#include <QVector>

// What a run of bench_updater measures, from its command line.
namespace bench {

struct Options {
    bool quick = false;
    quint16 port = 47510;
    QStringList only;
    int rounds = 0; // 0: each set's own
    emulated_link::Settings link;
    bool without_nodelay = false;
    QString keep_captures;
    QString work_dir; // empty: a tmpfs when the machine has one
    // Each update of the launcher's, once per round for every count here
    // (Updater::set_downloads_in_flight).
    QVector<int> in_flight{1};
    // The curl contenders: a new connection per file, one kept-alive connection, and
    // SIX_CURLS kept-alive connections side by side.
    bool curl_new = true, curl_kept = true, curl_six = false;

    bool sequential() const { return in_flight.contains(1); }
    QVector<int> fast_modes() const
    {
        QVector<int> counts;
        for (const int count : in_flight) {
            if (count > 1)
                counts << count;
        }
        return counts;
    }
};

// As many kept-alive connections as the launcher's fast mode would have by default, and as
// browsers open to one server.
constexpr int SIX_CURLS = 6;

// The help text, for --help and for a command line that cannot be read.
extern const char USAGE[];

// Reads `arguments` (the program's, its name first) into `options`; on a command line it cannot
// read, or one that names a missing program, says why on stderr and returns the exit status.
// Returns -1 when the run can go on.
int parse_options(const QStringList &arguments, Options *options);

} // namespace bench
