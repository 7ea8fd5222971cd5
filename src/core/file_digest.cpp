#include "core/file_digest.h"

#include <QCryptographicHash>
#include <QIODevice>

#include <initializer_list>

namespace file_digest {

namespace {

// Feeds everything left to read in `device` to each of `hashes`, in one pass, so a file checked
// by both digests is read from the disk once.
void read_into(QIODevice &device, std::initializer_list<QCryptographicHash *> hashes)
{
    char buffer[8192];
    qint64 count;
    while ((count = device.read(buffer, sizeof buffer)) > 0) {
        for (QCryptographicHash *hash : hashes)
            hash->addData(buffer, static_cast<int>(count));
    }
}

QString hex(const QCryptographicHash &hash)
{
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

QString md5_hex(QIODevice &device)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    read_into(device, {&md5});
    return hex(md5);
}

Digests md5_and_sha256_hex(QIODevice &device)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    QCryptographicHash sha256(QCryptographicHash::Sha256);
    read_into(device, {&md5, &sha256});
    return {hex(md5), hex(sha256)};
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
