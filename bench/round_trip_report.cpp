/*
 * Captures the loopback traffic of one fetch per enabled contender and prints how many round trips
 * its connections took. Each contender goes through the same local `capture` helper, which starts
 * the capture, runs the fetch, stops, optionally keeps the pcap and prints a line. The contenders
 * run strictly one after another, since every capture sees all traffic on the server's port. A
 * contender whose capture fails is skipped with its reason and the rest still run, while a failed
 * fetch is added to `stage_failures`.
 */
#include "round_trip_report.h"

#include "comparison.h"
#include "contenders.h"
#include "round_trips.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace bench {

namespace {

// nginx's default, which the content server's configuration keeps.
constexpr int NGINX_KEEPALIVE_REQUESTS = 1000;

} // namespace

void report_round_trips(const content_sets::ContentSet &set, const QString &base_url, quint16 port,
                        const QString &work, const Options &options, bool private_network)
{
    // Checked before any folder is made, so a skipped report leaves nothing behind.
    const QString why_not = round_trips::unavailable_reason(private_network);
    if (!why_not.isEmpty()) {
        out << "round trips: skipped, " << why_not << Qt::endl;
        return;
    }
    // Per file: the launcher's first connection fetches the manifest and is left out.
    const auto describe = [&set](const QVector<int> &counts, int expected, bool manifest_first) {
        QVector<double> values;
        int total = 0;
        for (const int count : counts) {
            values << count;
            total += count;
        }
        // The counts are in the order the connections began, so the first is the manifest's. For 3
        // files and counts 5, 4, 4, 4 the total is 17, and (17 - 5) / 3 prints as 4.00 per file.
        // `counts` must not be empty here; the caller checks that first.
        const int for_files = total - (manifest_first ? counts.first() : 0);
        QString text = QString("median %1 (min %2, max %3) over %4 connections, %5 in all, "
                               "%6 per file")
                           .arg(median(values))
                           .arg(*std::min_element(counts.begin(), counts.end()))
                           .arg(*std::max_element(counts.begin(), counts.end()))
                           .arg(counts.size())
                           .arg(total)
                           .arg(double(for_files) / set.files(), 0, 'f', 2);
        // Below 0: the client decides how many it opens.
        if (expected >= 0 && counts.size() < expected)
            text += QString(" (%1 connections expected: the capture missed some)").arg(expected);
        else if (expected >= 0 && counts.size() > expected)
            text += QString(" (%1 connections expected: the client opened more)").arg(expected);
        return text;
    };
    QDir().mkpath(work);
    int captures = 0;
    const auto capture = [&](const QString &who, int connections, bool manifest_first,
                             const std::function<bool()> &fetch) {
        const QString pcap = QString("%1/capture-%2.pcap").arg(work).arg(++captures);
        // The constructor returns once tcpdump says it is listening, or with a failure set.
        // Starting the fetch earlier could lose the first connection's packets.
        round_trips::Capture capture(pcap, port);
        if (!capture.failure().isEmpty()) {
            out << "  " << who << ": skipped, " << capture.failure() << Qt::endl;
            return;
        }
        const bool fetched = fetch();
        // stop() has to come before the file is copied: it makes tcpdump write out what it still
        // holds and exit.
        const QVector<int> counts = capture.stop();
        if (!options.keep_captures.isEmpty()) {
            QDir().mkpath(options.keep_captures);
            QString name = who;
            // Each run of other characters becomes one dash, so "curl one kept-alive connection"
            // is kept as curl-one-kept-alive-connection, after the set's name.
            name.replace(QRegularExpression("[^A-Za-z0-9]+"), "-");
            const QString kept =
                QString("%1/%2-%3.pcap").arg(options.keep_captures, set.name, name);
            // QFile::copy() refuses to overwrite, so a file kept by an earlier run has to go
            // first.
            QFile::remove(kept);
            QFile::copy(pcap, kept);
        }
        // The failure is recorded, but whatever was captured is still reported below.
        if (!fetched)
            stage_failures << QString("round trips of %1").arg(who);
        // stop() also returns nothing when tcpdump did not end or its file could not be read;
        // failure() then holds the reason.
        if (counts.isEmpty())
            out << "  " << who << ": skipped, "
                << (capture.failure().isEmpty() ? QStringLiteral("no connection captured")
                                                : capture.failure())
                << Qt::endl;
        else
            out << QString("  %1: %2")
                       .arg(who, -38)
                       .arg(describe(counts, connections, manifest_first))
                << Qt::endl;
    };
    out << QString("round trips per connection on %1 (%2 files), one capture each; a round "
                   "trip is a flight of the client's (SYN or payload) answered by one of the "
                   "server's, counted up to the first FIN:")
               .arg(set.name)
               .arg(set.files())
        << Qt::endl;
    const QString data_home = work + "/product-home";
    // One connection per file and one for the manifest: 200 files should show 201.
    if (options.sequential())
        capture("launcher (manifest first)", set.files() + 1, true,
                [&] { return product_install(base_url, data_home).ok; });
    if (options.sequential() && options.without_nodelay)
        capture("launcher without TCP_NODELAY", set.files() + 1, true,
                [&] { return product_install(base_url, data_home, Launcher::WITHOUT_NODELAY).ok; });
    // How many connections overlapping downloads open is not fixed, so -1 turns the comparison
    // off.
    for (const int count : options.fast_modes())
        capture(QString("launcher, %1 in flight (manifest first)").arg(count), -1, true,
                [&] { return product_install(base_url, data_home, Launcher::AS_BUILT, count).ok; });
    QDir(data_home).removeRecursively();
    if (options.curl_six) {
        const QString dir = work + "/raw/files";
        // Emptied before each curl contender, so that none starts among files left by the one
        // before.
        QDir(work + "/raw").removeRecursively();
        QDir().mkpath(dir);
        const QVector<QStringList> shares = six_curl_shares(set, options.link);
        // Each curl keeps one connection for its whole share, hence as many connections as shares.
        capture(QString("%1 kept-alive curls").arg(SIX_CURLS), shares.size(), false, [&] {
            return raw_tools::parallel_fetch_decode(base_url, shares, set.md5_list, dir).ok();
        });
    }
    for (const bool new_connection : {true, false}) {
        if (!(new_connection ? options.curl_new : options.curl_kept))
            continue;
        const QString dir = work + "/raw/files";
        QDir(work + "/raw").removeRecursively();
        QDir().mkpath(dir);
        // nginx ends a kept-alive connection after NGINX_KEEPALIVE_REQUESTS requests, and curl
        // opens the next.
        const int kept_alive =
            (set.files() + NGINX_KEEPALIVE_REQUESTS - 1) / NGINX_KEEPALIVE_REQUESTS;
        // The division rounds up: 1000 files fit one kept-alive connection, 1001 need two and 2500
        // need three. With a new connection per file the number is simply that of the files.
        capture(new_connection ? "curl new connection per file" : "curl one kept-alive connection",
                new_connection ? set.files() : kept_alive, false, [&] {
                    return raw_tools::curl_fetch(base_url, set.keys, dir, new_connection).ok();
                });
    }
    // Removes everything below `work`, the numbered pcaps included, so the folder must hold
    // nothing the caller still needs. Captures survive only as the copies made for
    // `keep_captures`.
    QDir(work).removeRecursively();
}

} // namespace bench
