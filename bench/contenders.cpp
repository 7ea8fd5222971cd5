/*
 * Runs this program's install and verify roles as child processes and reads their figures from the
 * line each prints. Any first word but ok means failure; the other fields are found by position,
 * so the child's output and the indexes here must change together. The last function divides a
 * set's keys among the curls by estimated cost.
 */
#include "contenders.h"

#include "fetch_plan.h"
#include "options.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>

namespace bench {

QString without_nodelay_program()
{
    return QFileInfo(QCoreApplication::applicationFilePath())
        .dir()
        .filePath(QStringLiteral("bench_updater_without_nodelay"));
}

InstallRun product_install(const QString &base_url, const QString &data_home, Launcher launcher,
                           int in_flight)
{
    // Left-over files would turn the install into a partial update, so each run starts from an
    // empty folder.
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
    // value gives an empty string for a missing field, so a child that died without a word counts
    // as failed here.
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
    // The empty Timing returned here is the failed one that callers test for.
    if (fields.value(0) != "ok")
        return {};
    return {fields.value(1).toDouble(), fields.value(3).toDouble()};
}

QVector<QStringList> six_curl_shares(const content_sets::ContentSet &set,
                                     const emulated_link::Settings &link)
{
    QHash<QString, qint64> archive_bytes;
    for (const QString &key : set.keys)
        archive_bytes.insert(key, QFileInfo(set.content_dir + "/" + key + ".bz2").size());
    qint64 per_file = 64 * 1024; // the loopback: the requests' own cost
    // What the link carries in one round trip: at 100 Mbit/s and 50 ms, 100e6 / 8 * 50 / 1000 =
    // 625,000 bytes. Without a rate, 2^40 bytes per request outweigh the archives, so the number
    // of requests decides.
    if (link.rtt_ms > 0)
        per_file = link.rate_bits_per_s > 0 ? qint64(link.rate_bits_per_s / 8 * link.rtt_ms / 1e3)
                                            : qint64(1) << 40;
    return fetch_plan::shares_by_cost(set.keys, archive_bytes, per_file, SIX_CURLS);
}

} // namespace bench
