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

#include "content_server.h"
#include "content_sets.h"
#include "delta_set.h"
#include "emulated_link.h"
#include "fetch_plan.h"
#include "measure.h"
#include "plain_decode.h"
#include "raw_tools.h"
#include "roles.h"
#include "round_trips.h"
#include "test_tls.h"
#include "updater/event_dispatcher.h"
#include "updater/extraction.h"
#include "updater/updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include <linux/magic.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

QTextStream out(stdout);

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

using raw_tools::Timing;

// Set once main has moved the benchmark into a network namespace of its own.
bool private_network = false;

// Where the run makes its files. Every set makes and deletes thousands of them, and on a disk
// file system that churn can cost the next run more than the work itself: ext4 without a
// journal skips every inode deleted in the last minutes when it picks one for a new file,
// looking each one's table block up to tell. In memory every contender makes its files at the
// same cost, run after run.
struct WorkFolder {
    QString base;
    bool in_memory = false;
};

bool is_tmpfs(const QString &path)
{
    struct statfs about {};
    return statfs(QFile::encodeName(path).constData(), &about) == 0 && about.f_type == TMPFS_MAGIC;
}

WorkFolder work_folder(const QString &chosen)
{
    if (!chosen.isEmpty())
        return {chosen, is_tmpfs(chosen)};
    const QString shared_memory = QStringLiteral("/dev/shm");
    if (is_tmpfs(shared_memory) && QFileInfo(shared_memory).isWritable())
        return {shared_memory, true};
    return {QDir::tempPath(), is_tmpfs(QDir::tempPath())};
}

// The same benchmark linked without the launcher's TCP_NODELAY interposer (bench/CMakeLists.txt).
QString without_nodelay_program()
{
    return QFileInfo(QCoreApplication::applicationFilePath())
        .dir()
        .filePath(QStringLiteral("bench_updater_without_nodelay"));
}

// Whether a TCP connection this process opens has TCP_NODELAY set without asking, as the
// launcher's do once its connect() is linked in: tells which of the two programs this is.
bool connections_send_without_delay()
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int on = 0;
    socklen_t on_length = sizeof on;
    const bool connected =
        listener >= 0 && client >= 0 &&
        bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        listen(listener, 1) == 0 &&
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0 &&
        connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        getsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, &on_length) == 0;
    if (listener >= 0)
        close(listener);
    if (client >= 0)
        close(client);
    return connected && on != 0;
}

// Which launcher runs an update: as built, with glib's event dispatcher, or linked without the
// TCP_NODELAY interposer.
enum class Launcher { AS_BUILT, GLIB, WITHOUT_NODELAY };

// The product's figures from one install run, read from the child's line.
struct InstallRun {
    bool ok = false;
    double total = 0, download = 0, extract = 0;
    double total_cpu = 0, download_cpu = 0, extract_cpu = 0;
    // From each file's last progress report to its extraction's start: the reply's end, the
    // network access manager's teardown and the hand-off to the worker thread.
    double tail = 0;
    qint64 peak_kb = 0;
    qint64 manifest_peak_kb = 0; // once the manifest was processed, before any download
    int files = 0;               // extractions the Updater reported
    QString failure;
};

InstallRun product_install(const QString &base_url, const QString &data_home,
                           Launcher launcher = Launcher::AS_BUILT, int in_flight = 1)
{
    QDir(data_home).removeRecursively();
    QDir().mkpath(data_home);
    QProcess child;
    QStringList arguments{"--install", base_url, data_home};
    if (launcher == Launcher::GLIB)
        arguments << "--glib";
    if (in_flight != 1)
        arguments << "--in-flight" << QString::number(in_flight);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(launcher == Launcher::WITHOUT_NODELAY ? without_nodelay_program()
                                                      : QCoreApplication::applicationFilePath(),
                arguments);
    child.waitForFinished(-1);
    const QStringList fields =
        QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(' ');
    InstallRun run;
    if (fields.value(0) != "ok") {
        run.failure = fields.join(' ');
        return run;
    }
    run.ok = true;
    run.total = fields.value(1).toDouble();
    run.download = fields.value(2).toDouble();
    run.extract = fields.value(3).toDouble();
    run.files = fields.value(4).toInt();
    run.peak_kb = fields.value(6).toLongLong();
    run.manifest_peak_kb = fields.value(7).toLongLong();
    run.total_cpu = fields.value(8).toDouble();
    run.download_cpu = fields.value(9).toDouble();
    run.extract_cpu = fields.value(10).toDouble();
    run.tail = fields.value(11).toDouble();
    return run;
}

