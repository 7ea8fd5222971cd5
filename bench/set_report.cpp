/*
 * Turns the times gathered for one content set into printed lines. It goes from the one-at-a-time
 * comparisons to the modes with several downloads in flight and, over an emulated link, to each
 * contender against the link's theoretical limit. Which lines appear follows the same options that
 * decided what run_rounds() ran, so a pair without a contender is not reported. It measures
 * nothing and leaves the figures as they are; its one lasting effect is on stage_failures.
 */
#include "set_figures.h"

#include "fetch_plan.h"

#include <QStringList>

namespace bench {

void report_set(const SetFigures &figures, const content_sets::ContentSet &set, bool glib_contender,
                const Options &options, bool over_link)
{
    const Pair &install = figures.install, &download = figures.download,
               &download_kept = figures.download_kept, &download_six = figures.download_six,
               &install_six = figures.install_six, &extract = figures.extract,
               &verify = figures.verify, &glib = figures.glib, &nagle = figures.nagle;
    const QVector<FastMode> &fast = figures.fast;
    const QVector<double> &tails = figures.tails;
    const QString &decoded_label = figures.decoded_label, &six_label = figures.six_label,
                  &failure = figures.failure;
    const qint64 peak_kb = figures.peak_kb, manifest_peak_kb = figures.manifest_peak_kb;
    // A failed update does not end the report: the comparisons below are still printed. The entry
    // in stage_failures, such as "game: the product's update: 199 of 200 files extracted", is what
    // makes run() return 1.
    if (!failure.isEmpty()) {
        out << "  the product's update failed: " << failure << Qt::endl;
        stage_failures << QString("%1: the product's update: %2").arg(set.name, failure);
    }
    // bzip2 and md5sum run on curl's files only after one of these two downloads, so without both
    // there is no raw side for install, extract and verify.
    const bool decoded = options.curl_new || options.curl_kept;
    if (options.sequential()) {
        if (decoded)
            report(install, set.files());
        if (options.curl_six)
            report(install_six, set.files());
        if (options.curl_new)
            report(download, set.files());
        if (options.curl_kept)
            report(download_kept, set.files());
        if (options.curl_six)
            report(download_six, set.files());
        if (options.without_nodelay) {
            // Below 1: the launcher without the interposer downloads more slowly.
            report(nagle, set.files());
        }
        // Needs the new-connection curl, as `fresh` is the base of the percentage below, and at
        // least one launcher time.
        if (over_link && options.curl_new && !download.product.isEmpty()) {
            // The medians are in seconds for the whole set: 4 s over 200 files is 4 * 1000 / 200 =
            // 20 ms per file.
            const double product = median(download.product) * 1e3 / set.files();
            const double fresh = median(download.raw) * 1e3 / set.files();
            QString line =
                QString("  per file over the link: launcher %1 ms").arg(product, 0, 'f', 1);
            if (options.without_nodelay && !nagle.product.isEmpty())
                line += QString(", without TCP_NODELAY %1 ms")
                            .arg(median(nagle.product) * 1e3 / set.files(), 0, 'f', 1);
            line += QString(", curl new connection %1 ms").arg(fresh, 0, 'f', 1);
            if (options.curl_kept)
                line += QString(", curl one kept-alive connection %1 ms")
                            .arg(median(download_kept.raw) * 1e3 / set.files(), 0, 'f', 1);
            // With 22 ms for the launcher and 20 ms for curl this gives (22 / 20 - 1) * 100 =
            // 10.0; the figure is negative when the launcher is the faster one.
            line += QString("; the launcher takes %1 % more than curl with a new connection")
                        .arg((product / fresh - 1) * 100, 0, 'f', 1);
            out << line << Qt::endl;
        }
        if (decoded) {
            report(extract, set.files());
            // There is one tail per successful sequential run, so the list is empty when they all
            // failed. It covers a whole run and is spread over the files here: 0.1 s over 200
            // files prints as 0.50 ms. Sets below 200 files leave the line out.
            if (!tails.isEmpty() && set.files() >= 200)
                out << QString("  (counted as download: %1 ms per file from the last progress "
                               "report to the extraction's start, the reply's end and the "
                               "manager's teardown)")
                           .arg(median(tails) * 1e3 / set.files(), 0, 'f', 2)
                    << Qt::endl;
            report(verify, set.files());
        }
        if (glib_contender) {
            // Here the "raw" column is the launcher as built (Qt's dispatcher) and the "product"
            // column glib's: a ratio below 1 means glib's dispatcher is slower.
            report(glib, set.files());
        }
        // Memory is divided by 1024, so these MB are 1024 KB each, unlike the 10^6 bytes used for
        // content sizes. The figures are the highest over the successful rounds, not medians.
        out << QString("  peak RSS of the update: %1 MB (%2 MB once the manifest was processed)")
                   .arg(peak_kb / 1024.0, 0, 'f', 1)
                   .arg(manifest_peak_kb / 1024.0, 0, 'f', 1)
            << Qt::endl;
    }
    for (const FastMode &mode : fast) {
        // Downloads and extractions overlap: only the whole update is compared.
        if (options.curl_six) {
            report(mode.against_six, set.files());
            report(mode.against_six_fetch, set.files());
        }
        if (decoded)
            report(mode.against_decoded, set.files());
        if (options.curl_kept)
            report(mode.against_kept, set.files());
        // fast_side() in the rounds adds the launcher's time to against_six whether or not the
        // parallel curls run, so its product side serves as the mode's own time under any options.
        // The raw side is filled only with curl_six, hence the check before it is used.
        const double launcher = median(mode.against_six.product);
        if (options.curl_six && launcher > 0) {
            const double six = median(mode.against_six.raw);
            // 5.5 s for the launcher against 5.0 s for the curls prints as 10.0 % longer, just
            // within the goal.
            out << QString("  %1 in flight against %2: %3 % longer (median over rounds; the "
                           "goal: at most 10 %)")
                       .arg(mode.count)
                       .arg(six_label)
                       .arg((launcher / six - 1) * 100, 0, 'f', 1)
                << Qt::endl;
        }
        // Taken from against_six for the same reason as the wall time above. The launcher's part
        // of the line needs no curl; each curl's part is added only if that curl ran.
        const double launcher_cpu = median(mode.against_six.product_cpu);
        if (launcher_cpu > 0) {
            QString line = QString("  CPU time per file: %1 in flight %2 ms")
                               .arg(mode.count)
                               .arg(launcher_cpu * 1e3 / set.files(), 0, 'f', 3);
            if (options.curl_six)
                line += QString(", %1 %2 ms")
                            .arg(six_label)
                            .arg(median(mode.against_six.raw_cpu) * 1e3 / set.files(), 0, 'f', 3);
            if (decoded)
                line +=
                    QString(", %1 %2 ms")
                        .arg(decoded_label)
                        .arg(median(mode.against_decoded.raw_cpu) * 1e3 / set.files(), 0, 'f', 3);
            out << line << Qt::endl;
        }
        out << QString("  peak RSS of the update, %1 in flight: %2 MB (%3 MB once the manifest "
                       "was processed)")
                   .arg(mode.count)
                   .arg(mode.peak_kb / 1024.0, 0, 'f', 1)
                   .arg(mode.manifest_peak_kb / 1024.0, 0, 'f', 1)
            << Qt::endl;
    }
    if (over_link) {
        // Each contender's whole run over the link's limit with as many requests at a time.
        QVector<int> counts = options.in_flight;
        if (options.curl_six && !counts.contains(SIX_CURLS))
            counts << SIX_CURLS;
        for (const int count : counts) {
            // The limit is worked out from the archives' size, not the unpacked one, since the
            // archives are what crosses the link.
            const fetch_plan::LinkLimit limit =
                fetch_plan::link_limit(set.files(), set.archive_bytes, options.link.rtt_ms,
                                       options.link.rate_bits_per_s, count);
            QStringList against;
            // Adds one contender to the line, or nothing when it has no positive median. The ratio
            // is to the limit: 6 s where the link allows 4 s prints as "6.00 s (1.50x)", and 1.00x
            // would be the limit itself.
            const auto times = [&against, &limit](const QString &who, double seconds) {
                if (seconds > 0)
                    against << QString("%1 %2 s (%3x)")
                                   .arg(who)
                                   .arg(seconds, 0, 'f', 2)
                                   .arg(seconds / limit.seconds, 0, 'f', 2);
            };
            // The one-at-a-time launcher is recorded in `install`, not among the fast modes, so it
            // is looked up apart. For the other counts, a count that no mode has, like an added
            // SIX_CURLS, simply leaves the launcher out of the line.
            if (count == 1 && options.sequential()) {
                times("launcher, 1 in flight", median(install.product));
            } else {
                for (const FastMode &mode : fast) {
                    if (mode.count == count)
                        times(QString("launcher, %1 in flight").arg(count),
                              median(mode.against_six.product));
                }
            }
            // The curls that have as many requests in flight at a time.
            if (count == 1 && decoded)
                times(decoded_label, median(install.raw));
            // Both kinds of curl time can stand side by side: decoded_label covers download,
            // decoding and check, this one the download alone.
            if (count == 1 && options.curl_kept)
                times("curl kept-alive, downloads only", median(download_kept.raw));
            // The parallel curls belong only on the line whose limit assumes as many requests at a
            // time as they have connections.
            if (count == SIX_CURLS && options.curl_six) {
                times(six_label, median(install_six.raw));
                times(QString("%1 kept-alive curls, downloads only").arg(SIX_CURLS),
                      median(download_six.raw));
            }
            // %1 stands twice in the text, and a single arg(count) fills both places; the later
            // arguments therefore start at %2.
            out << QString("  the link's limit with %1 in flight: %2 s (3 round trips, then the "
                           "longer of %3 MB of archives at the rate, %4 s, and %5 round trips "
                           "with %1 request(s) at a time, %6 s); medians: %7")
                       .arg(count)
                       .arg(limit.seconds, 0, 'f', 2)
                       .arg(set.archive_bytes / 1e6, 0, 'f', 1)
                       .arg(limit.bytes_s, 0, 'f', 2)
                       .arg(limit.round_trips)
                       .arg(limit.round_trips_s, 0, 'f', 2)
                       .arg(against.join(", "))
                << Qt::endl;
        }
    }
}

} // namespace bench
