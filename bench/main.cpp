// Figures for the update engine, each stage beside the standard tool doing the same work, with
// nginx on loopback as the content server:
//   install   Updater::fetch_manifest + update_files into an empty folder, against
//             curl (a new connection per file) + bzip2 -d + md5sum -c
//   download  the downloads within that run, against curl with a new connection per file and
//             against curl with one kept-alive connection
//   extract   the extractions within that run (decoding and the digest check), against
//             bzip2 -d followed by md5sum -c
//   verify    fetch_manifest over the installed game (every file hashed), against md5sum -c
//   peak RSS  of the process running the update, by file count and by file size
// for a game of about 2,000 files of mixed sizes and kinds, 200 / 2,000 / 20,000 files of
// 4 KiB and one large file. Contenders take turns within each round and the order flips from
// round to round; each ratio is the raw tool's time over the product's in the same round,
// reported as min / median over the rounds. Run by hand, see docs/performance.md:
//   bench_updater [--quick] [--port N] [--only SET,SET] [--rounds N]

#include "content_server.h"
#include "content_sets.h"
#include "plain_decode.h"
#include "raw_tools.h"
#include "roles.h"
#include "updater/event_dispatcher.h"
#include "updater/extraction.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

namespace {

QTextStream out(stdout);

struct Options {
    bool quick = false;
    quint16 port = 47510;
    QStringList only;
    int rounds = 0; // 0: each set's own
};

// The product's figures from one install run, read from the child's line.
struct InstallRun {
    bool ok = false;
    double total = 0, download = 0, extract = 0;
    qint64 peak_kb = 0;
    qint64 manifest_peak_kb = 0; // once the manifest was processed, before any download
    QString failure;
};

InstallRun product_install(const QString &base_url, const QString &data_home, bool glib = false)
{
    QDir(data_home).removeRecursively();
    QDir().mkpath(data_home);
    QProcess child;
    QStringList arguments{"--install", base_url, data_home};
    if (glib)
        arguments << "--glib";
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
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
    run.peak_kb = fields.value(6).toLongLong();
    run.manifest_peak_kb = fields.value(7).toLongLong();
    return run;
}

double product_verify(const QString &base_url, const QString &data_home)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--verify", base_url, data_home});
    child.waitForFinished(-1);
    const QStringList fields =
        QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(' ');
    return fields.value(0) == "ok" ? fields.value(1).toDouble() : -1;
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    const int n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One comparison: the product's and the raw tool's time in every round.
struct Pair {
    QString stage, raw_label;
    QVector<double> product, raw;
};

// Stages that failed in any round; the run fails with them named.
QStringList stage_failures;

// Prints one comparison; false when the stage failed in every round.
bool report(const Pair &pair, int files)
{
    QVector<double> ratios;
    for (int i = 0; i < pair.product.size() && i < pair.raw.size(); ++i) {
        if (pair.product[i] > 0 && pair.raw[i] > 0)
            ratios << pair.raw[i] / pair.product[i];
    }
    if (ratios.isEmpty() || ratios.size() < qMin(pair.product.size(), pair.raw.size())) {
        out << QString("  %1 failed").arg(pair.stage) << Qt::endl;
        stage_failures << QString("%1 (%2)").arg(pair.stage, pair.raw_label);
        if (ratios.isEmpty())
            return false;
    }
    const double product = median(pair.product), raw = median(pair.raw);
    QString per_file;
    if (files >= 200)
        per_file = QString(" (%1 / %2 ms per file)")
                       .arg(product * 1e3 / files, 0, 'f', 2)
                       .arg(raw * 1e3 / files, 0, 'f', 2);
    out << QString("  %1 product %2 s   %3 %4 s   ratio %5 / %6%7")
               .arg(pair.stage, -9)
               .arg(product, 7, 'f', 3)
               .arg(pair.raw_label, -30)
               .arg(raw, 7, 'f', 3)
               .arg(*std::min_element(ratios.begin(), ratios.end()), 0, 'f', 2)
               .arg(median(ratios), 0, 'f', 2)
               .arg(per_file)
        << Qt::endl;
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
    QVector<double> product, bare;
    const QString dir = work + "/extract";
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool product_turn = (turn == 0) == (round % 2 == 0);
            double seconds = 0;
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
            (product_turn ? product : bare) << seconds;
        }
    }
    QDir(dir).removeRecursively();
    Pair pair{"extract", "bare libbz2 loop, no digest", product, bare};
    if (!report(pair, set.files()))
        return;
    out << QString("  the extraction adds %1 % to bare decoding (median over rounds)")
               .arg((median(product) / median(bare) - 1) * 100, 0, 'f', 1)
        << Qt::endl;
}

struct SetPlan {
    QString name;
    int rounds;
    std::function<content_sets::ContentSet(const QString &www, const QString &work)> make;
    bool glib_contender = false;
};