Timing product_verify(const QString &base_url, const QString &data_home)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--verify", base_url, data_home});
    child.waitForFinished(-1);
    const QStringList fields =
        QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(' ');
    if (fields.value(0) != "ok")
        return {};
    return {fields.value(1).toDouble(), fields.value(3).toDouble()};
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    const int n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One comparison: the product's and the raw tool's wall and CPU time in every round.
struct Pair {
    QString stage, raw_label;
    QVector<double> product, raw;
    QVector<double> product_cpu, raw_cpu;
    bool wall_only = false; // the raw side's CPU time cannot be told apart

    void add_product(double wall, double cpu)
    {
        product << wall;
        product_cpu << cpu;
    }
    void add_raw(const Timing &timing)
    {
        raw << timing.wall;
        raw_cpu << timing.cpu;
    }
};

// Stages that failed in any round; the run fails with them named.
QStringList stage_failures;

// Raw over product in every round where both worked.
QVector<double> ratios_of(const QVector<double> &product, const QVector<double> &raw)
{
    QVector<double> ratios;
    for (int i = 0; i < product.size() && i < raw.size(); ++i) {
        if (product[i] > 0 && raw[i] > 0)
            ratios << raw[i] / product[i];
    }
    return ratios;
}

// Prints one comparison, wall time on one line and CPU time below it; false when the stage
// failed in every round.
bool report(const Pair &pair, int files)
{
    const QVector<double> ratios = ratios_of(pair.product, pair.raw);
    if (ratios.isEmpty() || ratios.size() < qMin(pair.product.size(), pair.raw.size())) {
        out << QString("  %1 failed").arg(pair.stage) << Qt::endl;
        stage_failures << QString("%1 (%2)").arg(pair.stage, pair.raw_label);
        if (ratios.isEmpty())
            return false;
    }
    const auto line = [files, &pair](const QString &what, const QString &label,
                                     const QVector<double> &product, const QVector<double> &raw,
                                     const QVector<double> &ratios) {
        const double product_s = median(product), raw_s = median(raw);
        QString per_file;
        if (files >= 200)
            per_file = QString(" (%1 / %2 ms per file)")
                           .arg(product_s * 1e3 / files, 0, 'f', 2)
                           .arg(raw_s * 1e3 / files, 0, 'f', 2);
        QString ratio = QStringLiteral("-");
        if (!ratios.isEmpty())
            ratio = QString("%1 / %2")
                        .arg(*std::min_element(ratios.begin(), ratios.end()), 0, 'f', 2)
                        .arg(median(ratios), 0, 'f', 2);
        out << QString("  %1 %2 product %3 s   %4 %5 s   ratio %6%7")
                   .arg(what, -9)
                   .arg(label, -4)
                   .arg(product_s, 7, 'f', 3)
                   .arg(label == "wall" ? pair.raw_label : QString(), -30)
                   .arg(raw_s, 7, 'f', 3)
                   .arg(ratio)
                   .arg(per_file)
            << Qt::endl;
    };
    line(pair.stage, "wall", pair.product, pair.raw, ratios);
    if (!pair.wall_only)
        line(QString(), "cpu", pair.product_cpu, pair.raw_cpu,
             ratios_of(pair.product_cpu, pair.raw_cpu));
    return true;
}

// How many of the launcher's requests resumed a TLS session, from nginx's log, whose lines end
// with the protocol and "r" (resumed) or "." (full handshake).
void report_sessions(const QString &access_log)
{
    QFile log(access_log);
    int requests = 0, resumed = 0;
    if (log.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : log.readAll().split('\n')) {
            if (!line.contains("\"WT-Launcher/"))
                continue;
            ++requests;
            resumed += line.endsWith(" r");
        }
    }
    out << QString("TLS: %1 of the launcher's %2 requests resumed a session (nginx's log); each "
                   "update process starts with one full handshake")
               .arg(resumed)
               .arg(requests)
        << Qt::endl;
}

