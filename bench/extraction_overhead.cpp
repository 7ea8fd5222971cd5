/*
 * Times the launcher's extraction and a bare decoding of the same archives, in turns within each
 * round. A turn walks the set's keys, sums their wall seconds, takes the thread's CPU time around
 * the whole walk and adds one result to its side of the pair. The pair is reported after the last
 * round, followed by the extra cost in percent.
 */
#include "extraction_overhead.h"

#include "comparison.h"
#include "measure.h"
#include "plain_decode.h"
#include "updater/extraction.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace bench {

void bench_extraction_overhead(const content_sets::ContentSet &set, const QString &work, int rounds)
{
    Pair pair{"extract", "bare libbz2 loop, no digest", {}, {}, {}, {}};
    const QString dir = work + "/extract";
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            // Round 0 starts with the launcher's extraction, round 1 with the bare loop, and so
            // on, so that a drift in the machine's load does not fall on one side.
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
                        // The two blanks are part of the match, so that key b does not take the
                        // digest of a file named ab.
                        if (line.endsWith("  " + key.toUtf8()))
                            expected = QString::fromLatin1(line.left(32));
                    }
                    // Started after the digest is looked up, so the wall time holds the extraction
                    // alone.
                    QElapsedTimer clock;
                    clock.start();
                    try {
                        extract_first_stream(dir, QStringLiteral("file.bz2"),
                                             QStringLiteral("file"), expected);
                        seconds += clock.nsecsElapsed() / 1e9;
                    } catch (const std::exception &error) {
                        stage_failures << QString("extract of %1: %2").arg(key, error.what());
                        // Marks the whole turn as failed: the seconds summed so far are dropped
                        // and the CPU time becomes -1 too.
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
    // Medians of 1.2 s and 1.0 s print as 20.0 %.
    out << QString("  the extraction adds %1 % to bare decoding (median over rounds)")
               .arg((median(pair.product) / median(pair.raw) - 1) * 100, 0, 'f', 1)
        << Qt::endl;
}

} // namespace bench
