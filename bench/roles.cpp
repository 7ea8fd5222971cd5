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

int install(const QString &base_url, const QString &data_home)
{
    use_data_home(data_home);
    const qint64 before = measure::peak_rss_kb();

    Updater updater{QUrl(base_url)};
    // An installed launcher has its game folder; manifests naming no folders rely on that.
    QDir().mkpath(updater.install_directory());
    QString failure;
    QObject::connect(&updater, &Updater::download_error,
                     [&failure](int code, const QString &message) {
                         failure = QString::number(code) + ' ' + message;
                     });
    QElapsedTimer clock;
    std::atomic<qint64> last_progress{0};
    qint64 file_start = 0, download_ns = 0, extract_ns = 0;
    int files = 0;
    QObject::connect(&updater, &Updater::download_progress, [&](qint64, qint64, const QString &) {
        last_progress = clock.nsecsElapsed();
    });
    // Sent on the worker thread as the extraction ends; the GUI thread waits meanwhile.
    QObject::connect(
        &updater, &Updater::extract_finished, &updater,
        [&] {
            const qint64 now = clock.nsecsElapsed();
            download_ns += last_progress - file_start;
            extract_ns += now - last_progress;
            file_start = now;
            ++files;
        },
        Qt::DirectConnection);

    clock.start();
    updater.fetch_manifest(MANIFEST_FILE);
    const qint64 after_manifest = measure::peak_rss_kb();
    file_start = clock.nsecsElapsed();
    const bool ok = updater.update_files();
    const qint64 total_ns = clock.nsecsElapsed();

    QTextStream out(stdout);
    if (!ok || files == 0) {
        out << "failed " << (failure.isEmpty() ? QStringLiteral("nothing fetched") : failure)
            << Qt::endl;
        return 1;
    }
    out << "ok " << total_ns / 1e9 << ' ' << download_ns / 1e9 << ' ' << extract_ns / 1e9 << ' '
        << files << ' ' << before << ' ' << measure::peak_rss_kb() << ' ' << after_manifest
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
    clock.start();
    updater.fetch_manifest(MANIFEST_FILE);
    const qint64 nanoseconds = clock.nsecsElapsed();
    // A current game queues nothing, so this returns at once without a request.
    updater.update_files();

    QTextStream out(stdout);
    if (updater.game_version().isEmpty() || fetched > 0) {
        out << "failed the manifest was not read or a file was not current" << Qt::endl;
        return 1;
    }
    out << "ok " << nanoseconds / 1e9 << ' ' << measure::peak_rss_kb() << Qt::endl;
    return 0;
}

} // namespace roles