void bench_set(const content_sets::ContentSet &set, const QString &base_url, const QString &work,
               int rounds, bool glib_contender)
{
    out << QString("%1: %2 files, %3 MB, archives %4 MB; %5 round(s)")
               .arg(set.name)
               .arg(set.files())
               .arg(set.bytes / 1e6, 0, 'f', 1)
               .arg(set.archive_bytes / 1e6, 0, 'f', 1)
               .arg(rounds)
        << Qt::endl;
    const QString data_home = work + "/product-home";
    const QString raw_dir = work + "/raw/files";
    const QString keep_alive_dir = work + "/raw/keep-alive";

    Pair install{"install", "curl new-conn+bzip2+md5sum", {}, {}};
    Pair download{"download", "curl new connection per file", {}, {}};
    Pair download_kept{"download", "curl one kept-alive connection", {}, {}};
    Pair extract{"extract", "bzip2 -d, md5sum -c", {}, {}};
    Pair verify{"verify", "md5sum -c", {}, {}};
    Pair glib{"install", "same, glib's event dispatcher", {}, {}};
    qint64 peak_kb = 0, manifest_peak_kb = 0;
    QString failure;

    for (int round = 0; round < rounds; ++round) {
        const auto product_side = [&] {
            const InstallRun run = product_install(base_url, data_home);
            if (!run.ok) {
                failure = run.failure;
                install.product << -1;
                return;
            }
            install.product << run.total;
            download.product << run.download;
            download_kept.product << run.download;
            extract.product << run.extract;
            peak_kb = qMax(peak_kb, run.peak_kb);
            manifest_peak_kb = qMax(manifest_peak_kb, run.manifest_peak_kb);
            verify.product << product_verify(base_url, data_home);
            if (glib_contender) {
                glib.raw << run.total;
                glib.product << product_install(base_url, data_home, true).total;
            }
        };
        const auto raw_side = [&] {
            QDir(work + "/raw").removeRecursively();
            QDir().mkpath(raw_dir);
            QDir().mkpath(keep_alive_dir);
            const double fetch = raw_tools::curl_fetch(base_url, set.keys, raw_dir, true);
            const double decode = raw_tools::bzip2_decode(raw_dir, set.keys);
            const double check = raw_tools::md5sum_check(raw_dir, set.md5_list);
            const bool ok = fetch > 0 && decode > 0 && check > 0;
            install.raw << (ok ? fetch + decode + check : -1);
            download.raw << fetch;
            extract.raw << (ok ? decode + check : -1);
            verify.raw << check;
            download_kept.raw << raw_tools::curl_fetch(base_url, set.keys, keep_alive_dir, false);
        };
        if (round % 2 == 0) {
            product_side();
            raw_side();
        } else {
            raw_side();
            product_side();
        }
    }
    if (!failure.isEmpty()) {
        out << "  the product's update failed: " << failure << Qt::endl;
        stage_failures << QString("%1: the product's update: %2").arg(set.name, failure);
    }
    report(install, set.files());
    report(download, set.files());
    report(download_kept, set.files());
    report(extract, set.files());
    report(verify, set.files());
    if (glib_contender) {
        // Here the "raw" column is the launcher as built (Qt's dispatcher): a ratio above 1
        // means glib's dispatcher is slower.
        report(glib, set.files());
    }
    out << QString("  peak RSS of the update: %1 MB (%2 MB once the manifest was processed)")
               .arg(peak_kb / 1024.0, 0, 'f', 1)
               .arg(manifest_peak_kb / 1024.0, 0, 'f', 1)
        << Qt::endl;
    QDir(data_home).removeRecursively();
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
          << SetPlan{
                 "large", options.quick ? 2 : 3,
                 [large_mib](auto &www, auto &work) { return make_large(www, work, large_mib); },
                 true};

    QTemporaryDir work;
    const QString www = work.path() + "/www";
    QDir().mkpath(www);
    QFile placeholder(www + "/manifest.json"); // the server script wants one at the top
    placeholder.open(QIODevice::WriteOnly);
    placeholder.write("{}");
    placeholder.close();

    QElapsedTimer clock;
    clock.start();
    QList<QPair<SetPlan, ContentSet>> sets;
    for (const SetPlan &plan : plans) {
        if (!options.only.isEmpty() && !options.only.contains(plan.name))
            continue;
        sets << qMakePair(plan, plan.make(www, work.path()));
    }
    out << QString("content made in %1 s; MB = 10^6 bytes; times are medians")
               .arg(clock.nsecsElapsed() / 1e9, 0, 'f', 1)
        << Qt::endl;

    ContentServer server(www, work.path(), options.port);
    if (!server.running()) {
        out << "nginx did not start: " << server.failure() << Qt::endl;
        return 1;
    }
    for (const auto &entry : sets) {
        const int rounds = options.rounds > 0 ? options.rounds : entry.first.rounds;
        bench_set(entry.second, server.base_url() + entry.second.name + "/",
                  work.path() + "/run-" + entry.second.name, rounds, entry.first.glib_contender);
        if (entry.second.name == "large")
            bench_extraction_overhead(entry.second, work.path(), rounds);
    }
    report_sessions(work.path() + "/nginx/logs/access.log");
    out << QString("total %1 s").arg(clock.nsecsElapsed() / 1e9, 0, 'f', 0) << Qt::endl;
    if (!stage_failures.isEmpty()) {
        stage_failures.removeDuplicates();
        out << "FAILED: " << stage_failures.join("; ") << Qt::endl;
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // The product's roles start as the launcher does; "--glib" keeps glib's dispatcher.
    bool glib = false;
    for (int i = 1; i < argc; ++i)
        glib = glib || std::strcmp(argv[i], "--glib") == 0;
    if (!glib)
        use_qt_event_dispatcher();
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == "--install")
        return roles::install(arguments.value(2), arguments.value(3));
    if (arguments.value(1) == "--verify")
        return roles::verify(arguments.value(2), arguments.value(3));

    Options options;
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
        } else {
            std::fprintf(stderr, "usage: bench_updater [--quick] [--port N] [--only SET,SET] "
                                 "[--rounds N]\n  sets: small-200 small-2000 small-20000 game "
                                 "large\n");
            return 2;
        }
    }
    return run(options);
}
