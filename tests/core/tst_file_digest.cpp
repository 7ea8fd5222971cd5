// The digests of a device: both of one pass must be those of the whole remaining content, across
// the read block's boundary and from wherever the device stands.

#include "bz2_fixtures.h"
#include "core/file_digest.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QtTest>

// Checks file_digest against QCryptographicHash, which hashes the same bytes in one call. The data
// rows give a content and a count of bytes already read. The test seeks a QBuffer to that count
// and expects the digests of what follows, with the device left at its end.
class TestFileDigest : public QObject {
    Q_OBJECT

private slots:
    void digests_of_what_is_left_to_read_data();
    void digests_of_what_is_left_to_read();
};

void TestFileDigest::digests_of_what_is_left_to_read_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("already_read");

    const QByteArray three_blocks_and_a_bit = bz2_fixtures::noise(8192 * 3 + 17);
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("exactly one block") << bz2_fixtures::noise(8192) << 0;
    QTest::newRow("blocks and a remainder") << three_blocks_and_a_bit << 0;
    // 24593 bytes less 5000 leave 19593, two blocks of 8192 and 3209 more, so reads from here do
    // not line up with the content's own blocks.
    QTest::newRow("from the middle of a block") << three_blocks_and_a_bit << 5000;
    // Nothing is left to read, so the expected digests are those of empty input.
    QTest::newRow("from the end") << three_blocks_and_a_bit << three_blocks_and_a_bit.size();
}

void TestFileDigest::digests_of_what_is_left_to_read()
{
    QFETCH(QByteArray, content);
    QFETCH(int, already_read);
    const QByteArray rest = content.mid(already_read);
    const QString md5 =
        QString::fromLatin1(QCryptographicHash::hash(rest, QCryptographicHash::Md5).toHex());
    const QString sha256 =
        QString::fromLatin1(QCryptographicHash::hash(rest, QCryptographicHash::Sha256).toHex());

    QBuffer one(&content);
    QVERIFY(one.open(QIODevice::ReadOnly));
    QVERIFY(one.seek(already_read));
    QCOMPARE(file_digest::md5_hex(one), md5);
    QVERIFY(one.atEnd());

    // The first buffer now stands at its end, so the combined pass needs a fresh one, moved to the
    // same start.
    QBuffer both(&content);
    QVERIFY(both.open(QIODevice::ReadOnly));
    QVERIFY(both.seek(already_read));
    const file_digest::Digests digests = file_digest::md5_and_sha256_hex(both);
    QCOMPARE(digests.md5_hex, md5);
    QCOMPARE(digests.sha256_hex, sha256);
    QVERIFY(both.atEnd());
}

QTEST_GUILESS_MAIN(TestFileDigest)
#include "tst_file_digest.moc"
