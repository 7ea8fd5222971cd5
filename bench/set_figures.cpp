/*
 * Sets up the empty comparisons of one content set and takes the set through its measurement.
 * set_figures() fixes the labels, run_rounds() adds the times to the same object, and report_set()
 * prints it, so the labels chosen here must match what the rounds really run.
 */
#include "set_figures.h"

#include "measure.h"

#include <QDir>

namespace bench {

SetFigures set_figures(const Options &options)
{
    SetFigures f;
    // run_rounds() decodes the new-connection downloads when they were made and the kept-alive
    // ones otherwise; this choice has to follow the same rule.
    f.decoded_label = options.curl_new ? QStringLiteral("curl new-conn+bzip2+md5sum")
                                       : QStringLiteral("curl kept-alive+bzip2+md5sum");
    f.six_label = QString("%1 kept-alive curls+bzip2+md5sum").arg(SIX_CURLS);
    f.install = {"install", f.decoded_label, {}, {}, {}, {}};
    f.download = {"download", "curl new connection per file", {}, {}, {}, {}};
    f.download_kept = {"download", "curl one kept-alive connection", {}, {}, {}, {}};
    f.download_six = {"download", QString("%1 kept-alive curls").arg(SIX_CURLS), {}, {}, {}, {}};
    // The rounds know only the wall time of the parallel downloads by themselves and record 0 as
    // their CPU time, so CPU must not be compared here.
    f.download_six.wall_only = true;
    f.install_six = {"install", f.six_label, {}, {}, {}, {}};
    f.extract = {"extract", "bzip2 -d, md5sum -c", {}, {}, {}, {}};
    f.verify = {"verify", "md5sum -c", {}, {}, {}, {}};
    f.glib = {"install", "same, glib's event dispatcher", {}, {}, {}, {}};
    f.nagle = {"download", "launcher without TCP_NODELAY", {}, {}, {}, {}};
    // The initializers follow the order of FastMode's pairs: six, decoded, kept, six_fetch. The
    // launcher's side is the whole install in all four, even where the curl side is downloads
    // only.
    for (const int count : options.fast_modes()) {
        const QString stage = QString("install, %1 in flight").arg(count);
        FastMode mode{
            count,
            {stage, f.six_label, {}, {}, {}, {}},
            {stage, f.decoded_label, {}, {}, {}, {}},
            {stage, "curl kept-alive, downloads only", {}, {}, {}, {}},
            {stage, QString("%1 kept-alive curls, downloads only").arg(SIX_CURLS), {}, {}, {}, {}}};
        mode.against_six_fetch.wall_only = true;
        f.fast << mode;
    }
    return f;
}

void bench_set(const content_sets::ContentSet &set, const QString &base_url, const QString &work,
               int rounds, bool glib_contender, const Options &options, bool over_link)
{
    out << QString("%1: %2 files, %3 MB, archives %4 MB; %5 round(s)")
               .arg(set.name)
               .arg(set.files())
               .arg(set.bytes / 1e6, 0, 'f', 1)
               .arg(set.archive_bytes / 1e6, 0, 'f', 1)
               .arg(rounds)
        << Qt::endl;
    out << "  load average at start: " << measure::load_average() << Qt::endl;
    // Made anew for each set, so no times carry over from the set before.
    SetFigures figures = set_figures(options);
    run_rounds(figures, set, base_url, work, rounds, glib_contender, options);
    report_set(figures, set, glib_contender, options, over_link);
    QDir(work + "/raw").removeRecursively();
}

} // namespace bench
