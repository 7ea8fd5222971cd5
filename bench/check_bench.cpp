// What the file check costs on a large game on the real disk: Updater::fetch_manifest over an
// installed game whose files are all current (so every byte is read and nothing is queued),
// against md5sum -c reading the same files, round after round. The cores it may use are the
// ones taskset gives it:
//
//   taskset -c 0 bench_check --dir /work/bench-check [--files 20] [--mib 100] [--rounds 3] [--cold]
//
// The game is written once below --dir and kept for later runs. Without --cold every file is
// read once before the rounds, so that all of them come from the page cache; with --cold (root
// only) the page cache is dropped before every timed run instead.

#include "core/constants.h"
#include "core/manifest.h"
#include "measure.h"
#include "raw_tools.h"
#include "release_manifest.h"
#include "test_server.h"
#include "test_tls.h"
#include "updater/updater.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QTextStream out(stdout);

struct Options {
    QString dir;
    int files = 20;
    int mib = 100;
    int rounds = 3;
    bool cold = false;
};

// An option that needs a value takes it with ++i inside its branch. If nothing follows it,
// has_value is false, the argument falls through to the last else and the parse fails. toInt gives
// 0 for text that is no number, which the range test at the end also refuses.
bool parse(const QStringList &arguments, Options &options)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const bool has_value = i + 1 < arguments.size();
        if (argument == "--dir" && has_value)
            options.dir = QDir(arguments[++i]).absolutePath();
        else if (argument == "--files" && has_value)
            options.files = arguments[++i].toInt();
        else if (argument == "--mib" && has_value)
            options.mib = arguments[++i].toInt();
        else if (argument == "--rounds" && has_value)
            options.rounds = arguments[++i].toInt();
        else if (argument == "--cold")
            options.cold = true;
        else
            return false;
    }
    return !options.dir.isEmpty() && options.files > 0 && options.mib > 0 && options.rounds > 0;
}

// The index is padded to three digits, so 7 gives data/pack007.wtp. The same key names the file on
// disk, in the manifest and in the listing.
QString key_of(int index)
{
    return QStringLiteral("data/pack%1.wtp").arg(index, 3, 10, QLatin1Char('0'));
}

// Bytes no faster to hash than real packed game data, made quicker than the disk takes them.
QByteArray noise_block(quint64 &state, int size)
{
    // Only whole 8-byte words are filled below, so size has to be a multiple of 8. installed_game
    // asks for 1 MiB each time, because a file is a whole number of MiB.
    QByteArray block(size, Qt::Uninitialized);
    auto *words = reinterpret_cast<quint64 *>(block.data());
    for (int i = 0; i < size / 8; ++i) {
        // The state is the caller's and runs on from block to block, so that the blocks of a file
        // differ. It must not start at zero: shifts and exclusive-ors of zero stay zero.
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        words[i] = state;
    }
    return block;
}

ManifestEntry listed(const QString &key, const QString &md5, qint64 size)
{
    ManifestEntry entry;
    entry.key = key;
    entry.hash = md5;
    // The folder that every key from key_of lies in; the two have to change together.
    entry.path = QStringLiteral("data");
    entry.size = size;
    return entry;
}

