#include "bz2_fixtures.h"

#include <QCryptographicHash>
#include <QHash>

#include <bzlib.h>

namespace bz2_fixtures {

namespace {

QByteArray compress_now(const QByteArray &data, int block_size_100k)
{
    // bzip2's documented bound: 1% plus 600 bytes over the input.
    QByteArray out(data.size() + data.size() / 100 + 600, Qt::Uninitialized);
    unsigned int length = static_cast<unsigned int>(out.size());
    const int status =
        BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char *>(data.constData()),
                                 static_cast<unsigned int>(data.size()), block_size_100k, 0, 0);
    if (status != BZ_OK)
        qFatal("BZ2_bzBuffToBuffCompress failed with %d", status);
    out.resize(static_cast<int>(length));
    return out;
}

// Compressing takes far longer than hashing (a second or more for a few MiB of noise), and the
// suites compress the same large contents in several rows: each is compressed once per process.
constexpr int REMEMBERED_FROM_BYTES = 1024 * 1024;

} // namespace

QByteArray compress(const QByteArray &data, int block_size_100k)
{
    if (data.size() < REMEMBERED_FROM_BYTES)
        return compress_now(data, block_size_100k);
    static QHash<QByteArray, QByteArray> compressed;
    const QByteArray key = QCryptographicHash::hash(data, QCryptographicHash::Sha256) +
                           QByteArray::number(data.size()) + '/' +
                           QByteArray::number(block_size_100k);
    auto known = compressed.constFind(key);
    if (known == compressed.constEnd())
        known = compressed.insert(key, compress_now(data, block_size_100k));
    return *known;
}

QByteArray not_bzip2()
{
    return QByteArrayLiteral("<html><body>404 Not Found</body></html>\n");
}

QByteArray md5_hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

QByteArray noise(int size, quint32 seed)
{
    QByteArray out(size, Qt::Uninitialized);
    quint32 state = seed ? seed : 1;
    for (int i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        out[i] = static_cast<char>(state);
    }
    return out;
}

} // namespace bz2_fixtures
