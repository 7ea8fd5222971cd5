// The delta set of bench_updater: a big file of poorly compressible data and one of text, each
// changed by 1 MiB in the middle and by 64 KiB inserted at 10 %, published with --chunks, updated
// from the old copy by the launcher (chunks, and whole archive), by zsync from the same nginx
// over plain HTTP, all across the same emulated link; and a fetch cut at 90 % followed by the next
// Play. Bytes are counted on the namespace's loopback, so every contender is measured the same
// way, headers and TLS included.

#include "delta_set.h"

#include "content_server.h"
#include "core/constants.h"
#include "core/content_chunks.h"
#include "core/game_paths.h"
#include "core/manifest.h"
#include "emulated_link.h"
#include "game_dir.h"
#include "measure.h"
#include "test_tls.h"
#include "updater/updater.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <functional>
#include <memory>
#include <random>

namespace {

QTextStream out(stdout);

constexpr qint64 MiB = 1024 * 1024;

// The same size and seed give the same bytes again. Only whole 8-byte words are drawn, so the rest
// of an uneven size stays zero: of 20 bytes, the last 4.
QByteArray noise(qint64 size, unsigned seed)
{
    std::mt19937_64 generator(seed);
    QByteArray bytes(int(size), '\0');
    for (qint64 i = 0; i + 8 <= size; i += 8) {
        const quint64 value = generator();
        memcpy(bytes.data() + i, &value, 8);
    }
    return bytes;
}

// Lines of words as a game's text files have them: compresses about 6:1 with bzip2.
QByteArray text(qint64 size, unsigned seed)
{
    static const char *const words[] = {"the",   "tower", "of",      "wobbleton", "stood",
                                        "above", "a",     "river",   "whose",     "stones",
                                        "sang",  "when",  "lantern", "light",     "touched",
                                        "them",  "and",   "moss",    "grew",      "gates"};
    std::mt19937 generator(seed);
    QByteArray bytes;
    // The last pass can run past size by part of a word, a separator and a number, well within the
    // 64 spare bytes; truncate then cuts to the exact length.
    bytes.reserve(int(size) + 64);
    int on_line = 0;
    while (bytes.size() < size) {
        bytes += words[generator() % 20];
        // Every twelfth word ends its line. About one word in 97 is followed by a number below
        // 100,000, which breaks up the repetition.
        bytes += ++on_line % 12 == 0 ? '\n' : ' ';
        if (generator() % 97 == 0)
            bytes += QByteArray::number(uint(generator() % 100000)) + ' ';
    }
    bytes.truncate(int(size));
    return bytes;
}

// Makes the parent folders first; if that fails, the open fails too and the result is false. A
// short write also gives false.
bool write_file(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

struct ProcessRun {
    int exit_code = -1;
    QString output;
};

ProcessRun run_process(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // Errors are merged into the normal output, so a failed tool's message reaches the report.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ProcessRun run;
    // Waits without a time limit, as publishing a large file takes long. A program that cannot be
    // started leaves exit_code at -1.
    if (!process.waitForFinished(-1))
        return run;
    // A crash has no exit code of its own and becomes -1 as well, so a test against 0 covers every
    // failure.
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromLocal8Bit(process.readAll());
    return run;
}

// Bytes that crossed the namespace's loopback, both ways: every contender's requests, answers,
// headers and TLS records alike.
qint64 loopback_bytes()
{
    // /proc/net/dev is this process's namespace's; /sys/class/net would be the machine's.
    QFile file(QStringLiteral("/proc/net/dev"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // The kernel pads interface names with leading spaces to align them.
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.startsWith("lo:"))
            continue;
        const QList<QByteArray> fields = trimmed.mid(3).simplified().split(' ');
        // With the name cut off, indexes 0 to 7 are the receive counters and 8 is the first
        // transmit counter. On the loopback both ends send through the same interface, so this one
        // counter holds requests and answers alike.
        return fields.value(8).toLongLong(); // transmitted bytes
    }
    return -1;
}

// Megabytes here are decimal, with two places below 10 MB: 1 MiB prints as 1.05 MB.
QString mb(qint64 bytes)
{
    return QString::number(bytes / 1e6, 'f', bytes < 10e6 ? 2 : 1) + " MB";
}

struct Kind {
    QString name;
    std::function<QByteArray(qint64, unsigned)> make;
};

// changed_bytes must match what apply alters or adds, because run works out the printed limit from
// it.
struct Variant {
    QString name;
    qint64 changed_bytes;
    std::function<QByteArray(const QByteArray &)> apply;
};

struct Options {
    qint64 bytes = 1024 * MiB;
    emulated_link::Settings link;
    // The launcher's server listens here and zsync's on the next port, so both have to be free.
    quint16 port = 47491;
    QString work_dir = QStringLiteral("/var/tmp");
    int in_flight = 6;
    bool cut = true;
};

// One contender's update: bytes on the loopback, wall time, and whether the file came out right.
struct Outcome {
    bool ok = false;
    qint64 bytes = 0;
    double seconds = 0;
    double assembly_seconds = 0; // from extract_started to extract_finished
    QString failure;
};

// Holds what the updates of one run share. The servers counter gives every server a folder of its
// own, so logs and pid files do not mix. old_copy_read_s and wire_factor are measured inside run
// and used later: cut_and_play needs the factor, so a whole-archive update has to come before it.
class Bench {
public:
    Bench(const Options &options, bool private_network, const QString &work)
        : options(options), private_network(private_network), work(work)
    {
    }

    int run();

private:
    bool publish(const QString &game, const QString &content, QString *output = nullptr) const;
    std::unique_ptr<emulated_link::Link> start_link(quint16 port);
    Outcome launcher_update(const QString &content, const QByteArray &old_copy,
                            const QByteArray &expected, bool reuse_chunks);
    Outcome zsync_update(const QString &content, const QString &old_copy,
                         const QByteArray &expected);
    void cut_and_play(const QString &content, const QByteArray &unrelated_copy,
                      const QByteArray &expected);
    qint64 chunk_archive_bytes(const QString &content, int *count) const;
    double link_seconds(qint64 bytes) const;

    const Options options;
    const bool private_network;
    const QString work;
    int servers = 0;
    double old_copy_read_s = 0;
    // Bytes on the loopback per byte of archive, from the last whole-archive update.
    double wire_factor = 1;
};

bool Bench::publish(const QString &game, const QString &content, QString *output) const
{
    const ProcessRun run =
        run_process(QStringLiteral(WT_PUBLISH_EXE),
                    {"--game-version", "1", "--launcher-version", LAUNCHER_VERSION, "--chunks",
                     "--jobs", "1", game, content});
    // Handed back on failure too, before the exit code is looked at.
    if (output)
        *output = run.output;
    if (run.exit_code != 0)
        out << "  wt-publish failed: " << run.output << Qt::endl;
    return run.exit_code == 0;
}

// Null means that there is no link to stop, either because none was asked for or because it could
// not be set up, which is then printed. Callers test the pointer before they stop it.
std::unique_ptr<emulated_link::Link> Bench::start_link(quint16 port)
{
    if (!options.link.active())
        return nullptr;
    auto link = std::make_unique<emulated_link::Link>(options.link, port);
    if (!link->failure().isEmpty()) {
        out << "  emulated link failed: " << link->failure() << Qt::endl;
        return nullptr;
    }
    return link;
}

double Bench::link_seconds(qint64 bytes) const
{
    // Transfer time alone, without round trips: 1 MiB at 100 Mbit/s is 1,048,576 * 8 / 100e6,
    // about 0.08 s. Without a rate limit the answer is 0.
    return options.link.rate_bits_per_s > 0 ? bytes * 8.0 / options.link.rate_bits_per_s : 0;
}

Outcome Bench::launcher_update(const QString &content, const QByteArray &old_copy,
                               const QByteArray &expected, bool reuse_chunks)
{
    Outcome outcome;
    const QString server_dir = QString("%1/server-%2").arg(work).arg(++servers);
    QDir().mkpath(server_dir);
    const auto link = start_link(options.port);
    ContentServer server(content, server_dir, options.port);
    if (!server.running()) {
        outcome.failure = server.failure();
        return outcome;
    }
    TemporaryGameDir game_dir;
    // The old copy has to be in place before the update starts, since it is what chunks can be
    // taken from; an empty one leaves the game folder bare.
    if (!old_copy.isEmpty())
        write_file(game_dir.file("pack.dat"), old_copy);
    Updater updater{QUrl(server.base_url())};
    updater.set_downloads_in_flight(options.in_flight);
    // The only setting that differs between the "chunks" and the "whole archive" contender.
    updater.set_chunk_reuse(reuse_chunks);
    QString error;
    QObject::connect(&updater, &Updater::download_error, [&](int code, const QString &text) {
        error = QString("%1 %2").arg(code).arg(text);
    });
    QElapsedTimer assembly;
    // A direct connection runs the slot in the emitting thread at the moment of the signal. A
    // queued one would wait for the receiver's event loop, and that wait would be counted as
    // assembly time.
    QObject::connect(
        &updater, &Updater::extract_started, &updater, [&] { assembly.start(); },
        Qt::DirectConnection);
    QObject::connect(
        &updater, &Updater::extract_finished, &updater,
        [&] { outcome.assembly_seconds = assembly.nsecsElapsed() / 1e9; }, Qt::DirectConnection);
    const qint64 before = loopback_bytes();
    QElapsedTimer clock;
    clock.start();
    // The update is only tried when the manifest has arrived, and the time covers both steps.
    const bool updated = updater.fetch_manifest(MANIFEST_FILE) && updater.update_files();
    outcome.seconds = clock.nsecsElapsed() / 1e9;
    // Clock and counter are read before the result is compared, so the check of the file does not
    // enter the figures.
    outcome.bytes = loopback_bytes() - before;
    QFile result(game_dir.file("pack.dat"));
    // Success as reported by the updater is not enough: the file on disk must equal the expected
    // one byte for byte.
    outcome.ok = updated && result.open(QIODevice::ReadOnly) && result.readAll() == expected;
    if (!outcome.ok)
        outcome.failure = error.isEmpty() ? QStringLiteral("the file is not the new one") : error;
    if (link)
        link->stop();
    return outcome;
}

Outcome Bench::zsync_update(const QString &content, const QString &old_copy,
                            const QByteArray &expected)
{
    Outcome outcome;
    // zsync speaks plain HTTP only: a server of its own, same nginx, same content.
    const quint16 port = options.port + 1;
    const QString prefix = QString("%1/zsync-server-%2").arg(work).arg(++servers);
    QDir().mkpath(prefix + "/logs");
    // The alias maps /win32/ onto the content folder, so the control file and pack.dat are found
    // below the address that zsync is given.
    const QString conf = QString("user root root;\nworker_processes 2;\npid \"%1/nginx.pid\";\n"
                                 "error_log \"%1/logs/error.log\" warn;\n"
                                 "events { worker_connections 64; }\n"
                                 "http { access_log \"%1/logs/access.log\"; sendfile on;\n"
                                 "  server { listen 127.0.0.1:%2; location /win32/ { alias "
                                 "\"%3/\"; } } }\n")
                             .arg(prefix)
                             .arg(port)
                             .arg(content);
    write_file(prefix + "/nginx.conf", conf.toUtf8());
    const auto link = start_link(port);
    QProcess nginx;
    // With the daemon mode off, nginx stays the direct child of this process, so terminate below
    // reaches its master.
    nginx.start("/usr/sbin/nginx",
                {"-p", prefix, "-c", prefix + "/nginx.conf", "-g", "daemon off;"});
    // A pid file with something in it is taken as the sign that nginx is up. A missing file has
    // size 0, so the loop goes on, for at most 100 waits of 50 ms, or 5 s.
    for (int i = 0; i < 100 && !QFileInfo(prefix + "/nginx.pid").size(); ++i)
        QThread::msleep(50);
    const QString target = work + "/zsync-out.dat";
    // zsync would use an existing target as a further source of old data, so a result left by an
    // earlier variant would lower the byte count.
    QFile::remove(target);
    const qint64 before = loopback_bytes();
    QElapsedTimer clock;
    clock.start();
    const ProcessRun run =
        run_process("zsync", {"-q", "-i", old_copy, "-o", target,
                              QString("http://127.0.0.1:%1/win32/zsync/pack.dat.zsync").arg(port)});
    outcome.seconds = clock.nsecsElapsed() / 1e9;
    outcome.bytes = loopback_bytes() - before;
    QFile result(target);
    outcome.ok =
        run.exit_code == 0 && result.open(QIODevice::ReadOnly) && result.readAll() == expected;
    // The end of the output is where the tool says why it stopped; 300 characters keep the report
    // line short.
    if (!outcome.ok)
        outcome.failure = run.output.trimmed().right(300);
    result.close();
    QFile::remove(target);
    QFile::remove(target + ".zs-old");
    nginx.terminate();
    // The next zsync update listens on the same port, so this server has to be gone before the
    // function returns.
    nginx.waitForFinished(10000);
    if (link)
        link->stop();
    return outcome;
}

// Adds up the archives of every chunk reference in the manifest; a chunk that is referred to twice
// counts twice. Without a readable manifest the result is -1 and count is left untouched, so the
// caller sets it beforehand.
qint64 Bench::chunk_archive_bytes(const QString &content, int *count) const
{
    QFile file(content + "/manifest.json");
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    qint64 bytes = 0;
    *count = 0;
    for (const ManifestEntry &entry : Manifest::parse(file.readAll()).files) {
        for (const ChunkRef &chunk : entry.chunks) {
            bytes += QFileInfo(content + "/" + content_chunks::archive_name(chunk.sha256)).size();
            ++*count;
        }
    }
    return bytes;
}

// The player's copy shares nothing with the release, so nearly every chunk is fetched; the
// content server goes away once 90 % of the file is here, and comes back for the next Play.
void Bench::cut_and_play(const QString &content, const QByteArray &unrelated_copy,
                         const QByteArray &expected)
{
    const QString server_dir = QString("%1/server-%2").arg(work).arg(++servers);
    QDir().mkpath(server_dir);
    auto link = start_link(options.port);
    auto server = std::make_unique<ContentServer>(content, server_dir, options.port);
    TemporaryGameDir game_dir;
    write_file(game_dir.file("pack.dat"), unrelated_copy);
    Updater updater{QUrl(server->base_url())};
    updater.set_downloads_in_flight(options.in_flight);
    int errors = 0;
    QObject::connect(&updater, &Updater::download_error, [&] { ++errors; });
    bool cut = false;
    QObject::connect(&updater, &Updater::download_progress, [&](qint64 done, qint64 total) {
        // The flag lets the cut happen only once, although progress goes on being reported. The
        // product is taken in 64 bits before the division, so 9 times a large total still fits.
        if (!cut && total > 0 && done >= total * 9 / 10) {
            cut = true;
            // The server is not destroyed inside the progress handler but from the event loop,
            // after the signal that reported the progress has returned.
            QTimer::singleShot(0, [&] { server.reset(); });
        }
    });
    const qint64 at_start = loopback_bytes();
    QElapsedTimer clock;
    clock.start();
    // This Play is meant to fail; if the last data came through before the server went, the line
    // below says that it finished before the cut.
    const bool first = updater.fetch_manifest(MANIFEST_FILE) && updater.update_files();
    const double first_s = clock.nsecsElapsed() / 1e9;
    const qint64 first_bytes = loopback_bytes() - at_start;
    qint64 kept = 0;
    int kept_chunks = 0;
    // Counted between the two Plays, since the second may change what the store holds.
    for (const QFileInfo &info : QDir(game_dir.file(QLatin1String(game_paths::CHUNK_STORE_NAME)))
                                     .entryInfoList(QDir::Files)) {
        kept += info.size();
        ++kept_chunks;
    }
    if (link)
        link->stop();

    const QString second_dir = QString("%1/server-%2").arg(work).arg(++servers);
    QDir().mkpath(second_dir);
    link = start_link(options.port);
    // The same port again, because the Updater still holds the first server's address.
    server = std::make_unique<ContentServer>(content, second_dir, options.port);
    const qint64 second_start = loopback_bytes();
    clock.restart();
    // The same Updater and game folder go on from what the first Play left behind.
    const bool second = updater.fetch_manifest(MANIFEST_FILE) && updater.update_files();
    const double second_s = clock.nsecsElapsed() / 1e9;
    const qint64 second_bytes = loopback_bytes() - second_start;
    QFile result(game_dir.file("pack.dat"));
    const bool right = second && result.open(QIODevice::ReadOnly) && result.readAll() == expected;
    if (link)
        link->stop();
    int chunks = 0;
    const qint64 needed = chunk_archive_bytes(content, &chunks);
    out << QString("  cut at 90 %: first Play %1 (%2 s, %3, %4 chunks kept, %5), next Play %6 s, "
                   "%7, %8")
               .arg(first ? "finished before the cut" : "failed as cut")
               .arg(first_s, 0, 'f', 1)
               .arg(mb(first_bytes))
               .arg(kept_chunks)
               .arg(mb(kept))
               .arg(second_s, 0, 'f', 1)
               .arg(mb(second_bytes))
               .arg(right ? "file right" : "FILE WRONG")
        << Qt::endl;
    // The loopback counts IP packets, framing and TLS included: an uncut Play would carry the
    // chunk archives times the framing of the whole-archive run before it.
    const qint64 uncut = qint64(double(needed) * wire_factor);
    // The surplus is also given in average chunk archives, needed / chunks: with 400 MB in 400
    // chunks, 3 MB more is 3.0 archives. std::max keeps an empty count from dividing by zero.
    out << QString("    both Plays together %1; an uncut Play would carry about %2 (%3 of chunk "
                   "archives x %4 framing): %5 more, %6 average chunk archives (%7)")
               .arg(mb(first_bytes + second_bytes))
               .arg(mb(uncut))
               .arg(mb(needed))
               .arg(wire_factor, 0, 'f', 4)
               .arg(mb(first_bytes + second_bytes - uncut))
               .arg(double(first_bytes + second_bytes - uncut) /
                        (double(needed) / std::max(1, chunks)),
                    0, 'f', 1)
               .arg(errors == 1 ? "one error reported at the cut"
                                : "errors: " + QString::number(errors))
        << Qt::endl;
}

int Bench::run()
{
    // Both generators take a size and a seed, so the loop below can treat them alike.
    const QVector<Kind> kinds{{"noise", noise}, {"text", text}};
    const QVector<Variant> variants{
        {"1 MiB changed in the middle", MiB,
         [](const QByteArray &data) {
             QByteArray changed = data;
             // Overwrites in place, so the length stays the same: in a file of 1,024 MiB the new
             // bytes start at 512 MiB. The noise seed differs from the old copy's.
             return changed.replace(data.size() / 2, int(MiB), noise(MiB, 901));
         }},
        {"64 KiB inserted at 10 %", 64 * 1024, [](const QByteArray &data) {
             QByteArray changed = data;
             // Every byte after the insertion moves by 65,536, so old data can be found again only
             // by content and not by its offset. In a file of 1,024 MiB the insertion is at byte
             // 107,374,182.
             return changed.insert(data.size() / 10, noise(64 * 1024, 902));
         }}};
    out << QString("delta set: files of %1, published with --chunks; %2; %3 in flight")
               .arg(mb(options.bytes))
               .arg(options.link.active() ? options.link.describe()
                                          : QStringLiteral("bare loopback"))
               .arg(options.in_flight)
        << Qt::endl;
    out << "  load average at start: " << measure::load_average() << Qt::endl;

    for (const Kind &kind : kinds) {
        QElapsedTimer clock;
        clock.start();
        const QByteArray old_copy = kind.make(options.bytes, 77);
        const QString old_path = work + "/" + kind.name + "-old/pack.dat";
        // The file on disk serves the publisher, dd and zsync; the launcher updates get the same
        // bytes from memory and write their own copy.
        write_file(old_path, old_copy);
        // The old copy read once at disk speed, past the page cache: the floor under any update
        // that must read it.
        run_process("sync", {});
        {
            QElapsedTimer read_clock;
            read_clock.start();
            run_process("dd", {"if=" + old_path, "of=/dev/null", "bs=4M", "iflag=direct"});
            old_copy_read_s = read_clock.nsecsElapsed() / 1e9;
        }
        // The old release is published once, and each variant on top of a linked copy of it, so
        // the new release writes only the chunks it adds.
        const QString base = work + "/" + kind.name + "-base";
        if (!publish(QFileInfo(old_path).path(), base))
            return 1;
        out << QString("%1: old release published in %2 s; reading the old copy once from disk "
                       "%3 s")
                   .arg(kind.name)
                   .arg(clock.nsecsElapsed() / 1e9, 0, 'f', 1)
                   .arg(old_copy_read_s, 0, 'f', 2)
            << Qt::endl;

        // The whole archive is timed for the first variant of each kind only; the second prints
        // just its size.
        bool whole_done = false;
        for (const Variant &variant : variants) {
            const QByteArray changed = variant.apply(old_copy);
            // The number is the element's index, taken from its address, so variant must stay a
            // reference into the vector. The trees are noise-0, noise-1, text-0 and text-1.
            const QString tree =
                work + "/" + kind.name + "-" + QString::number(&variant - variants.data());
            // cp -al makes hard links and copies no data. A file rewritten in place in the tree
            // would therefore change in the base as well; it must be replaced instead.
            run_process("cp", {"-al", base, tree});
            const QString game = tree + "-game";
            write_file(game + "/pack.dat", changed);
            QString summary;
            clock.restart();
            if (!publish(game, tree, &summary))
                return 1;
            // Picks the publisher's summary line that contains this text; if there is none, value
            // gives an empty string and the report shows empty brackets.
            const QString new_chunks = summary.split('\n').filter("New chunks").value(0);
            // zsync's control file and the file itself, served beside the release.
            QDir().mkpath(tree + "/zsync");
            run_process("ln", {game + "/pack.dat", tree + "/zsync/pack.dat"});
            // The address given with -u is relative, so zsync fetches pack.dat from beside the
            // control file, whatever the port.
            run_process("zsyncmake", {"-u", "pack.dat", "-o", tree + "/zsync/pack.dat.zsync",
                                      tree + "/zsync/pack.dat"});
            out << QString("  %1: published in %2 s (%3); whole archive %4, zsync control file %5")
                       .arg(variant.name)
                       .arg(clock.nsecsElapsed() / 1e9, 0, 'f', 1)
                       .arg(new_chunks)
                       .arg(mb(QFileInfo(tree + "/pack.dat.bz2").size()))
                       .arg(mb(QFileInfo(tree + "/zsync/pack.dat.zsync").size()))
                << Qt::endl;

            const auto report = [&](const QString &name, const Outcome &outcome) {
                if (!outcome.ok) {
                    out << QString("    %1: FAILED, %2").arg(name, -14).arg(outcome.failure)
                        << Qt::endl;
                    return;
                }
                QString line = QString("    %1 %2 in %3 s")
                                   .arg(name, -14)
                                   .arg(mb(outcome.bytes), 9)
                                   .arg(outcome.seconds, 6, 'f', 2);
                // Stays 0 for zsync, which sends no extraction signals, so its line has no writing
                // time.
                if (outcome.assembly_seconds > 0)
                    line += QString(" (writing the file %1 s)")
                                .arg(outcome.assembly_seconds, 0, 'f', 2);
                out << line << Qt::endl;
            };
            // Every contender starts from the same old copy and must produce the same changed
            // file.
            const Outcome chunks = launcher_update(tree, old_copy, changed, true);
            report("chunks", chunks);
            const Outcome zsync = zsync_update(tree, old_path, changed);
            report("zsync", zsync);
            if (!whole_done) {
                const Outcome whole = launcher_update(tree, old_copy, changed, false);
                report("whole archive", whole);
                // Only a successful run gives a usable factor: 420 MB on the loopback for an
                // archive of 400 MB is 1.05. It is set before cut_and_play runs below.
                if (whole.ok)
                    wire_factor = double(whole.bytes) / QFileInfo(tree + "/pack.dat.bz2").size();
                whole_done = true;
            } else {
                out << QString("    %1 %2 (archive size; timed above)")
                           .arg("whole archive", -14)
                           .arg(mb(QFileInfo(tree + "/pack.dat.bz2").size()), 9)
                    << Qt::endl;
            }
            // The least time the link needs for the changed bytes alone. With 0.08 s for that and
            // 2 s to read the old copy, the goal is 1.2 * 2.08, about 2.50 s.
            const double limit = link_seconds(variant.changed_bytes);
            out << QString("    limit          %1 in %2 s (changed bytes / rate); goal for the "
                           "chunks: at most 1.2 x (%2 s + %3 s read) = %4 s")
                       .arg(mb(variant.changed_bytes), 9)
                       .arg(limit, 0, 'f', 2)
                       .arg(old_copy_read_s, 0, 'f', 2)
                       .arg(1.2 * (limit + old_copy_read_s), 0, 'f', 2)
                << Qt::endl;
            // One cut run is enough, so it is tied to the first variant of the noise kind.
            if (options.cut && kind.name == "noise" && &variant == &variants.first()) {
                // A copy that shares nothing: the text kind's bytes of the same length.
                cut_and_play(tree, text(options.bytes, 78), changed);
            }
            QDir(game).removeRecursively();
        }
        // Removes only the base's own names; files that the trees link to keep their data until
        // the trees go as well.
        QDir(base).removeRecursively();
    }
    return 0;
}

} // namespace

namespace delta_set {

int run(const QStringList &arguments, bool private_network)
{
    Options options;
    QString error;
    // The default is set before the arguments are read, so a later --link or --no-link takes its
    // place.
    emulated_link::parse(QStringLiteral("rtt=50ms,rate=100mbit"), &options.link, &error);
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // A value option at the end of the line matches no branch and ends in the usage message.
        if (argument == "--mib" && i + 1 < arguments.size()) {
            options.bytes = arguments[++i].toLongLong() * MiB;
        } else if (argument == "--link" && i + 1 < arguments.size()) {
            if (!emulated_link::parse(arguments[++i], &options.link, &error)) {
                std::fprintf(stderr, "bench_updater: %s\n", qPrintable(error));
                return 2;
            }
        } else if (argument == "--no-link") {
            options.link = emulated_link::Settings();
        } else if (argument == "--port" && i + 1 < arguments.size()) {
            options.port = quint16(arguments[++i].toUInt());
        } else if (argument == "--work-dir" && i + 1 < arguments.size()) {
            options.work_dir = QDir(arguments[++i]).absolutePath();
        } else if (argument == "--in-flight" && i + 1 < arguments.size()) {
            options.in_flight = arguments[++i].toInt();
        } else if (argument == "--no-cut") {
            options.cut = false;
        } else {
            std::fprintf(stderr, "usage: bench_updater --delta [--mib N] [--link LINK | --no-link] "
                                 "[--port N] [--work-dir DIR] [--in-flight N] [--no-cut]\n");
            return 2;
        }
    }
    // Outside a namespace of its own, the loopback would also carry other programs' traffic and
    // the byte counts would mean nothing.
    if (!private_network) {
        std::fprintf(stderr, "bench_updater --delta: needs root, for a network namespace of its "
                             "own: the bytes are counted on its loopback\n");
        return 2;
    }
    // A link that cannot be emulated does not end the run: the settings go back to inactive ones
    // and the updates use the bare loopback, which the output says.
    if (options.link.active()) {
        const QString why_not = emulated_link::unavailable_reason(private_network);
        if (!why_not.isEmpty()) {
            out << "emulated link: skipped, " << why_not << Qt::endl;
            options.link = emulated_link::Settings();
        }
    }
    // Looked up before any file is generated, so a missing tool shows at once and not after the
    // long publishing step.
    if (QStandardPaths::findExecutable("zsync").isEmpty()) {
        std::fprintf(stderr, "bench_updater --delta: zsync is not installed "
                             "(scripts/install-deps.sh bench)\n");
        return 2;
    }
    test_tls::trust_test_ca();
    // The folder and everything in it is deleted when work is destroyed. It is declared before
    // bench, so it outlives the servers and files used there.
    QTemporaryDir work(options.work_dir + "/bench_delta-XXXXXX");
    if (!work.isValid())
        return 2;
    Bench bench(options, private_network, work.path());
    return bench.run();
}

} // namespace delta_set
