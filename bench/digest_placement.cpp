// Where the MD5 of decoded bytes is best taken: on a hashing thread of its own beside the decoder
// (StreamDigest) or in line, in the decoding loop itself. Both loops below are the launcher's
// decoding loop (libbz2's stdio reader, 4096-byte chunks, no target) and differ only in that.
// Runs alternate, A B B A A B ..., so that a change of load on a shared machine falls on both;
// each run prints its wall and CPU time (all threads of the process) and the load average
// before it.
//
//   bench_digest_placement [--rounds N] [--sizes 4K,1M,64M,...] [--kinds text,noise]

#include "core/stream_digest.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <bzlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

enum class Placement { Thread, Inline };

struct Run {
    double wall_s = 0;
    double cpu_s = 0;
    double load = 0;
};

double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double load_average()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

// Content as a game has it: text that compresses well, and noise that does not compress at all.
QByteArray content(const QString &kind, qint64 size, quint32 seed)
{
    QByteArray bytes;
    bytes.reserve(int(size));
    if (kind == QLatin1String("noise")) {
        QRandomGenerator random(seed);
        bytes.resize(int(size));
        random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), int(size / 4));
        return bytes;
    }
    QRandomGenerator random(seed);
    static const char *const words[] = {"the ", "wobbleton ", "quill ", "moor ", "of ",
                                        "and ", "lantern ",   "river ", "9.25 ", "\n"};
    while (bytes.size() < size)
        bytes.append(words[random.bounded(10)]);
    bytes.truncate(int(size));
    return bytes;
}

bool compress_to(const QByteArray &data, const QString &path)
{
    std::FILE *out = std::fopen(QFile::encodeName(path).constData(), "wb");
    int status = BZ_OK;
    BZFILE *writer = out ? BZ2_bzWriteOpen(&status, out, 9, 0, 0) : nullptr;
    for (qint64 at = 0; writer && status == BZ_OK && at < data.size(); at += 1 << 20) {
        const int part = int(std::min<qint64>(1 << 20, data.size() - at));
        BZ2_bzWrite(&status, writer, const_cast<char *>(data.constData() + at), part);
    }
    const bool written = writer && status == BZ_OK;
    if (writer)
        BZ2_bzWriteClose(&status, writer, 0, nullptr, nullptr);
    if (out)
        std::fclose(out);
    return written && status == BZ_OK;
}

// The decoding loop with the digest taken one way or the other; returns the MD5, so that the
// two can be checked against each other and nothing is optimised away.
QByteArray decode(const QString &archive_path, Placement placement)
{
    std::FILE *archive = std::fopen(QFile::encodeName(archive_path).constData(), "rb");
    int status = BZ_OK;
    BZFILE *reader = archive ? BZ2_bzReadOpen(&status, archive, 0, 0, nullptr, 0) : nullptr;
    StreamDigest threaded;
    QCryptographicHash in_line(QCryptographicHash::Md5);
    char buffer[4096];
    while (reader && status == BZ_OK) {
        const int count = BZ2_bzRead(&status, reader, buffer, sizeof buffer);
        if (status != BZ_OK && status != BZ_STREAM_END)
            break;
        if (placement == Placement::Thread)
            threaded.add(buffer, count);
        else
            in_line.addData(buffer, count);
    }
    int ignored;
    if (reader)
        BZ2_bzReadClose(&ignored, reader);
    if (archive)
        std::fclose(archive);
    if (status != BZ_STREAM_END)
        return QByteArray();
    return placement == Placement::Thread ? threaded.finish_hex().toLatin1()
                                          : in_line.result().toHex();
}

qint64 size_of(const QString &text)
{
    const QChar unit = text.back().toUpper();
    const qint64 number = text.left(text.size() - 1).toLongLong();
    if (unit == QLatin1Char('K'))
        return number << 10;
    if (unit == QLatin1Char('M'))
        return number << 20;
    if (unit == QLatin1Char('G'))
        return number << 30;
    return text.toLongLong();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double spread(const std::vector<double> &values)
{
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return *high - *low;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const auto option = [&](const char *name, const QString &fallback) {
        const int at = arguments.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : fallback;
    };
    const int rounds = option("--rounds", QStringLiteral("4")).toInt();
    const QStringList sizes = option("--sizes", QStringLiteral("4K,256K,4M,64M")).split(',');
    const QStringList kinds = option("--kinds", QStringLiteral("text,noise")).split(',');

    QTemporaryDir work;
    std::printf("placement: thread = StreamDigest beside the decoder, inline = MD5 in the loop\n");
    std::printf("%-6s %6s %5s %-7s %9s %9s %6s\n", "kind", "size", "run", "digest", "wall s",
                "cpu s", "load");
    for (const QString &kind : kinds) {
        for (const QString &size_text : sizes) {
            const qint64 size = size_of(size_text);
            const QString archive = work.filePath(kind + size_text + QStringLiteral(".bz2"));
            QByteArray expected;
            {
                const QByteArray data = content(kind, size, 7);
                expected = QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
                if (!compress_to(data, archive)) {
                    std::fprintf(stderr, "cannot compress %s %s\n", qPrintable(kind),
                                 qPrintable(size_text));
                    return 1;
                }
            }
            // Small files take microseconds: each run decodes them often enough to be timed.
            const int repeats =
                int(std::max<qint64>(1, (64 << 20) / std::max<qint64>(size, 1) / 8));
            std::vector<double> wall[2], cpu[2];
            for (int round = 0; round < rounds; ++round) {
                // A B, then B A: neither placement always goes first.
                const Placement order[2] = {round % 2 == 0 ? Placement::Thread : Placement::Inline,
                                            round % 2 == 0 ? Placement::Inline : Placement::Thread};
                for (const Placement placement : order) {
                    Run run;
                    run.load = load_average();
                    const double cpu_before = cpu_seconds();
                    QElapsedTimer clock;
                    clock.start();
                    for (int repeat = 0; repeat < repeats; ++repeat) {
                        if (decode(archive, placement) != expected) {
                            std::fprintf(stderr, "wrong digest\n");
                            return 1;
                        }
                    }
                    run.wall_s = clock.nsecsElapsed() / 1e9 / repeats;
                    run.cpu_s = (cpu_seconds() - cpu_before) / repeats;
                    const int index = placement == Placement::Thread ? 0 : 1;
                    wall[index].push_back(run.wall_s);
                    cpu[index].push_back(run.cpu_s);
                    std::printf("%-6s %6s %5d %-7s %9.5f %9.5f %6.2f\n", qPrintable(kind),
                                qPrintable(size_text), round + 1, index == 0 ? "thread" : "inline",
                                run.wall_s, run.cpu_s, run.load);
                    std::fflush(stdout);
                }
            }
            std::printf("%-6s %6s  wall median thread %.5f inline %.5f (spread %.5f / %.5f); "
                        "cpu median thread %.5f inline %.5f; repeats per run %d\n",
                        qPrintable(kind), qPrintable(size_text), median(wall[0]), median(wall[1]),
                        spread(wall[0]), spread(wall[1]), median(cpu[0]), median(cpu[1]), repeats);
        }
    }
    return 0;
}
