// The first-stream bzip2 decoder on its own, fed from an archive in a temporary file: what it
// hands over, the digests of it, and where it stops.

#include "bz2_fixtures.h"
#include "core/bz2_decoder.h"

#include <QCryptographicHash>
#include <QtTest>

#include <cstdio>

namespace {

struct Decoded {
    Bz2Decoder::Result result;
    QByteArray bytes;
};

// Decodes `archive` through real stdio streams, as the extraction does.
Decoded decode(const QByteArray &archive, qint64 max_bytes,
               Bz2Decoder::Sha256 sha256 = Bz2Decoder::Sha256::Skip)
{
    Decoded decoded;
    std::FILE *in = std::tmpfile();
    std::FILE *out = std::tmpfile();
    std::fwrite(archive.constData(), 1, static_cast<size_t>(archive.size()), in);
    std::rewind(in);
    {
        Bz2Decoder decoder(in);
        decoded.result = decoder.decode_into(out, max_bytes, sha256);
    }
    std::rewind(out);
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, out)) > 0)
        decoded.bytes.append(buffer, static_cast<int>(count));
    std::fclose(out);
    std::fclose(in);
    return decoded;
}

} // namespace

Q_DECLARE_METATYPE(Bz2Decoder::Outcome)

class Bz2DecoderTest : public QObject {
    Q_OBJECT

private slots:
    void decodes_the_first_stream_data();
    void decodes_the_first_stream();
    void listed_size_stops_a_bomb_at_once();
};

void Bz2DecoderTest::decodes_the_first_stream_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<Bz2Decoder::Outcome>("outcome");
    QTest::addColumn<QByteArray>("handed_over");
    QTest::addColumn<bool>("trailing");

    const QByteArray content = bz2_fixtures::noise(20000, 4);
    const QByteArray archive = bz2_fixtures::compress(content);
    QTest::newRow("one stream") << archive << Bz2Decoder::Outcome::StreamEnd << content << false;
    QTest::newRow("empty stream") << bz2_fixtures::compress({}) << Bz2Decoder::Outcome::StreamEnd
                                  << QByteArray() << false;
    QTest::newRow("second stream left alone") << archive + bz2_fixtures::compress("another")
                                              << Bz2Decoder::Outcome::StreamEnd << content << true;
    QTest::newRow("cut short") << archive.left(archive.size() / 2)
                               << Bz2Decoder::Outcome::Undecodable << QByteArray() << false;
    QTest::newRow("not bzip2") << bz2_fixtures::not_bzip2() << Bz2Decoder::Outcome::Undecodable
                               << QByteArray() << false;
}

void Bz2DecoderTest::decodes_the_first_stream()
{
    QFETCH(QByteArray, archive);
    QFETCH(Bz2Decoder::Outcome, outcome);
    QFETCH(QByteArray, handed_over);
    QFETCH(bool, trailing);

    const Decoded decoded = decode(archive, -1, Bz2Decoder::Sha256::Compute);

    QCOMPARE(decoded.result.outcome, outcome);
    if (outcome != Bz2Decoder::Outcome::StreamEnd)
        return; // what a broken stream handed over before it broke is of no use to anyone
    QCOMPARE(decoded.result.trailing, trailing);
    QCOMPARE(decoded.result.size, qint64(handed_over.size()));
    QVERIFY(decoded.bytes == handed_over);
    QCOMPARE(decoded.result.md5_hex, QString(bz2_fixtures::md5_hex(handed_over)));
    QCOMPARE(decoded.result.sha256_hex,
             QString(QCryptographicHash::hash(handed_over, QCryptographicHash::Sha256).toHex()));
}

void Bz2DecoderTest::listed_size_stops_a_bomb_at_once()
{
    // Given an archive of 64 MiB of zeros (a few dozen bytes of bzip2) listed as 21 bytes,
    const QByteArray bomb = bz2_fixtures::compress(QByteArray(64 * 1024 * 1024, '\0'));
    QVERIFY(bomb.size() < 1024);

    // the decoder hands over not one byte past the size.
    const Decoded decoded = decode(bomb, 21);
    QCOMPARE(decoded.result.outcome, Bz2Decoder::Outcome::TooLong);
    QVERIFY(decoded.result.size <= 21);
    QVERIFY(decoded.bytes.size() <= 21);
}

QTEST_GUILESS_MAIN(Bz2DecoderTest)
#include "tst_bz2_decoder.moc"
