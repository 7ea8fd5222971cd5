/*
 * Turns the round-by-round times of a Pair into report lines. report divides raw by product time
 * for each round, so a ratio above 1 means that the product was faster, and prints medians of the
 * times and ratios. A stage with a failed round is also noted in the shared stage_failures, while
 * its good rounds are still printed.
 */
#include "comparison.h"

#include <algorithm>

namespace bench {

QTextStream out(stdout);
QStringList stage_failures;

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    // An even count averages the two middle values: 1, 2, 4, 8 gives 3.
    const int n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

namespace {

// Raw over product in every round where both worked.
QVector<double> ratios_of(const QVector<double> &product, const QVector<double> &raw)
{
    QVector<double> ratios;
    for (int i = 0; i < product.size() && i < raw.size(); ++i) {
        // Rounds are paired by index; a time of zero or less on either side drops the round, which
        // report recognises by the shorter list.
        if (product[i] > 0 && raw[i] > 0)
            ratios << raw[i] / product[i];
    }
    return ratios;
}

} // namespace

bool report(const Pair &pair, int files)
{
    const QVector<double> ratios = ratios_of(pair.product, pair.raw);
    if (ratios.isEmpty() || ratios.size() < qMin(pair.product.size(), pair.raw.size())) {
        out << QString("  %1 failed").arg(pair.stage) << Qt::endl;
        stage_failures << QString("%1 (%2)").arg(pair.stage, pair.raw_label);
        if (ratios.isEmpty())
            return false;
    }
    const auto line = [files, &pair](const QString &what, const QString &label,
                                     const QVector<double> &product, const QVector<double> &raw,
                                     const QVector<double> &ratios) {
        const double product_s = median(product), raw_s = median(raw);
        QString per_file;
        if (files >= 200)
            per_file = QString(" (%1 / %2 ms per file)")
                           .arg(product_s * 1e3 / files, 0, 'f', 2)
                           .arg(raw_s * 1e3 / files, 0, 'f', 2);
        QString ratio = QStringLiteral("-");
        // The lowest ratio stands before the median. The CPU ratios can be empty although the wall
        // ones are not, hence the dash.
        if (!ratios.isEmpty())
            ratio = QString("%1 / %2")
                        .arg(*std::min_element(ratios.begin(), ratios.end()), 0, 'f', 2)
                        .arg(median(ratios), 0, 'f', 2);
        out << QString("  %1 %2 product %3 s   %4 %5 s   ratio %6%7")
                   .arg(what, -9)
                   .arg(label, -4)
                   .arg(product_s, 7, 'f', 3)
                   .arg(label == "wall" ? pair.raw_label : QString(), -30)
                   .arg(raw_s, 7, 'f', 3)
                   .arg(ratio)
                   .arg(per_file)
            << Qt::endl;
    };
    line(pair.stage, "wall", pair.product, pair.raw, ratios);
    if (!pair.wall_only)
        line(QString(), "cpu", pair.product_cpu, pair.raw_cpu,
             ratios_of(pair.product_cpu, pair.raw_cpu));
    return true;
}

} // namespace bench
