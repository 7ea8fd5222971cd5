/*
 * Turns the benchmark's command line into an Options and holds the help text. The parser goes
 * through the words once, writing each setting straight into the caller's struct and stopping at
 * the first word it cannot use. Defaults that depend on several options are settled after that
 * pass. The result is an exit status, or -1 to go on, which main checks before it starts the run.
 */
#include "options.h"

#include "contenders.h"
#include "updater/updater.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace bench {

// The extern declaration in options.h gives this constant external linkage, so main can print it
// for --help; a namespace-level const is otherwise private to its source file. The limits and
// defaults in the text are typed by hand, so a change to Options or to MAX_DOWNLOADS_IN_FLIGHT has
// to be repeated here.
const char USAGE[] =
    "usage: bench_updater [--quick] [--port N] [--only SET,SET] [--rounds N]\n"
    "                     [--link rtt=20ms,rate=50mbit,loss=0] [--without-nodelay]\n"
    "                     [--keep-captures DIR] [--work-dir DIR] [--in-flight N,N]\n"
    "                     [--curl new,kept,six]\n"
    "       bench_updater --delta [--mib N] [--link LINK | --no-link] [--in-flight N]\n"
    "                     [--port N] [--work-dir DIR] [--no-cut]\n"
    "  --delta   big files that changed a little, published with --chunks: the launcher's\n"
    "            chunks against its whole archive, zsync and the link's limit (default 1024 MiB,\n"
    "            rtt=50ms,rate=100mbit, 6 in flight), and a fetch cut at 90 % then the next Play\n"
    "  sets: small-200 small-2000 small-20000 game large, and full-game (only when named:\n"
    "        2,102 files, 701 MB, 384 MB of archives; one round by default)\n"
    "  --quick   fewer rounds, no small-20000, a smaller game and large file\n"
    "  --in-flight N,N  runs the launcher's update once per round with each count of\n"
    "            downloads in flight (1 to 16; default 1). With more than 1 the downloads and\n"
    "            extractions overlap, so only the whole update is timed, against the curls'\n"
    "            whole runs; the stages apart only with 1\n"
    "  --curl    which curl contenders run: new (a new connection per file), kept (one\n"
    "            kept-alive connection), six (six kept-alive curls side by side, each with\n"
    "            its share of the archives, by bytes and requests, then bzip2 -d and md5sum -c\n"
    "            of that share while the others may still download). Default new,kept, and\n"
    "            six too when a count above 1 is in flight. bzip2 -d and md5sum -c follow the\n"
    "            downloads of new (of kept without new). Over --link each contender is also set\n"
    "            against the link's limit. --only small-200 --in-flight 1,6 --curl new,kept,six "
    "took\n"
    "            138 s for 3 rounds at rtt=20ms, --in-flight 6 --curl kept,six 118 s for 3\n"
    "            rounds at rtt=100ms; --only full-game --in-flight 6 --curl six 333 s for 3\n"
    "            rounds at rtt=50ms,rate=100mbit (1 in flight and kept too, one round: 739 s)\n"
    "  --link    every packet to and from the content server crosses an emulated link: held\n"
    "            for half the round-trip time each way (rtt in ms, us or s), sent at the rate\n"
    "            (bit, kbit, mbit or gbit per second; none: no limit), lost at the loss rate (in\n"
    "            percent); the loopback's MTU is set to 1500. The launcher and both curl runs\n"
    "            cross the same link. Needs root (a network namespace of its own), iptables and\n"
    "            a build with libnetfilter-queue (scripts/install-deps.sh bench); otherwise it\n"
    "            says why and runs on the bare loopback. --only small-200 --without-nodelay\n"
    "            took 205 s for 3 rounds at rtt=20ms and 690 s for 2 rounds at rtt=100ms, the\n"
    "            captures included: nearly all of it waiting on the link.\n"
    "  --without-nodelay  also runs each update with bench_updater_without_nodelay (beside this\n"
    "            program, linked without the launcher's TCP_NODELAY connect()), in the same\n"
    "            rounds and captures\n"
    "  --keep-captures DIR  copies the round trips' packet captures into DIR\n"
    "  --work-dir DIR  makes the content, the game folders and the tools' downloads in a\n"
    "            folder under DIR; by default under /dev/shm when it is a tmpfs, otherwise\n"
    "            in the temporary folder. On a disk the figures also carry the file\n"
    "            system's cost of making each file, which can depend on what was deleted\n"
    "            minutes before (ext4 without a journal: see docs/performance.md)\n"
    "How long on an idle 2-core machine (load average about 1, work folder in memory):\n"
    "--quick 63 to 76 s over six runs (65 to 81 s of CPU time), the full run 4.8 minutes\n"
    "(283 s of CPU time). The programs take turns, so a machine whose cores are busy with\n"
    "other work stretches the run in proportion: on a heavily loaded one --quick has taken\n"
    "16 minutes.\n"
    "Run as root it has a network namespace of its own and, with tcpdump installed, counts\n"
    "round trips per connection.\n";

