/*
 * Drives one benchmark run from the choice of content sets to the exit status. Plans pick the
 * sets, whose content is made in a temporary folder, served by ContentServer and handed one set at
 * a time to bench_set(); session, round-trip, link and CPU figures follow. The order matters:
 * content, then the link, then the server, then the measurements, with the link's statistics taken
 * once the traffic is over. Stages report trouble through the shared stage_failures list, which is
 * looked at only at the end, so one failed set does not stop the others.
 */
#include "run.h"

#include "comparison.h"
#include "contenders.h"
#include "content_server.h"
#include "content_sets.h"
#include "cpu_accounting.h"
#include "emulated_link.h"
#include "extraction_overhead.h"
#include "measure.h"
#include "probes.h"
#include "round_trip_report.h"
#include "set_figures.h"
#include "work_folder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPair>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>

namespace bench {

namespace {

// A set that may be made. `make` is a function rather than finished content, so a plan that is not
// selected costs no time and no disk space.
struct SetPlan {
    QString name;
    int rounds;
    std::function<content_sets::ContentSet(const QString &www, const QString &work)> make;
    bool glib_contender = false;
    bool only_when_named = false; // not part of a run unless --only names it
};

} // namespace

int run(const Options &options, bool private_network)
{
    QList<SetPlan> plans;
    using namespace content_sets;
    const int game_mib = options.quick ? 32 : 96;
    const int large_mib = options.quick ? 24 : 64;
    plans << SetPlan{"small-200", options.quick ? 3 : 5,
                     [](auto &www, auto &work) { return make_small_files(www, work, 200, 4096); }}
          << SetPlan{"small-2000", options.quick ? 1 : 3,
                     [](auto &www, auto &work) { return make_small_files(www, work, 2000, 4096); }};
    // In a quick run this plan is not in the list at all, so naming it in --only selects nothing
    // there.
    if (!options.quick)
        plans << SetPlan{"small-20000", 1, [](auto &www, auto &work) {
                             return make_small_files(www, work, 20000, 4096);
                         }};
    plans << SetPlan{"game", options.quick ? 1 : 2,
                     [game_mib](auto &www, auto &work) { return make_game(www, work, game_mib); }}
          << SetPlan{"large", options.quick ? 2 : 3,
                     [large_mib](auto &www, auto &work) {
                         // The `true` that ends this plan is glib_contender; full-game below has
                         // to spell out `false` for it to reach only_when_named.
                         return make_large(www, work, large_mib);
                     },
                     true}
          << SetPlan{"full-game", 1,
                     [](auto &www, auto &work) { return make_full_game(www, work); }, false, true};

    const WorkFolder folder = work_folder(options.work_dir);
    // Qt fills in the XXXXXX and deletes the folder when `work` is destroyed. `work` is declared
    // before the link and the server, so it goes after both of them, and nginx's files outlive the
    // server object.
    QTemporaryDir work(folder.base + QStringLiteral("/bench_updater-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "bench_updater: cannot make a folder in %s\n",
                     qPrintable(folder.base));
        return 2;
    }
    const QString www = work.path() + "/www";
    QDir().mkpath(www);
    QFile placeholder(www + "/manifest.json"); // the server script wants one at the top
    placeholder.open(QIODevice::WriteOnly);
    placeholder.write("{}");
    placeholder.close();

    // Started before the content is made, so the total printed at the end includes that time as
    // well as the measurements.
    QElapsedTimer clock;
    clock.start();
    const double cpu_at_start = own_and_children_cpu_s();
    out << "load average at start: " << measure::load_average() << Qt::endl;
    out << (private_network ? QStringLiteral("network: a namespace of its own, loopback only")
                            : QStringLiteral("network: the machine's own loopback (a namespace "
                                             "of its own needs root)"))
        << Qt::endl;
    out << "work folder: " << work.path() << (folder.in_memory ? " (tmpfs)" : " (not tmpfs)")
        << Qt::endl;
    QList<QPair<SetPlan, ContentSet>> sets;
    for (const SetPlan &plan : plans) {
        // Without --only, the plans marked only_when_named are skipped; with it, the list alone
        // decides and the mark is ignored. So an empty list leaves out full-game, while `--only
        // full-game` runs that set and nothing else.
        if (options.only.isEmpty() ? plan.only_when_named : !options.only.contains(plan.name))
            continue;
        // The selected sets are all made here, before the first is measured, so no set's making
        // overlaps another's rounds. The plan stays paired with its content because its rounds and
        // glib_contender are needed below.
        sets << qMakePair(plan, plan.make(www, work.path()));
    }
    out << QString("content made in %1 s; MB = 10^6 bytes; times are medians")
               .arg(clock.nsecsElapsed() / 1e9, 0, 'f', 1)
        << Qt::endl;

    // Before the server starts, so that every packet to and from it crosses the link.
    std::unique_ptr<emulated_link::Link> link;
    // A link that cannot be had is not an error: the reason is printed and the run goes on over
    // the plain loopback. `why_not` carries the reason from either step, the check beforehand or
    // the construction itself.
    if (options.link.active()) {
        QString why_not = emulated_link::unavailable_reason(private_network);
        if (why_not.isEmpty()) {
            link = std::make_unique<emulated_link::Link>(options.link, options.port);
            why_not = link->failure();
        }
        if (why_not.isEmpty()) {
            out << "emulated link: " << options.link.describe()
                << ", loopback MTU 1500, for every packet to and from port " << options.port
                << Qt::endl;
        } else {
            out << "emulated link: skipped, " << why_not << Qt::endl;
            // `link` being null is what later tells bench_set() that there is no link, which drops
            // the comparisons with the link's limit, and what skips the statistics at the end.
            link.reset();
        }
    }
    if (options.without_nodelay) {
        out << "this program's connections: "
            << (connections_send_without_delay() ? "TCP_NODELAY set by its connect(), as the "
                                                   "launcher's"
                                                 : "TCP_NODELAY not set")
            << "; without it: " << without_nodelay_program() << Qt::endl;
    }

    ContentServer server(www, work.path(), options.port);
    if (!server.running()) {
        out << "nginx did not start: " << server.failure() << Qt::endl;
        return 1;
    }
    out << "TLS key exchange: " << negotiated_tls_group(options.port)
        << " (openssl s_client against the content server, the machine's OpenSSL configuration)"
        << Qt::endl;
    {
        QStringList modes;
        for (const int count : options.in_flight)
            modes << QString::number(count);
        QStringList curls;
        if (options.curl_new)
            curls << "a new connection per file";
        if (options.curl_kept)
            curls << "one kept-alive connection";
        if (options.curl_six)
            curls << QString("%1 kept-alive connections side by side").arg(SIX_CURLS);
        out << "launcher: " << modes.join(", ")
            << " download(s) in flight; curl: " << curls.join(", ") << Qt::endl;
    }
    for (const auto &entry : sets) {
        // A positive count in the options overrides the plan for each set; 0 leaves small-200, for
        // example, at its 5 rounds, or 3 in a quick run.
        const int rounds = options.rounds > 0 ? options.rounds : entry.first.rounds;
        bench_set(entry.second, server.base_url() + entry.second.name + "/",
                  work.path() + "/run-" + entry.second.name, rounds, entry.first.glib_contender,
                  options, link != nullptr);
        if (entry.second.name == "large")
            bench_extraction_overhead(entry.second, work.path(), rounds);
    }
    // Read before report_round_trips(), so requests made by that step are not among the sessions
    // reported.
    report_sessions(work.path() + "/nginx/logs/access.log");
    // The smallest set of small files shows the per-file exchange best, at the least cost.
    for (const auto &entry : sets) {
        // `sets` keeps the order of the plans, which list the small sets by rising size, so the
        // first match is the smallest one selected. When none was selected, as with `--only game`,
        // no round trips are reported.
        if (entry.second.name.startsWith("small-")) {
            report_round_trips(entry.second, server.base_url() + entry.second.name + "/",
                               options.port, work.path() + "/round-trips", options,
                               private_network);
            break;
        }
    }
    if (link) {
        const emulated_link::Stats stats = link->stop();
        out << QString("emulated link: %1 packets, %2 lost by the emulated loss, %3 overflows of "
                       "the queue; let through a median %4 ms (max %5 ms) after their time, %6 "
                       "more than 1 ms late, by a thread %7")
                   .arg(stats.packets)
                   .arg(stats.lost)
                   .arg(stats.queue_overflows)
                   .arg(stats.late_median_ms, 0, 'f', 3)
                   .arg(stats.late_max_ms, 0, 'f', 3)
                   .arg(stats.late_over_1ms)
                   .arg(stats.real_time ? "at a real-time priority" : "at the ordinary priority")
            << Qt::endl;
    }
    // The benchmark's CPU time is a difference from cpu_at_start, while nginx's is looked up
    // through its pid file and shown apart. `server` is still in scope here, so this has to stay
    // inside the function, ahead of the returns.
    out << QString("total %1 s; CPU time %2 s in the benchmark and the programs it ran, %3 s in "
                   "nginx")
               .arg(clock.nsecsElapsed() / 1e9, 0, 'f', 0)
               .arg(own_and_children_cpu_s() - cpu_at_start, 0, 'f', 0)
               .arg(server_cpu_s(work.path() + "/nginx/nginx.pid"), 0, 'f', 0)
        << Qt::endl;
    out << "load average at end: " << measure::load_average() << Qt::endl;
    // The same message can be added more than once during a run; removing duplicates prints it
    // once. One entry is enough to turn the exit status into 1.
    if (!stage_failures.isEmpty()) {
        stage_failures.removeDuplicates();
        out << "FAILED: " << stage_failures.join("; ") << Qt::endl;
        return 1;
    }
    return 0;
}

} // namespace bench
