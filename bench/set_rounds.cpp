/*
 * Measures one content set round by round and files each time under the comparisons it belongs to.
 * A round is a list of turns: the launcher with one download at a time, the launcher in each fast
 * mode, and the raw tools. A launcher turn fills mainly the product side of the pairs and the raw
 * turn the raw side, so the turns can run in either order. One run often feeds several pairs,
 * which spares repeating it for each comparison.
 */
#include "set_figures.h"

#include "contenders.h"
#include "raw_tools.h"

#include <QDir>

#include <algorithm>
#include <functional>

namespace bench {

void run_rounds(SetFigures &figures, const content_sets::ContentSet &set, const QString &base_url,
                const QString &work, int rounds, bool glib_contender, const Options &options)
{
    // All launcher runs of the set share this folder, whichever variant or mode they use; it is
    // removed only after the last round.
    const QString data_home = work + "/product-home";
    const QString raw_dir = work + "/raw/files";
    const QString keep_alive_dir = work + "/raw/keep-alive";
    const QString six_dir = work + "/raw/six";
    // Split once, before the rounds, so that the parallel curls get the same files each in every
    // round.
    const QVector<QStringList> six_shares =
        options.curl_six ? six_curl_shares(set, options.link) : QVector<QStringList>();
    Pair &install = figures.install, &download = figures.download,
         &download_kept = figures.download_kept, &download_six = figures.download_six,
         &install_six = figures.install_six, &extract = figures.extract, &verify = figures.verify,
         &glib = figures.glib, &nagle = figures.nagle;
    QVector<FastMode> &fast = figures.fast;
    QVector<double> &tails = figures.tails;
    qint64 &peak_kb = figures.peak_kb, &manifest_peak_kb = figures.manifest_peak_kb;
    QString &failure = figures.failure;

    // Also treats an update that claims success as failed when its file count is off: 199 files
    // out of 200 gives "199 of 200 files extracted". `failure` is overwritten each time, so the
    // last failure is the one reported.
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
                // -1 marks a failed run in place of a time. The return then skips the verification
                // and the two launcher variants, which build on a successful install.
                for (Pair *pair :
                     {&install, &download, &download_kept, &download_six, &install_six, &extract})
                    pair->add_product(-1, -1);
                return;
            }
            // One run serves all these pairs: its total goes against the full curl pipelines, its
            // download part against the plain downloads. The launcher is thus not run again for
            // each curl variant.
            install.add_product(run.total, run.total_cpu);
            install_six.add_product(run.total, run.total_cpu);
            download.add_product(run.download, run.download_cpu);
            download_kept.add_product(run.download, run.download_cpu);
            download_six.add_product(run.download, run.download_cpu);
            extract.add_product(run.extract, run.extract_cpu);
            tails << run.tail;
            peak_kb = qMax(peak_kb, run.peak_kb);
            manifest_peak_kb = qMax(manifest_peak_kb, run.manifest_peak_kb);
            // Checks the files this install left in data_home, so it must come before the variants
            // below install into the same folder.
            const Timing checked = product_verify(base_url, data_home);
            verify.add_product(checked.wall, checked.cpu);
            if (options.without_nodelay) {
                // The launcher as built is the raw side here, with the download time of the run
                // just made; only the variant needs a new run. The glib pair below works alike,
                // but with the totals.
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
        // Downloads and extractions overlap in these modes, so the whole run is the only time
        // used, and all four pairs get it. Peaks count successful runs only.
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
            // Emptied first, so that curl and bzip2 do not meet files left by an earlier round.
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
                // The kept-alive curl runs once per round, and each fast mode is compared with
                // that same time.
                for (FastMode &mode : fast)
                    mode.against_kept.add_raw(kept);
                // Only without new-connection downloads does this time become the base of the
                // decoded pipeline; `dir` below follows the same choice, so the time and the files
                // decoded belong together.
                if (!options.curl_new)
                    fetched = kept;
            }
            if (options.curl_new || options.curl_kept) {
                const QString dir = options.curl_new ? raw_dir : keep_alive_dir;
                const Timing decode = raw_tools::bzip2_decode(dir, set.keys);
                const Timing check = raw_tools::md5sum_check(dir, set.md5_list);
                // The parts are added up, not timed as one: 4 s of download, 1 s of decoding and
                // 0.5 s of checking count as 5.5 s for install, 1.5 s for extract and 0.5 s for
                // verify.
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
                // Only the wall time of the download part is known, so the CPU time is a filler 0,
                // and both pairs that take it are wall_only. A failure is -1 in both fields.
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
        // `mode` refers to an element of `fast`, so the turns stay valid after this loop as long
        // as `fast` is not resized before they have run.
        for (FastMode &mode : fast)
            turns << [&fast_side, &mode] { fast_side(mode); };
        turns << raw_side;
        // Rounds count from 0: round 0 runs sequential, fast modes, raw tools; round 1 starts with
        // the raw tools and ends with sequential. A drift in the machine's speed thus does not
        // favour the same contender each time.
        if (round % 2 == 1)
            std::reverse(turns.begin(), turns.end());
        for (const auto &turn : turns)
            turn();
    }
    QDir(data_home).removeRecursively();
}

} // namespace bench