// An option that takes a value reads the next word by advancing i, after checking that there is
// one. --delta, and --help as the first word, do not get here: main acts on them before calling
// this.
int parse_options(const QStringList &arguments, Options *parsed)
{
    // The caller's struct is written directly, so after an error it holds the options read before
    // the bad word; main returns then without using it.
    Options &options = *parsed;
    // Remembers that the contenders were named, for the default chosen after the loop. It has to
    // wait until then because --curl and --in-flight may come in either order: --in-flight 1,6
    // alone adds the six curls, while with --curl kept before or after it just kept runs.
    bool curl_given = false;
    // Starts at 1 because the program's own name comes first.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == "--quick") {
            options.quick = true;
        } else if (argument == "--port" && i + 1 < arguments.size()) {
            options.port = static_cast<quint16>(arguments[++i].toUInt());
        } else if (argument == "--only" && i + 1 < arguments.size()) {
            // The set names are kept as typed; they are not checked here.
            options.only = arguments[++i].split(',');
        } else if (argument == "--rounds" && i + 1 < arguments.size()) {
            // 0 leaves each set its own number of rounds.
            options.rounds = arguments[++i].toInt();
        } else if (argument == "--link" && i + 1 < arguments.size()) {
            QString error;
            // The parser of the link settings supplies the reason for a refusal, which is printed
            // behind the program's name.
            if (!emulated_link::parse(arguments[++i], &options.link, &error)) {
                std::fprintf(stderr, "bench_updater: %s\n", qPrintable(error));
                return 2;
            }
        } else if (argument == "--in-flight" && i + 1 < arguments.size()) {
            // The list given replaces the default of 1 instead of adding to it: --in-flight 6
            // leaves out the sequential update, and with it the stages timed apart, while 1,6 runs
            // both.
            options.in_flight.clear();
            for (const QString &count : arguments[++i].split(',')) {
                bool number = false;
                const int value = count.toInt(&number);
                // A count given twice is refused like one out of range, since each count stands
                // for one update per round. An empty piece, as in "1,", fails as no number.
                if (!number || value < 1 || value > MAX_DOWNLOADS_IN_FLIGHT ||
                    options.in_flight.contains(value)) {
                    std::fprintf(stderr, "bench_updater: --in-flight takes counts from 1 to %d\n",
                                 MAX_DOWNLOADS_IN_FLIGHT);
                    return 2;
                }
                options.in_flight << value;
            }
        } else if (argument == "--curl" && i + 1 < arguments.size()) {
            curl_given = true;
            // All three go off first, so that --curl names the whole choice: --curl six runs
            // neither new nor kept. Naming a kind twice changes nothing.
            options.curl_new = options.curl_kept = options.curl_six = false;
            for (const QString &kind : arguments[++i].split(',')) {
                if (kind == "new")
                    options.curl_new = true;
                else if (kind == "kept")
                    options.curl_kept = true;
                else if (kind == "six")
                    options.curl_six = true;
                else {
                    std::fprintf(stderr, "bench_updater: --curl takes new, kept and six\n");
                    return 2;
                }
            }
        } else if (argument == "--without-nodelay") {
            // Looked for while the command line is read, so that a program that is not built ends
            // the run before any measuring starts.
            if (!QFileInfo(without_nodelay_program()).isExecutable()) {
                std::fprintf(stderr, "bench_updater: %s is not built\n",
                             qPrintable(without_nodelay_program()));
                return 2;
            }
            options.without_nodelay = true;
        } else if (argument == "--work-dir" && i + 1 < arguments.size()) {
            // Made absolute against the folder the program was started in, so the path keeps its
            // meaning if the current directory changes later.
            options.work_dir = QDir(arguments[++i]).absolutePath();
        } else if (argument == "--keep-captures" && i + 1 < arguments.size()) {
            options.keep_captures = QDir(arguments[++i]).absolutePath();
        } else {
            // An unknown word ends here, and so does an option whose value is missing: --port as
            // the last word fails its own test on i + 1 and falls through to this branch.
            std::fputs(USAGE, stderr);
            return 2;
        }
    }
    // The fast modes are compared with curls side by side unless the contenders are named.
    if (!curl_given && !options.fast_modes().isEmpty())
        options.curl_six = true;
    // Negative because 0 and above are exit statuses to main.
    return -1;
}

} // namespace bench
