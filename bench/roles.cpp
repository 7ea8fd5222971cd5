#include "roles.h"

#include "core/constants.h"
#include "measure.h"
#include "test_tls.h"
#include "updater/updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

#include <atomic>

namespace roles {

namespace {

void use_data_home(const QString &data_home)
{
    QCoreApplication::setApplicationName(QStringLiteral("Quillmoor's Wobbleton"));
    qputenv("XDG_DATA_HOME", data_home.toUtf8());
    test_tls::trust_test_ca();
}

} // namespace

int install(const QString &base_url, const QString &data_home, int in_flight)
{
    use_data_home(data_home);
    const qint64 before = measure::peak_rss_kb();

    Updater updater{QUrl(base_url)};
    updater.set_downloads_in_flight(in_flight);
    // With one archive at a time the stages take turns and each is timed apart; with more,
    // downloads go on while earlier archives are unpacked, and only the whole update is timed.
    const bool stages_apart = in_flight == 1;
    // An installed launcher has its game folder; manifests naming no folders rely on that.
    QDir().mkpath(updater.install_directory());
    QString failure;
    QObject::connect(&updater, &Updater::download_error,
                     [&failure](int code, const QString &message) {
                         failure = QString::number(code) + ' ' + message;
                     });
    QElapsedTimer clock;
    // Each stage is timed from its own start: a file's download from the end of the previous
    // file's extraction until its extraction begins (so the reply's end and the teardown of
    // its network access manager count as downloading, as curl's do), its extraction from
    // extract_started to extract_finished. CPU time is the whole process's: while one stage
    // runs, the other's thread waits.
    qint64 file_start = 0, extract_start = 0, last_progress = 0;
    double file_start_cpu = 0, extract_start_cpu = 0;
    qint64 download_ns = 0, extract_ns = 0, tail_ns = 0;
    double download_cpu = 0, extract_cpu = 0;
    std::atomic<int> files{0};
    if (stages_apart) {
        QObject::connect(
            &updater, &Updater::download_progress,
            [&](qint64, qint64, const QString &) { last_progress = clock.nsecsElapsed(); });
    }
    // Both sent on the worker thread; with one archive at a time the GUI thread waits in the
    // meantime.
    QObject::connect(
        &updater, &Updater::extract_started, &updater,
        [&] {
            if (!stages_apart)
                return;
            extract_start = clock.nsecsElapsed();
            extract_start_cpu = measure::process_cpu_s();
            download_ns += extract_start - file_start;
            download_cpu += extract_start_cpu - file_start_cpu;
            tail_ns += extract_start - last_progress;
        },
        Qt::DirectConnection);
    QObject::connect(
        &updater, &Updater::extract_finished, &updater,
        [&] {
            ++files;
            if (!stages_apart)
                return;
            file_start = clock.nsecsElapsed();
            file_start_cpu = measure::process_cpu_s();
            extract_ns += file_start - extract_start;
            extract_cpu += file_start_cpu - extract_start_cpu;
        },
        Qt::DirectConnection);

    const double cpu_at_start = measure::process_cpu_s();
    clock.start();
    updater.fetch_manifest(MANIFEST_FILE);
    const qint64 after_manifest = measure::peak_rss_kb();
    file_start = clock.nsecsElapsed();
    file_start_cpu = measure::process_cpu_s();
    const bool ok = updater.update_files();
    const qint64 total_ns = clock.nsecsElapsed();
    const double total_cpu = measure::process_cpu_s() - cpu_at_start;

    QTextStream out(stdout);
    if (!ok || files == 0) {
        out << "failed " << (failure.isEmpty() ? QStringLiteral("nothing fetched") : failure)
            << Qt::endl;
        return 1;
    }
    // -1 for the stages that overlap.
    const auto apart = [stages_apart](double value) { return stages_apart ? value : -1.0; };
    out << "ok " << total_ns / 1e9 << ' ' << apart(download_ns / 1e9) << ' '
        << apart(extract_ns / 1e9) << ' ' << files.load() << ' ' << before << ' '
        << measure::peak_rss_kb() << ' ' << after_manifest << ' ' << total_cpu << ' '
        << apart(download_cpu) << ' ' << apart(extract_cpu) << ' ' << apart(tail_ns / 1e9)
        << Qt::endl;
    return 0;
}

int verify(const QString &base_url, const QString &data_home)
{
    use_data_home(data_home);
    Updater updater{QUrl(base_url)};
    int fetched = 0;
    QObject::connect(&updater, &Updater::download_progress,
                     [&fetched](qint64, qint64, const QString &) { ++fetched; });
    QElapsedTimer clock;
    const double cpu_at_start = measure::process_cpu_s();
    clock.start();
    updater.fetch_manifest(MANIFEST_FILE);
    const qint64 nanoseconds = clock.nsecsElapsed();
    const double cpu = measure::process_cpu_s() - cpu_at_start;
    // A current game queues nothing, so this returns at once without a request.
    updater.update_files();

    QTextStream out(stdout);
    if (updater.game_version().isEmpty() || fetched > 0) {
        out << "failed the manifest was not read or a file was not current" << Qt::endl;
        return 1;
    }
    out << "ok " << nanoseconds / 1e9 << ' ' << measure::peak_rss_kb() << ' ' << cpu << Qt::endl;
    return 0;
}

} // namespace roles
