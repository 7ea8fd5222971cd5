// Decompression of one downloaded archive into its game file, called directly on the test thread
// so every outcome can be inspected on disk right after the call.

#include "bz2_fixtures.h"
#include "game_dir.h"
#include "updater/download_error.h"
#include "updater/extraction.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const QString ARCHIVE = QStringLiteral("maps/town.dat.bz2");
const QString TARGET = QStringLiteral("maps/town.dat");
const QByteArray OLD_TARGET = "the previous version of the town map, longer than some new ones";

int open_descriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
}

QByteArray flipped(QByteArray bytes, int index)
{
    bytes[index] = static_cast<char>(bytes[index] ^ 0xff);
    return bytes;
}

// Runs one extraction and reports its error, if any, as the update loop would see it.
struct Outcome {
    bool failed = false;
    int code = 0;
    QString message;
};

Outcome extract(const TemporaryGameDir &game, const QString &archive, const QString &target,
                const QString &expected_md5 = QString())
{
    Outcome outcome;
    try {
        extract_first_stream(game.file(archive), game.file(target), expected_md5);
    } catch (const DownloadError &error) {
        outcome.failed = true;
        outcome.code = error.code();
        outcome.message = QString::fromUtf8(error.what());
    }
    return outcome;
}

} // namespace

class ExtractionTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void archives_data();
    void archives();
    void archive_that_cannot_be_read();
    void target_that_cannot_be_created_data();
    void target_that_cannot_be_created();
    void short_write_to_the_target();

private:
    std::unique_ptr<TemporaryGameDir> game;
};

void ExtractionTest::init()
{
    game = std::make_unique<TemporaryGameDir>();
}

void ExtractionTest::cleanup()
{
    game.reset();
}

void ExtractionTest::archives_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QString>("expected_md5");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QByteArray>("target");
    // The target holds a non-empty part of `target` from its start, not all of it.
    QTest::addColumn<bool>("target_is_partial");

    const QByteArray map = "roads, rivers and the old mill\n";
    const QByteArray other = "a second stream that is never read\n";
    // Three 100k blocks, so decoding runs through many buffers and can stop between blocks.
    const QByteArray large = bz2_fixtures::noise(250000, 7);
    const QByteArray large_archive = bz2_fixtures::compress(large, 1);
    const QByteArray one = bz2_fixtures::compress(map);
    const QString md5 = bz2_fixtures::md5_hex(map);

    QTest::newRow("one stream") << one << QString() << true << map << false;
    QTest::newRow("several blocks") << large_archive << QString() << true << large << false;
    QTest::newRow("empty stream") << bz2_fixtures::compress({}) << QString() << true << QByteArray()
                                  << false;
    QTest::newRow("several streams, first only")
        << one + bz2_fixtures::compress(other) << QString() << true << map << false;
    QTest::newRow("garbage after the end")
        << one + QByteArray("\0\x13garbage", 9) << QString() << true << map << false;

    QTest::newRow("zero-byte archive")
        << QByteArray() << QString() << false << QByteArray() << false;
    QTest::newRow("not bzip2") << bz2_fixtures::not_bzip2() << QString() << false << QByteArray()
                               << false;
    QTest::newRow("truncated in the second block")
        << large_archive.left(large_archive.size() / 2) << QString() << false << large << true;
    QTest::newRow("flipped byte in the data")
        << flipped(one, one.size() / 2) << QString() << false << QByteArray() << false;
    // The stream's checksum is only known at its end, after most of its data has been written.
    QTest::newRow("flipped byte in the stored checksum")
        << flipped(large_archive, large_archive.size() - 1) << QString() << false << large << true;

    QTest::newRow("digest matches") << one << md5 << true << map << false;
    QTest::newRow("digest in upper case") << one << md5.toUpper() << true << map << false;
    QTest::newRow("digest of the whole of a larger file")
        << large_archive << QString(bz2_fixtures::md5_hex(large)) << true << large << false;
    QTest::newRow("digest of other content")
        << one << QString(bz2_fixtures::md5_hex(other)) << false << map << false;
    QTest::newRow("digest of the second stream")
        << one + bz2_fixtures::compress(other) << QString(bz2_fixtures::md5_hex(other)) << false
        << map << false;
    QTest::newRow("malformed digest is not checked")
        << one << md5.left(31) + "g" << true << map << false;
    QTest::newRow("too short to be a digest") << one << md5.left(31) << true << map << false;
}

