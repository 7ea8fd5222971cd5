#include "bz2_fixtures.h"

#include <QCryptographicHash>

#include <bzlib.h>

namespace bz2_fixtures {

QByteArray compress(const QByteArray &data, int block_size_100k)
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
