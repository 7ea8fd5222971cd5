#include "core/file_digest.h"

#include <QCryptographicHash>
#include <QIODevice>

namespace file_digest {

QString md5_hex(QIODevice &device)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    char buffer[8192];
    qint64 count;
    while ((count = device.read(buffer, sizeof buffer)) > 0)
        hash.addData(buffer, static_cast<int>(count));
    return QString::fromLatin1(hash.result().toHex());
}

Digests md5_and_sha256_hex(QIODevice &device)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    QCryptographicHash sha256(QCryptographicHash::Sha256);
    char buffer[8192];
    qint64 count;
    while ((count = device.read(buffer, sizeof buffer)) > 0) {
        md5.addData(buffer, static_cast<int>(count));
        sha256.addData(buffer, static_cast<int>(count));
    }
    return {QString::fromLatin1(md5.result().toHex()),
            QString::fromLatin1(sha256.result().toHex())};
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

bool is_sha256_hex(const QString &text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

bool matches(const QString &listed, const QString &actual)
{
    return listed.compare(actual, Qt::CaseInsensitive) == 0;
}

} // namespace file_digest
