#include "updater/download_status.h"

#include "core/constants.h"

#include <cmath>

namespace {

QString rounded_count(double count)
{
    return QString::number(std::floor(count * 10 + 0.5) / 10, 'g', 6);
}

} // namespace

QString download_status(unsigned int file_index, unsigned int file_count, qint64 bytes_read,
                        qint64 bytes_total)
{
    double read = static_cast<double>(bytes_read);
    double total = static_cast<double>(bytes_total);
    QString unit = QStringLiteral("B");
    if (bytes_total >= 1048576) {
        unit = QStringLiteral("MB");
        read *= 1.0 / 1048576;
        total *= 1.0 / 1048576;
    } else if (bytes_total >= 1024) {
        unit = QStringLiteral("kB");
        read *= 1.0 / 1024;
        total *= 1.0 / 1024;
    }
    return UPDATING_FILE_FORMAT.arg(QString::number(file_index), QString::number(file_count),
                                    rounded_count(read), rounded_count(total), unit);
}
