// The digest hashed beside the decoding equals MD5 of the same bytes, whatever the stream's
// length and however it is cut into chunks: in line, across batch boundaries and over many
// batches handed to the hashing thread.

#include "core/stream_digest.h"

#include <QCryptographicHash>
#include <QtTest>

namespace {

QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 2463534242u;
    for (int i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = static_cast<char>(state);
    }
    return bytes;
}

constexpr int BATCH = 256 * 1024;

} // namespace

class StreamDigestTest : public QObject {
    Q_OBJECT

private slots:
    void equals_md5_of_the_whole_data();
    void equals_md5_of_the_whole();
};

void StreamDigestTest::equals_md5_of_the_whole_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("chunk");
    QTest::newRow("nothing") << 0 << 4096;
    QTest::newRow("one byte") << 1 << 4096;
    QTest::newRow("one chunk short of a batch") << BATCH - 4096 << 4096;
    QTest::newRow("exactly one batch") << BATCH << 4096;
    QTest::newRow("one byte past a batch") << BATCH + 1 << 4096;
    QTest::newRow("odd chunks straddling batches") << 3 * BATCH + 17 << 4093;
    QTest::newRow("chunks larger than a batch") << 5 * BATCH + 3 << BATCH + 11;
    QTest::newRow("many batches") << 40 * BATCH + 123 << 4096;
}

void StreamDigestTest::equals_md5_of_the_whole()
{
    QFETCH(int, size);
    QFETCH(int, chunk);
    const QByteArray data = pattern(size);

    StreamDigest digest;
    for (int offset = 0; offset < size; offset += chunk)
        digest.add(data.constData() + offset, qMin(chunk, size - offset));

    QCOMPARE(digest.finish_hex(),
             QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex()));
}

QTEST_GUILESS_MAIN(StreamDigestTest)
#include "tst_stream_digest.moc"