// The listed entries of the game below `game_dir`, written first when a run of the same shape
// has not left them there already. The listing beside the game is what md5sum -c reads.
QVector<ManifestEntry> installed_game(const QString &game_dir, const Options &options)
{
    // Widened before the shift: 2048 MiB shifted as an int would already overflow.
    const qint64 size = qint64(options.mib) << 20;
    QFile listing(game_dir + "/../listing.md5");
    QVector<ManifestEntry> files;
    if (listing.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : listing.readAll().split('\n')) {
            // A line is the hash, two spaces and the key. The empty piece after the last newline
            // has no gap and is skipped.
            const int gap = line.indexOf("  ");
            if (gap > 0)
                files.append(listed(QString::fromUtf8(line.mid(gap + 2)),
                                    QString::fromLatin1(line.left(gap)), size));
        }
        // Closed here because the same object is opened again for writing below, and an open QFile
        // cannot be opened a second time.
        listing.close();
        // Only the number of files and their sizes are compared; the hashes are taken from the
        // listing as they stand. A missing file has size 0, which never matches, since parse
        // demands at least 1 MiB.
        const bool same_shape =
            files.size() == options.files &&
            std::all_of(files.begin(), files.end(), [&](const ManifestEntry &entry) {
                return QFileInfo(game_dir + '/' + entry.key).size() == size;
            });
        if (same_shape)
            return files;
        // Entries of another shape must not stay in front of the new ones appended below.
        files.clear();
    }

    out << "writing the game: " << options.files << " files of " << options.mib << " MiB"
        << Qt::endl;
    // This makes game_dir itself too, and the listing's path runs through it:
    // game_dir/../listing.md5 cannot be opened for writing until game_dir exists.
    QDir().mkpath(game_dir + "/data");
    QByteArray lines;
    for (int i = 0; i < options.files; ++i) {
        QFile file(game_dir + '/' + key_of(i));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        QCryptographicHash md5(QCryptographicHash::Md5);
        // The factor is odd, so its products with i + 1 are all different and none is zero: every
        // file gets its own start, as noise_block needs.
        quint64 state = 0x9e3779b97f4a7c15ULL * (i + 1);
        for (qint64 written = 0; written < size;) {
            // Written and hashed in the same pass, 1 MiB at a time, so no file is ever held in
            // memory whole.
            const QByteArray block =
                noise_block(state, int(std::min<qint64>(1 << 20, size - written)));
            if (file.write(block) != block.size())
                return {};
            md5.addData(block);
            written += block.size();
        }
        files.append(listed(key_of(i), QString::fromLatin1(md5.result().toHex()), size));
        lines += files.back().hash.text().toLatin1() + "  " + key_of(i).toUtf8() + '\n';
    }
    // The listing is written last, so a first run that is cut short leaves none and the next run
    // writes the game again. Failures return an empty list, which main can tell from success
    // because a game has at least one file.
    if (!listing.open(QIODevice::WriteOnly) || listing.write(lines) != lines.size())
        return {};
    return files;
}

bool drop_page_cache()
{
    // The kernel drops only clean pages, so pages still waiting to be written go to the disk
    // first.
    sync();
    QFile control(QStringLiteral("/proc/sys/vm/drop_caches"));
    return control.open(QIODevice::WriteOnly) && control.write("3\n") == 2;
}

void read_through(const QString &game_dir, const QVector<ManifestEntry> &files)
{
    // One buffer is reused and its contents are ignored; the reads only serve to bring the files
    // into the page cache. read gives 0 at the end and -1 on an error, and both end the loop.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (const ManifestEntry &entry : files) {
        QFile file(game_dir + '/' + entry.key);
        if (file.open(QIODevice::ReadOnly))
            while (file.read(buffer.data(), buffer.size()) > 0) {
            }
    }
}

int allowed_cores()
{
    cpu_set_t set;
    // Process id 0 stands for the caller, whose mask taskset has narrowed; -1 when the mask cannot
    // be read.
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : -1;
}

struct Run {
    double wall = 0;
    double cpu = 0;
};

