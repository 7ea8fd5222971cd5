#pragma once

#include "comparison.h"
#include "content_sets.h"
#include "options.h"

#include <QString>
#include <QVector>

// One set of content measured: every contender in turn for a number of rounds, then the
// comparisons printed.
namespace bench {

// The fast modes' whole updates, by count, against each contender's whole run.
struct FastMode {
    int count = 0;
    Pair against_six, against_decoded, against_kept, against_six_fetch;
    qint64 peak_kb = 0, manifest_peak_kb = 0;
};

// Every comparison of one set, filled round by round and reported once the rounds are done.
struct SetFigures {
    // What the raw tools' decoding follows: curl's downloads with a new connection per file,
    // or with one kept-alive connection when those are not run.
    QString decoded_label;
    QString six_label;
    Pair install, download, download_kept, download_six, install_six, extract, verify, glib;
    // As with glib's: "raw" is the launcher as built, "product" the one without the interposer.
    Pair nagle;
    QVector<FastMode> fast;
    QVector<double> tails;
    qint64 peak_kb = 0, manifest_peak_kb = 0;
    QString failure; // why the product's update failed, in the last round it failed
};

// The comparisons that `options` asks for, none with a round yet.
SetFigures set_figures(const Options &options);

// `rounds` rounds over `set`, served below `base_url`, in folders below `work`: every
// contender in turn, the order reversed from one round to the next.
void run_rounds(SetFigures &figures, const content_sets::ContentSet &set, const QString &base_url,
                const QString &work, int rounds, bool glib_contender, const Options &options);

// The set's comparisons, and over an emulated link each contender against the link's limit.
void report_set(const SetFigures &figures, const content_sets::ContentSet &set, bool glib_contender,
                const Options &options, bool over_link);

// One set: what it holds, its rounds and its report.
void bench_set(const content_sets::ContentSet &set, const QString &base_url, const QString &work,
               int rounds, bool glib_contender, const Options &options, bool over_link);

} // namespace bench