void ExtractionTest::archives()
{
    QFETCH(QByteArray, archive);
    QFETCH(QString, expected_md5);
    QFETCH(bool, succeeds);
    QFETCH(QByteArray, target);
    QFETCH(bool, target_is_partial);

    // Given the archive beside an older copy of its target...
    game->write(ARCHIVE, archive);
    game->write(TARGET, OLD_TARGET);
    const int descriptors = open_descriptors();

    const Outcome outcome = extract(*game, ARCHIVE, TARGET, expected_md5);

    // ...it ends once, with nothing left open...
    QCOMPARE(open_descriptors(), descriptors);
    // ...the old target is gone in every case, replaced by what was decoded...
    const QByteArray written = game->read(TARGET);
    QVERIFY(game->exists(TARGET));
    if (target_is_partial) {
        QVERIFY(!written.isEmpty());
        QVERIFY(written.size() < target.size());
        QVERIFY(target.startsWith(written));
    } else {
        QCOMPARE(written, target);
    }
    // ...and the archive is deleted only after a success; a bad one stays for inspection.
    QCOMPARE(outcome.failed, !succeeds);
    if (succeeds) {
        QVERIFY(!game->exists(ARCHIVE));
    } else {
        QCOMPARE(outcome.code, 904);
        QCOMPARE(outcome.message, QString("Couldn't extract archive: town.dat.bz2"));
        QCOMPARE(game->read(ARCHIVE), archive);
    }
}

void ExtractionTest::archive_that_cannot_be_read()
{
    game->write(TARGET, OLD_TARGET);
    const int descriptors = open_descriptors();

    const Outcome outcome = extract(*game, ARCHIVE, TARGET);

    QCOMPARE(outcome.code, 903);
    QCOMPARE(outcome.message, QString("Couldn't open file for read: town.dat.bz2"));
    QCOMPARE(open_descriptors(), descriptors);
    QCOMPARE(game->read(TARGET), OLD_TARGET);
}

void ExtractionTest::target_that_cannot_be_created_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("its directory has gone") << "gone/town.dat";
    QTest::newRow("a directory in its place") << "maps/town.dat";
}

void ExtractionTest::target_that_cannot_be_created()
{
    QFETCH(QString, target);
    const QByteArray archive = bz2_fixtures::compress("content");
    game->write(ARCHIVE, archive);
    QVERIFY(QDir().mkpath(game->file("maps/town.dat")));
    const int descriptors = open_descriptors();

    const Outcome outcome = extract(*game, ARCHIVE, target);

    // The name is the target's own, without ".bz2": this stage failed writing, not reading.
    QCOMPARE(outcome.code, 902);
    QCOMPARE(outcome.message, QString("Couldn't open file for write: town.dat"));
    QCOMPARE(open_descriptors(), descriptors);
    QCOMPARE(game->read(ARCHIVE), archive);
    QVERIFY(!game->exists("gone"));
}

void ExtractionTest::short_write_to_the_target()
{
    if (!QFileInfo::exists("/dev/full"))
        QSKIP("needs /dev/full to make writes fail");
    // Given a target that accepts no byte: every write past the stream's buffer fails...
    const QByteArray archive = bz2_fixtures::compress(bz2_fixtures::noise(64 * 1024));
    game->write(ARCHIVE, archive);
    QVERIFY(QFile::link("/dev/full", game->file(TARGET)));
    const int descriptors = open_descriptors();

    const Outcome outcome = extract(*game, ARCHIVE, TARGET);

    // ...which is reported as a bad extraction of the archive, not as a file that can't be
    // opened, and the archive stays.
    QCOMPARE(outcome.code, 904);
    QCOMPARE(outcome.message, QString("Couldn't extract archive: town.dat.bz2"));
    QCOMPARE(open_descriptors(), descriptors);
    QCOMPARE(game->read(ARCHIVE), archive);
}

QTEST_GUILESS_MAIN(ExtractionTest)
#include "tst_extraction.moc"
