#pragma once

#include "content_sets.h"
#include "emulated_link.h"
#include "raw_tools.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The contenders' runs: the launcher's update in a child process of this program (roles.h), and
// how the six kept-alive curls share a set.
namespace bench {

using raw_tools::Timing;

// The same benchmark linked without the launcher's TCP_NODELAY interposer (bench/CMakeLists.txt).
QString without_nodelay_program();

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

// One update into an empty game folder under `data_home`, by `launcher` with `in_flight`
// archives in flight.
InstallRun product_install(const QString &base_url, const QString &data_home,
                           Launcher launcher = Launcher::AS_BUILT, int in_flight = 1);

// The check of an installed game under `data_home`; a timing of -1 when a file would be fetched.
Timing product_verify(const QString &base_url, const QString &data_home);

// The six curls' shares of `set`: by archive bytes, each request also worth what a round trip
// carries on the link (on a link without a rate limit the round trips are all that counts).
QVector<QStringList> six_curl_shares(const content_sets::ContentSet &set,
                                     const emulated_link::Settings &link);

} // namespace bench