// Sorts its own copy, so the caller's rounds keep their order. An even count gives the upper of
// the two middle values: 1, 2, 3, 4 gives 3. The list must not be empty, which holds because parse
// demands at least one round.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void print(const QString &name, const Run &run, qint64 bytes)
{
    // Cores busy is CPU time over wall time: 3 s of CPU in 2 s of wall time prints 1.50. The wall
    // time goes to mb_per_s in nanoseconds.
    out << QString("  %1  wall %2 s  cpu %3 s  (%4 cores busy)  %5 MB/s")
               .arg(name, -8)
               .arg(run.wall, 7, 'f', 3)
               .arg(run.cpu, 7, 'f', 3)
               .arg(run.cpu / run.wall, 4, 'f', 2)
               .arg(measure::mb_per_s(bytes, qint64(run.wall * 1e9)), 7, 'f', 0)
        << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    Options options;
    if (!parse(application.arguments(), options)) {
        std::fprintf(stderr, "usage: bench_check --dir DIR [--files N] [--mib N] [--rounds N] "
                             "[--cold]\n");
        return 2;
    }
    QCoreApplication::setApplicationName(QStringLiteral("Quillmoor's Wobbleton"));
    // Set before the Updater exists, so that the install directory it reports lies below --dir and
    // not in the user's own data folder.
    qputenv("XDG_DATA_HOME", (options.dir + "/data-home").toUtf8());
    qputenv("XDG_CONFIG_HOME", (options.dir + "/config-home").toUtf8());
    test_tls::trust_test_ca();

    TestServer server;
    if (!server.start()) {
        std::fprintf(stderr, "cannot start the test server\n");
        return 1;
    }
    Updater updater{QUrl(server.base_url())};
    const QString game_dir = updater.install_directory();
    const QVector<ManifestEntry> files = installed_game(game_dir, options);
    if (files.isEmpty()) {
        std::fprintf(stderr, "cannot write the game below %s\n", qPrintable(game_dir));
        return 1;
    }
    const qint64 bytes = qint64(files.size()) * (qint64(options.mib) << 20);
    // The manifest is made from the same entries as the installed files, so every hash agrees and
    // the check has nothing to queue.
    server.serve("/win32/manifest.json", manifest_text(files));
    // The first TLS set-up of the process, without the check.
    server.serve("/win32/versions.json", R"({"game-version":"1.4"})");
    updater.fetch_manifest("versions.json");

    // This first drop also shows whether the process may drop the cache at all, before any round
    // is timed; the drops inside the rounds are not tested again.
    if (options.cold && !drop_page_cache()) {
        std::fprintf(stderr, "--cold needs root: cannot write /proc/sys/vm/drop_caches\n");
        return 1;
    }
    if (!options.cold)
        read_through(game_dir, files);

    out << QString("check of %1 files, %2 MiB in all, in %3; %4 page cache")
               .arg(files.size())
               .arg(bytes >> 20)
               .arg(game_dir)
               .arg(options.cold ? "dropped before every run: cold" : "warmed by one read: in the")
        << Qt::endl;
    out << QString("cores allowed %1, QThread::idealThreadCount %2; load average before %3")
               .arg(allowed_cores())
               .arg(QThread::idealThreadCount())
               .arg(measure::load_average())
        << Qt::endl;

    std::vector<double> check_wall, check_cpu, tool_wall, tool_cpu;
    for (int round = 1; round <= options.rounds; ++round) {
        out << "round " << round << Qt::endl;
        if (options.cold)
            drop_page_cache();
        const double cpu_before = measure::process_cpu_s();
        QElapsedTimer clock;
        clock.start();
        const bool fetched = updater.fetch_manifest(MANIFEST_FILE);
        // Braced values are evaluated from left to right, so the wall clock is read before the CPU
        // time and does not include that call.
        const Run check{clock.nsecsElapsed() / 1e9, measure::process_cpu_s() - cpu_before};
        // A pending file means that the installed game and the manifest disagree, and the time
        // would no longer be that of a pure check.
        if (!fetched || !updater.pending_files().empty()) {
            std::fprintf(stderr, "the check did not find every file current\n");
            return 1;
        }
        print("check", check, bytes);
        check_wall.push_back(check.wall);
        check_cpu.push_back(check.cpu);

        // The check has just read every file back into the page cache, so md5sum needs a drop of
        // its own to start equally cold.
        if (options.cold)
            drop_page_cache();
        const raw_tools::Timing tool = raw_tools::md5sum_check(game_dir, "../listing.md5");
        if (!tool.ok()) {
            std::fprintf(stderr, "md5sum -c failed\n");
            return 1;
        }
        print("md5sum", {tool.wall, tool.cpu}, bytes);
        tool_wall.push_back(tool.wall);
        tool_cpu.push_back(tool.cpu);
    }

    out << "median of " << options.rounds << " rounds" << Qt::endl;
    print("check", {median(check_wall), median(check_cpu)}, bytes);
    print("md5sum", {median(tool_wall), median(tool_cpu)}, bytes);
    out << QString("load average after %1; peak resident %2 MiB")
               .arg(measure::load_average())
               .arg(measure::peak_rss_kb() / 1024.0, 0, 'f', 1)
        << Qt::endl;
    return 0;
}
