/*
 * Computes an MD5 digest as hexadecimal text, and tests such text in two separate steps:
 * is_md5_hex judges its form, while matches only compares.
 */
#include "core/file_digest.h"

#include <QCryptographicHash>
#include <QIODevice>

namespace file_digest {

QString md5_hex(QIODevice &device)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    char buffer[8192];
    qint64 count;
    // read gives 0 at the end and -1 on an error; both end the loop.
    while ((count = device.read(buffer, sizeof buffer)) > 0)
        hash.addData(buffer, static_cast<int>(count));
    return QString::fromLatin1(hash.result().toHex());
}

bool is_md5_hex(const QString &text)
{
    if (text.size() != 32)
        return false;
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

bool matches(const QString &listed, const QString &actual)
{
    return listed.compare(actual, Qt::CaseInsensitive) == 0;
}

} // namespace file_digest
