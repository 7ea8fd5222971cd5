// Figures for the update engine, each stage beside the standard tool doing the same work, with
// nginx on loopback as the content server:
//   install   Updater::fetch_manifest + update_files into an empty folder, against
//             curl (a new connection per file) + bzip2 -d + md5sum -c
//   download  the downloads within that run, against curl with a new connection per file and
//             against curl with one kept-alive connection
//   extract   the extractions within that run (decoding and the digest check, each timed from
//             the Updater's extract_started to its extract_finished), against bzip2 -d
//             followed by md5sum -c
//   verify    fetch_manifest over the installed game (every file hashed), against md5sum -c
//   peak RSS  of the process running the update, by file count and by file size
// for a game of about 2,000 files of mixed sizes and kinds, 200 / 2,000 / 20,000 files of
// 4 KiB and one large file. Contenders take turns within each round and the order flips from
// round to round; each ratio is the raw tool's time over the product's in the same round,
// reported as min / median over the rounds, for wall time and for CPU time: on a shared
// machine the wall ratios swing with the load while the CPU ratios hold. The round trips of
// each connection are counted from a packet capture where one can be taken. With --link, all of
// it crosses an emulated link of a given round-trip time, rate and loss instead of the bare
// loopback, and each contender is set against the least time the link allows. With
// --in-flight, the launcher also updates with several archives in flight, its downloads and
// extractions overlapping: those updates are timed whole, against the whole runs of curl and
// of six kept-alive curls side by side. Run by hand, see docs/performance.md and --help.
//
// This file starts the program in one of its roles: the benchmark itself (options.h, run.h), or
// the launcher's side of one measurement (roles.h), in a child process the benchmark starts.

#include "delta_set.h"
#include "options.h"
#include "private_network.h"
#include "roles.h"
#include "run.h"
#include "updater/event_dispatcher.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // The product's roles start as the launcher does; "--glib" keeps glib's dispatcher.
    bool glib = false;
    for (int i = 1; i < argc; ++i)
        glib = glib || std::strcmp(argv[i], "--glib") == 0;
    const bool role = argc > 1 && (std::strcmp(argv[1], "--install") == 0 ||
                                   std::strcmp(argv[1], "--verify") == 0);
    // Roles run in the namespace of the benchmark that started them.
    if (!role && argc > 1 &&
        (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(bench::USAGE, stdout);
        return 0;
    }
    bool private_network = false;
    if (!role)
        private_network = bench::enter_private_network();
    if (!glib)
        use_qt_event_dispatcher();
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == "--install") {
        const int in_flight = arguments.indexOf("--in-flight");
        return roles::install(arguments.value(2), arguments.value(3),
                              in_flight > 0 ? arguments.value(in_flight + 1).toInt() : 1);
    }
    if (arguments.value(1) == "--verify")
        return roles::verify(arguments.value(2), arguments.value(3));
    if (arguments.value(1) == "--delta")
        return delta_set::run(arguments.mid(2), private_network);

    bench::Options options;
    const int status = bench::parse_options(arguments, &options);
    if (status >= 0)
        return status;
    return bench::run(options, private_network);
}