// The extraction of the launcher (decoding, the digest hashed beside it, the digest check, the
// archive deleted) against the bare decoding loop, in this process, on fresh copies of each
// archive: what the extraction adds to decoding, the digest above all.
void bench_extraction_overhead(const content_sets::ContentSet &set, const QString &work, int rounds)
{
    Pair pair{"extract", "bare libbz2 loop, no digest", {}, {}, {}, {}};
    const QString dir = work + "/extract";
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool product_turn = (turn == 0) == (round % 2 == 0);
            double seconds = 0;
            const double cpu_before = measure::thread_cpu_s();
            for (const QString &key : set.keys) {
                QDir(dir).removeRecursively();
                QDir().mkpath(dir);
                const QString archive = dir + "/file.bz2";
                QFile::copy(set.content_dir + "/" + key + ".bz2", archive);
                if (product_turn) {
                    QFile md5(set.md5_list);
                    md5.open(QIODevice::ReadOnly);
                    QString expected;
                    for (const QByteArray &line : md5.readAll().split('\n')) {
                        if (line.endsWith("  " + key.toUtf8()))
                            expected = QString::fromLatin1(line.left(32));
                    }
                    QElapsedTimer clock;
                    clock.start();
                    try {
                        extract_first_stream(dir, QStringLiteral("file.bz2"),
                                             QStringLiteral("file"), expected);
                        seconds += clock.nsecsElapsed() / 1e9;
                    } catch (const std::exception &error) {
                        stage_failures << QString("extract of %1: %2").arg(key, error.what());
                        seconds = -1;
                        break;
                    }
                } else {
                    const double one = plain_decode(archive, dir + "/file");
                    if (one < 0) {
                        stage_failures << QString("bare decoding of %1").arg(key);
                        seconds = -1;
                        break;
                    }
                    seconds += one;
                }
            }
            // Copying the archives is in the CPU time of both turns alike.
            const double cpu = seconds < 0 ? -1 : measure::thread_cpu_s() - cpu_before;
            if (product_turn)
                pair.add_product(seconds, cpu);
            else
                pair.add_raw({seconds, cpu});
        }
    }
    QDir(dir).removeRecursively();
    if (!report(pair, set.files()))
        return;
    out << QString("  the extraction adds %1 % to bare decoding (median over rounds)")
               .arg((median(pair.product) / median(pair.raw) - 1) * 100, 0, 'f', 1)
        << Qt::endl;
}

