#include "updater/download_status.h"

#include "core/constants.h"

#include <cmath>

namespace {

// The progress text for a reply that has not told its length (no Content-Length).
const QString UPDATING_FILE_SIZE_UNKNOWN_FORMAT = QStringLiteral("Updating file %1 of %2 - %3%4");

QString rounded_count(double count)
{
    return QString::number(std::floor(count * 10 + 0.5) / 10, 'g', 6);
}

} // namespace

QString download_status(unsigned int file_index, unsigned int file_count, qint64 bytes_read,
                        qint64 bytes_total)
{
    // The unit follows the total; while the total is unknown (-1) it follows what has arrived,
    // and the text shows only that, never a made-up total.
    const bool total_known = bytes_total >= 0;
    const qint64 unit_basis = total_known ? bytes_total : bytes_read;
    double read = static_cast<double>(bytes_read);
    double total = static_cast<double>(bytes_total);
    QString unit = QStringLiteral("B");
    if (unit_basis >= 1048576) {
        unit = QStringLiteral("MB");
        read *= 1.0 / 1048576;
        total *= 1.0 / 1048576;
    } else if (unit_basis >= 1024) {
        unit = QStringLiteral("kB");
        read *= 1.0 / 1024;
        total *= 1.0 / 1024;
    }
    const QString index = QString::number(file_index), count = QString::number(file_count);
    if (!total_known)
        return UPDATING_FILE_SIZE_UNKNOWN_FORMAT.arg(index, count, rounded_count(read), unit);
    return UPDATING_FILE_FORMAT.arg(index, count, rounded_count(read), rounded_count(total), unit);
}
