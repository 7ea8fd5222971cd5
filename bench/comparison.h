#pragma once

#include "raw_tools.h"

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVector>

// The product beside a raw tool, round by round, and the lines that report it.
namespace bench {

// Where the figures go: standard output, line by line.
extern QTextStream out;

// Stages that failed in any round; the run fails with them named.
extern QStringList stage_failures;

// The median of `values`; 0 for none.
double median(QVector<double> values);

// One comparison: the product's and the raw tool's wall and CPU time in every round.
struct Pair {
    QString stage, raw_label;
    QVector<double> product, raw;
    QVector<double> product_cpu, raw_cpu;
    bool wall_only = false; // the raw side's CPU time cannot be told apart

    void add_product(double wall, double cpu)
    {
        product << wall;
        product_cpu << cpu;
    }
    void add_raw(const raw_tools::Timing &timing)
    {
        raw << timing.wall;
        raw_cpu << timing.cpu;
    }
};

// Prints one comparison, wall time on one line and CPU time below it; false when the stage
// failed in every round.
bool report(const Pair &pair, int files);

} // namespace bench