// CPU time of nginx, its master and its workers, from /proc; -1 when it cannot be read.
double server_cpu_s(const QString &pid_file)
{
    QFile file(pid_file);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QString master = QString::fromLatin1(file.readAll().trimmed());
    if (master.isEmpty())
        return -1;
    double ticks = 0;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat("/proc/" + entry + "/stat");
        if (!entry.at(0).isDigit() || !stat.open(QIODevice::ReadOnly))
            continue;
        // After the command's closing parenthesis: state, ppid, ... utime (14th), stime (15th).
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (entry == master || QString::fromLatin1(fields.value(1)) == master)
            ticks += fields.value(11).toDouble() + fields.value(12).toDouble();
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU time of this process and of every child it has waited for.
double own_and_children_cpu_s()
{
    double seconds = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        seconds += usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                   (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return seconds;
}

// The key exchange group that a TLS client of this machine's OpenSSL configuration (the one
// curl, nginx and the launcher's Qt all read) and the content server agree on, as
// `openssl s_client` names it ("X25519, 253 bits"); each new connection of every contender pays
// for it on both sides. Says why when it cannot tell.
QString negotiated_tls_group(quint16 port)
{
    QProcess client;
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral("openssl"),
                 {"s_client", "-connect", QString("127.0.0.1:%1").arg(port), "-servername",
                  "localhost", "-CAfile", test_tls::ca_dir() + "/ca.pem"});
    if (!client.waitForStarted(10000))
        return QStringLiteral("unknown (no openssl command)");
    client.closeWriteChannel();
    if (!client.waitForFinished(30000)) {
        client.kill();
        client.waitForFinished();
        return QStringLiteral("unknown (openssl s_client did not finish)");
    }
    // "Server Temp Key: ECDH, prime256v1, 256 bits", then "New, TLSv1.3, Cipher is ...".
    QString group, protocol;
    for (const QString &line : QString::fromLocal8Bit(client.readAll()).split('\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith("Server Temp Key:") && group.isEmpty())
            group = trimmed.section(':', 1).trimmed();
        if (trimmed.startsWith("New, ") && protocol.isEmpty())
            protocol = trimmed.section(',', 1, 1).trimmed();
    }
    if (group.isEmpty())
        return QStringLiteral("unknown (openssl s_client named no server temporary key)");
    return protocol.isEmpty() ? group : QString("%1 (%2)").arg(group, protocol);
}

// The six curls' shares of `set`: by archive bytes, each request also worth what a round trip
// carries on the link (on a link without a rate limit the round trips are all that counts).
QVector<QStringList> six_curl_shares(const content_sets::ContentSet &set,
                                     const emulated_link::Settings &link)
{
    QHash<QString, qint64> archive_bytes;
    for (const QString &key : set.keys)
        archive_bytes.insert(key, QFileInfo(set.content_dir + "/" + key + ".bz2").size());
    qint64 per_file = 64 * 1024; // the loopback: the requests' own cost
    if (link.rtt_ms > 0)
        per_file = link.rate_bits_per_s > 0 ? qint64(link.rate_bits_per_s / 8 * link.rtt_ms / 1e3)
                                            : qint64(1) << 40;
    return fetch_plan::shares_by_cost(set.keys, archive_bytes, per_file, SIX_CURLS);
}

// nginx's default, which the content server's configuration keeps.
constexpr int NGINX_KEEPALIVE_REQUESTS = 1000;

// The per-file round trips of the launcher's update and of curl's fetches of one set, from one
// capture each, taken outside the timed rounds (the capture costs time of its own).
void report_round_trips(const content_sets::ContentSet &set, const QString &base_url, quint16 port,
                        const QString &work, const Options &options)
{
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
        round_trips::Capture capture(pcap, port);
        if (!capture.failure().isEmpty()) {
            out << "  " << who << ": skipped, " << capture.failure() << Qt::endl;
            return;
        }
        const bool fetched = fetch();
        const QVector<int> counts = capture.stop();
        if (!options.keep_captures.isEmpty()) {
            QDir().mkpath(options.keep_captures);
            QString name = who;
            name.replace(QRegularExpression("[^A-Za-z0-9]+"), "-");
            const QString kept =
                QString("%1/%2-%3.pcap").arg(options.keep_captures, set.name, name);
            QFile::remove(kept);
            QFile::copy(pcap, kept);
        }
        if (!fetched)
            stage_failures << QString("round trips of %1").arg(who);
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
    if (options.sequential())
        capture("launcher (manifest first)", set.files() + 1, true,
                [&] { return product_install(base_url, data_home).ok; });
    if (options.sequential() && options.without_nodelay)
        capture("launcher without TCP_NODELAY", set.files() + 1, true,
                [&] { return product_install(base_url, data_home, Launcher::WITHOUT_NODELAY).ok; });
    for (const int count : options.fast_modes())
        capture(QString("launcher, %1 in flight (manifest first)").arg(count), -1, true,
                [&] { return product_install(base_url, data_home, Launcher::AS_BUILT, count).ok; });
    QDir(data_home).removeRecursively();
    if (options.curl_six) {
        const QString dir = work + "/raw/files";
        QDir(work + "/raw").removeRecursively();
        QDir().mkpath(dir);
        const QVector<QStringList> shares = six_curl_shares(set, options.link);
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
        capture(new_connection ? "curl new connection per file" : "curl one kept-alive connection",
                new_connection ? set.files() : kept_alive, false, [&] {
                    return raw_tools::curl_fetch(base_url, set.keys, dir, new_connection).ok();
                });
    }
    QDir(work).removeRecursively();
}

struct SetPlan {
    QString name;
    int rounds;
    std::function<content_sets::ContentSet(const QString &www, const QString &work)> make;
    bool glib_contender = false;
    bool only_when_named = false; // not part of a run unless --only names it
};

void bench_set(const content_sets::ContentSet &set, const QString &base_url, const QString &work,
               int rounds, bool glib_contender, const Options &options, bool over_link)
{
    out << QString("%1: %2 files, %3 MB, archives %4 MB; %5 round(s)")
               .arg(set.name)
               .arg(set.files())
               .arg(set.bytes / 1e6, 0, 'f', 1)
               .arg(set.archive_bytes / 1e6, 0, 'f', 1)
               .arg(rounds)
        << Qt::endl;
    out << "  load average at start: " << measure::load_average() << Qt::endl;
    const QString data_home = work + "/product-home";
    const QString raw_dir = work + "/raw/files";
    const QString keep_alive_dir = work + "/raw/keep-alive";
    const QString six_dir = work + "/raw/six";
    const QVector<int> fast_modes = options.fast_modes();
    const QVector<QStringList> six_shares =
        options.curl_six ? six_curl_shares(set, options.link) : QVector<QStringList>();
    // What the raw tools' decoding follows: curl's downloads with a new connection per file,
    // or with one kept-alive connection when those are not run.
    const QString decoded_label = options.curl_new ? QStringLiteral("curl new-conn+bzip2+md5sum")
                                                   : QStringLiteral("curl kept-alive+bzip2+md5sum");
    const QString six_label = QString("%1 kept-alive curls+bzip2+md5sum").arg(SIX_CURLS);

    Pair install{"install", decoded_label, {}, {}, {}, {}};
    Pair download{"download", "curl new connection per file", {}, {}, {}, {}};
    Pair download_kept{"download", "curl one kept-alive connection", {}, {}, {}, {}};
    Pair download_six{"download", QString("%1 kept-alive curls").arg(SIX_CURLS), {}, {}, {}, {}};
    download_six.wall_only = true;
    Pair install_six{"install", six_label, {}, {}, {}, {}};
    Pair extract{"extract", "bzip2 -d, md5sum -c", {}, {}, {}, {}};
    Pair verify{"verify", "md5sum -c", {}, {}, {}, {}};
    Pair glib{"install", "same, glib's event dispatcher", {}, {}, {}, {}};
    // As with glib's: "raw" is the launcher as built, "product" the one without the interposer.
    Pair nagle{"download", "launcher without TCP_NODELAY", {}, {}, {}, {}};
    // The fast modes' whole updates, by count, against each contender's whole run.
    struct FastMode {
        int count = 0;
        Pair against_six, against_decoded, against_kept, against_six_fetch;
        qint64 peak_kb = 0, manifest_peak_kb = 0;
    };
    QVector<FastMode> fast;
    for (const int count : fast_modes) {
        const QString stage = QString("install, %1 in flight").arg(count);
        FastMode mode{
            count,
            {stage, six_label, {}, {}, {}, {}},
            {stage, decoded_label, {}, {}, {}, {}},
            {stage, "curl kept-alive, downloads only", {}, {}, {}, {}},
            {stage, QString("%1 kept-alive curls, downloads only").arg(SIX_CURLS), {}, {}, {}, {}}};
        mode.against_six_fetch.wall_only = true;
        fast << mode;
    }
    QVector<double> tails;
    qint64 peak_kb = 0, manifest_peak_kb = 0;
    QString failure;

    const auto checked_install = [&](Launcher launcher, int in_flight) {
        InstallRun run = product_install(base_url, data_home, launcher, in_flight);
        if (run.ok && run.files != set.files()) {
            run.ok = false;
            run.failure = QString("%1 of %2 files extracted").arg(run.files).arg(set.files());
        }
        if (!run.ok)
            failure = run.failure;
        return run;
    };

    for (int round = 0; round < rounds; ++round) {
        const auto sequential_side = [&] {
            const InstallRun run = checked_install(Launcher::AS_BUILT, 1);
            if (!run.ok) {
                for (Pair *pair :
                     {&install, &download, &download_kept, &download_six, &install_six, &extract})
                    pair->add_product(-1, -1);
                return;
            }
            install.add_product(run.total, run.total_cpu);
            install_six.add_product(run.total, run.total_cpu);
            download.add_product(run.download, run.download_cpu);
            download_kept.add_product(run.download, run.download_cpu);
            download_six.add_product(run.download, run.download_cpu);
            extract.add_product(run.extract, run.extract_cpu);
            tails << run.tail;
            peak_kb = qMax(peak_kb, run.peak_kb);
            manifest_peak_kb = qMax(manifest_peak_kb, run.manifest_peak_kb);
            const Timing checked = product_verify(base_url, data_home);
            verify.add_product(checked.wall, checked.cpu);
            if (options.without_nodelay) {
                nagle.add_raw({run.download, run.download_cpu});
                const InstallRun without = checked_install(Launcher::WITHOUT_NODELAY, 1);
                nagle.add_product(without.ok ? without.download : -1,
                                  without.ok ? without.download_cpu : -1);
            }
            if (glib_contender) {
                glib.add_raw({run.total, run.total_cpu});
                const InstallRun with_glib = checked_install(Launcher::GLIB, 1);
                glib.add_product(with_glib.ok ? with_glib.total : -1,
                                 with_glib.ok ? with_glib.total_cpu : -1);
            }
        };
        const auto fast_side = [&](FastMode &mode) {
            const InstallRun run = checked_install(Launcher::AS_BUILT, mode.count);
            for (Pair *pair : {&mode.against_six, &mode.against_decoded, &mode.against_kept,
                               &mode.against_six_fetch})
                pair->add_product(run.ok ? run.total : -1, run.ok ? run.total_cpu : -1);
            if (run.ok) {
                mode.peak_kb = qMax(mode.peak_kb, run.peak_kb);
                mode.manifest_peak_kb = qMax(mode.manifest_peak_kb, run.manifest_peak_kb);
            }
        };
        const auto raw_side = [&] {
            QDir(work + "/raw").removeRecursively();
            Timing fetched, decoded;
            if (options.curl_new) {
                QDir().mkpath(raw_dir);
                fetched = raw_tools::curl_fetch(base_url, set.keys, raw_dir, true);
                download.add_raw(fetched);
            }
            if (options.curl_kept) {
                QDir().mkpath(keep_alive_dir);
                const Timing kept =
                    raw_tools::curl_fetch(base_url, set.keys, keep_alive_dir, false);
                download_kept.add_raw(kept);
                for (FastMode &mode : fast)
                    mode.against_kept.add_raw(kept);
                if (!options.curl_new)
                    fetched = kept;
            }
            if (options.curl_new || options.curl_kept) {
                const QString dir = options.curl_new ? raw_dir : keep_alive_dir;
                const Timing decode = raw_tools::bzip2_decode(dir, set.keys);
                const Timing check = raw_tools::md5sum_check(dir, set.md5_list);
                install.add_raw(fetched + decode + check);
                extract.add_raw(decode + check);
                verify.add_raw(check);
                for (FastMode &mode : fast)
                    mode.against_decoded.add_raw(fetched + decode + check);
            }
            QDir(work + "/raw").removeRecursively();
            if (options.curl_six) {
                QDir().mkpath(six_dir);
                const raw_tools::Parallel six =
                    raw_tools::parallel_fetch_decode(base_url, six_shares, set.md5_list, six_dir);
                const Timing fetch_only{six.ok() ? six.fetched_wall : -1, six.ok() ? 0.0 : -1};
                download_six.add_raw(fetch_only);
                install_six.add_raw(six.total);
                for (FastMode &mode : fast) {
                    mode.against_six.add_raw(six.total);
                    mode.against_six_fetch.add_raw(fetch_only);
                }
                QDir(work + "/raw").removeRecursively();
            }
        };
        // Every contender in turn, the order reversed from one round to the next.
        QVector<std::function<void()>> turns;
        if (options.sequential())
            turns << sequential_side;
        for (FastMode &mode : fast)
            turns << [&fast_side, &mode] { fast_side(mode); };
        turns << raw_side;
        if (round % 2 == 1)
            std::reverse(turns.begin(), turns.end());
        for (const auto &turn : turns)
            turn();
    }
    QDir(data_home).removeRecursively();
    if (!failure.isEmpty()) {
        out << "  the product's update failed: " << failure << Qt::endl;
        stage_failures << QString("%1: the product's update: %2").arg(set.name, failure);
    }
    const bool decoded = options.curl_new || options.curl_kept;
    if (options.sequential()) {
        if (decoded)
            report(install, set.files());
        if (options.curl_six)
            report(install_six, set.files());
        if (options.curl_new)
            report(download, set.files());
        if (options.curl_kept)
            report(download_kept, set.files());
        if (options.curl_six)
            report(download_six, set.files());
        if (options.without_nodelay) {
            // Below 1: the launcher without the interposer downloads more slowly.
            report(nagle, set.files());
        }
        if (over_link && options.curl_new && !download.product.isEmpty()) {
            const double product = median(download.product) * 1e3 / set.files();
            const double fresh = median(download.raw) * 1e3 / set.files();
            QString line =
                QString("  per file over the link: launcher %1 ms").arg(product, 0, 'f', 1);
            if (options.without_nodelay && !nagle.product.isEmpty())
                line += QString(", without TCP_NODELAY %1 ms")
                            .arg(median(nagle.product) * 1e3 / set.files(), 0, 'f', 1);
            line += QString(", curl new connection %1 ms").arg(fresh, 0, 'f', 1);
            if (options.curl_kept)
                line += QString(", curl one kept-alive connection %1 ms")
                            .arg(median(download_kept.raw) * 1e3 / set.files(), 0, 'f', 1);
            line += QString("; the launcher takes %1 % more than curl with a new connection")
                        .arg((product / fresh - 1) * 100, 0, 'f', 1);
            out << line << Qt::endl;
        }
        if (decoded) {
            report(extract, set.files());
            if (!tails.isEmpty() && set.files() >= 200)
                out << QString("  (counted as download: %1 ms per file from the last progress "
                               "report to the extraction's start, the reply's end and the "
                               "manager's teardown)")
                           .arg(median(tails) * 1e3 / set.files(), 0, 'f', 2)
                    << Qt::endl;
            report(verify, set.files());
        }
        if (glib_contender) {
            // Here the "raw" column is the launcher as built (Qt's dispatcher) and the "product"
            // column glib's: a ratio below 1 means glib's dispatcher is slower.
            report(glib, set.files());
        }
        out << QString("  peak RSS of the update: %1 MB (%2 MB once the manifest was processed)")
                   .arg(peak_kb / 1024.0, 0, 'f', 1)
                   .arg(manifest_peak_kb / 1024.0, 0, 'f', 1)
            << Qt::endl;
    }
    for (const FastMode &mode : fast) {
        // Downloads and extractions overlap: only the whole update is compared.
        if (options.curl_six) {
            report(mode.against_six, set.files());
            report(mode.against_six_fetch, set.files());
        }
        if (decoded)
            report(mode.against_decoded, set.files());
        if (options.curl_kept)
            report(mode.against_kept, set.files());
        const double launcher = median(mode.against_six.product);
        if (options.curl_six && launcher > 0) {
            const double six = median(mode.against_six.raw);
            out << QString("  %1 in flight against %2: %3 % longer (median over rounds; the "
                           "goal: at most 10 %)")
                       .arg(mode.count)
                       .arg(six_label)
                       .arg((launcher / six - 1) * 100, 0, 'f', 1)
                << Qt::endl;
        }
        const double launcher_cpu = median(mode.against_six.product_cpu);
        if (launcher_cpu > 0) {
            QString line = QString("  CPU time per file: %1 in flight %2 ms")
                               .arg(mode.count)
                               .arg(launcher_cpu * 1e3 / set.files(), 0, 'f', 3);
            if (options.curl_six)
                line += QString(", %1 %2 ms")
                            .arg(six_label)
                            .arg(median(mode.against_six.raw_cpu) * 1e3 / set.files(), 0, 'f', 3);
            if (decoded)
                line +=
                    QString(", %1 %2 ms")
                        .arg(decoded_label)
                        .arg(median(mode.against_decoded.raw_cpu) * 1e3 / set.files(), 0, 'f', 3);
            out << line << Qt::endl;
        }
        out << QString("  peak RSS of the update, %1 in flight: %2 MB (%3 MB once the manifest "
                       "was processed)")
                   .arg(mode.count)
                   .arg(mode.peak_kb / 1024.0, 0, 'f', 1)
                   .arg(mode.manifest_peak_kb / 1024.0, 0, 'f', 1)
            << Qt::endl;
    }
    if (over_link) {
        // Each contender's whole run over the link's limit with as many requests at a time.
        QVector<int> counts = options.in_flight;
        if (options.curl_six && !counts.contains(SIX_CURLS))
            counts << SIX_CURLS;
        for (const int count : counts) {
            const fetch_plan::LinkLimit limit =
                fetch_plan::link_limit(set.files(), set.archive_bytes, options.link.rtt_ms,
                                       options.link.rate_bits_per_s, count);
            QStringList against;
            const auto times = [&against, &limit](const QString &who, double seconds) {
                if (seconds > 0)
                    against << QString("%1 %2 s (%3x)")
                                   .arg(who)
                                   .arg(seconds, 0, 'f', 2)
                                   .arg(seconds / limit.seconds, 0, 'f', 2);
            };
            if (count == 1 && options.sequential()) {
                times("launcher, 1 in flight", median(install.product));
            } else {
                for (const FastMode &mode : fast) {
                    if (mode.count == count)
                        times(QString("launcher, %1 in flight").arg(count),
                              median(mode.against_six.product));
                }
            }
            // The curls that have as many requests in flight at a time.
            if (count == 1 && decoded)
                times(decoded_label, median(install.raw));
            if (count == 1 && options.curl_kept)
                times("curl kept-alive, downloads only", median(download_kept.raw));
            if (count == SIX_CURLS && options.curl_six) {
                times(six_label, median(install_six.raw));
                times(QString("%1 kept-alive curls, downloads only").arg(SIX_CURLS),
                      median(download_six.raw));
            }
            out << QString("  the link's limit with %1 in flight: %2 s (3 round trips, then the "
                           "longer of %3 MB of archives at the rate, %4 s, and %5 round trips "
                           "with %1 request(s) at a time, %6 s); medians: %7")
                       .arg(count)
                       .arg(limit.seconds, 0, 'f', 2)
                       .arg(set.archive_bytes / 1e6, 0, 'f', 1)
                       .arg(limit.bytes_s, 0, 'f', 2)
                       .arg(limit.round_trips)
                       .arg(limit.round_trips_s, 0, 'f', 2)
                       .arg(against.join(", "))
                << Qt::endl;
        }
    }
    QDir(work + "/raw").removeRecursively();
}

int run(const Options &options)
{
    QList<SetPlan> plans;
    using namespace content_sets;
    const int game_mib = options.quick ? 32 : 96;
    const int large_mib = options.quick ? 24 : 64;
    plans << SetPlan{"small-200", options.quick ? 3 : 5,
                     [](auto &www, auto &work) { return make_small_files(www, work, 200, 4096); }}
          << SetPlan{"small-2000", options.quick ? 1 : 3,
                     [](auto &www, auto &work) { return make_small_files(www, work, 2000, 4096); }};
    if (!options.quick)
        plans << SetPlan{"small-20000", 1, [](auto &www, auto &work) {
                             return make_small_files(www, work, 20000, 4096);
                         }};
    plans << SetPlan{"game", options.quick ? 1 : 2,
                     [game_mib](auto &www, auto &work) { return make_game(www, work, game_mib); }}
          << SetPlan{"large", options.quick ? 2 : 3,
                     [large_mib](auto &www, auto &work) {
                         return make_large(www, work, large_mib);
                     },
                     true}
          << SetPlan{"full-game", 1,
                     [](auto &www, auto &work) { return make_full_game(www, work); }, false, true};

    const WorkFolder folder = work_folder(options.work_dir);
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
        if (options.only.isEmpty() ? plan.only_when_named : !options.only.contains(plan.name))
            continue;
        sets << qMakePair(plan, plan.make(www, work.path()));
    }
    out << QString("content made in %1 s; MB = 10^6 bytes; times are medians")
               .arg(clock.nsecsElapsed() / 1e9, 0, 'f', 1)
        << Qt::endl;

    // Before the server starts, so that every packet to and from it crosses the link.
    std::unique_ptr<emulated_link::Link> link;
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
        const int rounds = options.rounds > 0 ? options.rounds : entry.first.rounds;
        bench_set(entry.second, server.base_url() + entry.second.name + "/",
                  work.path() + "/run-" + entry.second.name, rounds, entry.first.glib_contender,
                  options, link != nullptr);
        if (entry.second.name == "large")
            bench_extraction_overhead(entry.second, work.path(), rounds);
    }
    report_sessions(work.path() + "/nginx/logs/access.log");
    // The smallest set of small files shows the per-file exchange best, at the least cost.
    for (const auto &entry : sets) {
        if (entry.second.name.startsWith("small-")) {
            report_round_trips(entry.second, server.base_url() + entry.second.name + "/",
                               options.port, work.path() + "/round-trips", options);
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
    out << QString("total %1 s; CPU time %2 s in the benchmark and the programs it ran, %3 s in "
                   "nginx")
               .arg(clock.nsecsElapsed() / 1e9, 0, 'f', 0)
               .arg(own_and_children_cpu_s() - cpu_at_start, 0, 'f', 0)
               .arg(server_cpu_s(work.path() + "/nginx/nginx.pid"), 0, 'f', 0)
        << Qt::endl;
    out << "load average at end: " << measure::load_average() << Qt::endl;
    if (!stage_failures.isEmpty()) {
        stage_failures.removeDuplicates();
        out << "FAILED: " << stage_failures.join("; ") << Qt::endl;
        return 1;
    }
    return 0;
}

} // namespace

namespace {

// Moves this process into a network namespace of its own with its loopback up, so that nothing
// else on a shared machine sends traffic through it or holds the port, and a capture sees the
// benchmark alone. Only before any thread starts: the namespace is the calling thread's.
bool enter_private_network()
{
    if (geteuid() != 0 || unshare(CLONE_NEWNET) != 0)
        return false;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP, ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    if (fd >= 0)
        close(fd);
    if (!up) {
        // Stuck in a namespace without a working loopback: nothing could be measured.
        std::fprintf(stderr,
                     "bench_updater: cannot bring up the loopback of its own network "
                     "namespace: %s\n",
                     std::strerror(errno));
        std::exit(1);
    }
    return true;
}

const char USAGE[] =
    "usage: bench_updater [--quick] [--port N] [--only SET,SET] [--rounds N]\n"
    "                     [--link rtt=20ms,rate=50mbit,loss=0] [--without-nodelay]\n"
    "                     [--keep-captures DIR] [--work-dir DIR] [--in-flight N,N]\n"
    "                     [--curl new,kept,six]\n"
    "       bench_updater --delta [--mib N] [--link SPEC | --no-link] [--in-flight N]\n"
    "                     [--port N] [--work-dir DIR] [--no-cut]\n"
    "  --delta   big files that changed a little, published with --chunks: the launcher's\n"
    "            chunks against its whole archive, zsync and the link's limit (default 1024 MiB,\n"
    "            rtt=50ms,rate=100mbit, 6 in flight), and a fetch cut at 90 %% then the next Play\n"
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

} // namespace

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
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (!role)
        private_network = enter_private_network();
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

    Options options;
    bool curl_given = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == "--quick") {
            options.quick = true;
        } else if (argument == "--port" && i + 1 < arguments.size()) {
            options.port = static_cast<quint16>(arguments[++i].toUInt());
        } else if (argument == "--only" && i + 1 < arguments.size()) {
            options.only = arguments[++i].split(',');
        } else if (argument == "--rounds" && i + 1 < arguments.size()) {
            options.rounds = arguments[++i].toInt();
        } else if (argument == "--link" && i + 1 < arguments.size()) {
            QString error;
            if (!emulated_link::parse(arguments[++i], &options.link, &error)) {
                std::fprintf(stderr, "bench_updater: %s\n", qPrintable(error));
                return 2;
            }
        } else if (argument == "--in-flight" && i + 1 < arguments.size()) {
            options.in_flight.clear();
            for (const QString &count : arguments[++i].split(',')) {
                bool number = false;
                const int value = count.toInt(&number);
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
            if (!QFileInfo(without_nodelay_program()).isExecutable()) {
                std::fprintf(stderr, "bench_updater: %s is not built\n",
                             qPrintable(without_nodelay_program()));
                return 2;
            }
            options.without_nodelay = true;
        } else if (argument == "--work-dir" && i + 1 < arguments.size()) {
            options.work_dir = QDir(arguments[++i]).absolutePath();
        } else if (argument == "--keep-captures" && i + 1 < arguments.size()) {
            options.keep_captures = QDir(arguments[++i]).absolutePath();
        } else {
            std::fputs(USAGE, stderr);
            return 2;
        }
    }
    // The fast modes are compared with curls side by side unless the contenders are named.
    if (!curl_given && !options.fast_modes().isEmpty())
        options.curl_six = true;
    return run(options);
}
