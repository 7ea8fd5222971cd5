// Decompression of one downloaded archive into its game file, called directly on the test thread
// so every outcome can be inspected on disk right after the call.

#include "bz2_fixtures.h"
#include "core/bz2_decoder.h"
#include "failure_cause_text.h"
#include "file_size_limit.h"
#include "game_dir.h"
#include "updater/download_error.h"
#include "updater/extraction.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace {

const QString ARCHIVE = QStringLiteral("maps/town.dat.bz2");
const QString TARGET = QStringLiteral("maps/town.dat");
const QString PARTIAL = QStringLiteral("maps/town.dat.wt-partial");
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
    FailureCause cause = FailureCause::Unknown;
};

Outcome extract(const TemporaryGameDir &game, const QString &archive, const QString &target,
                const QString &expected_md5 = QString(), qint64 expected_size = -1)
{
    Outcome outcome;
    try {
        extract_first_stream(game.path(), archive, target, expected_md5, expected_size);
    } catch (const DownloadError &error) {
        outcome.failed = true;
        outcome.code = error.code();
        outcome.message = QString::fromUtf8(error.what());
        outcome.cause = error.cause();
    }
    return outcome;
}

enum class Link {
    TargetToOutsideFile, // the game file's name is a link to a file outside
    TargetToDevFull,     // ... to a device outside
    FolderToOutside,     // the game file's folder is a link to a folder outside
    DanglingFolder,      // the folder is a link to nothing yet
    PartialToOutside,    // the partial file's name is a link to a file outside
    FolderToInside,      // the folder is a link to another folder of the game
};

} // namespace

Q_DECLARE_METATYPE(Link)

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
    void links_leading_out_are_not_written_through_data();
    void links_leading_out_are_not_written_through();
    void full_disk_data();
    void full_disk();
    void listed_size_stops_a_bomb_at_once();
    void folder_in_the_partial_files_place_is_cleared();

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
    QTest::addColumn<qint64>("expected_size");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QByteArray>("content"); // what the target holds after a success

    const QByteArray map = "roads, rivers and the old mill\n";
    const QByteArray other = "a second stream that is never read\n";
    // Three 100k blocks, so decoding runs through many buffers and can stop between blocks.
    const QByteArray large = bz2_fixtures::noise(250000, 7);
    const QByteArray large_archive = bz2_fixtures::compress(large, 1);
    const QByteArray one = bz2_fixtures::compress(map);
    const QString md5 = bz2_fixtures::md5_hex(map);
    const qint64 none = -1;

    QTest::newRow("one stream") << one << QString() << none << true << map;
    QTest::newRow("several blocks") << large_archive << QString() << none << true << large;
    QTest::newRow("empty stream") << bz2_fixtures::compress({}) << QString() << none << true
                                  << QByteArray();
    QTest::newRow("several streams, first only")
        << one + bz2_fixtures::compress(other) << QString() << none << true << map;
    QTest::newRow("garbage after the end")
        << one + QByteArray("\0\x13garbage", 9) << QString() << none << true << map;

    QTest::newRow("zero-byte archive")
        << QByteArray() << QString() << none << false << QByteArray();
    QTest::newRow("not bzip2") << bz2_fixtures::not_bzip2() << QString() << none << false
                               << QByteArray();
    QTest::newRow("truncated in the second block")
        << large_archive.left(large_archive.size() / 2) << QString() << none << false << large;
    QTest::newRow("flipped byte in the data")
        << flipped(one, one.size() / 2) << QString() << none << false << QByteArray();
    // The stream's checksum is only known at its end, after most of its data has been decoded.
    QTest::newRow("flipped byte in the stored checksum")
        << flipped(large_archive, large_archive.size() - 1) << QString() << none << false << large;

    QTest::newRow("digest matches") << one << md5 << none << true << map;
    QTest::newRow("digest in upper case") << one << md5.toUpper() << none << true << map;
    QTest::newRow("digest of the whole of a larger file")
        << large_archive << QString(bz2_fixtures::md5_hex(large)) << none << true << large;
    QTest::newRow("digest of other content")
        << one << QString(bz2_fixtures::md5_hex(other)) << none << false << map;
    QTest::newRow("digest of the second stream")
        << one + bz2_fixtures::compress(other) << QString(bz2_fixtures::md5_hex(other)) << none
        << false << map;
    QTest::newRow("malformed digest is not checked")
        << one << md5.left(31) + "g" << none << true << map;
    QTest::newRow("too short to be a digest") << one << md5.left(31) << none << true << map;

    const qint64 map_size = map.size();
    QTest::newRow("size and digest match") << one << md5 << map_size << true << map;
    QTest::newRow("size matches, no digest") << one << QString() << map_size << true << map;
    QTest::newRow("size 0 of an empty stream")
        << bz2_fixtures::compress({}) << QString() << qint64(0) << true << QByteArray();
    QTest::newRow("size of a larger file")
        << large_archive << QString() << qint64(large.size()) << true << large;
    QTest::newRow("decodes to more than the size")
        << one << QString() << map_size - 1 << false << map;
    QTest::newRow("decodes to less than the size")
        << one << QString() << map_size + 1 << false << map;
    QTest::newRow("several blocks, more than the size")
        << large_archive << QString() << qint64(5000) << false << large;
    QTest::newRow("size 0, content not empty") << one << QString() << qint64(0) << false << map;
}

void ExtractionTest::archives()
{
    QFETCH(QByteArray, archive);
    QFETCH(QString, expected_md5);
    QFETCH(qint64, expected_size);
    QFETCH(bool, succeeds);
    QFETCH(QByteArray, content);

    // Given the archive beside the player's working copy of its target, and the partial file a
    // launcher killed in the middle of an earlier extraction left behind...
    game->write(ARCHIVE, archive);
    game->write(TARGET, OLD_TARGET);
    game->write(PARTIAL, "half of an earlier extraction");
    const int descriptors = open_descriptors();

    const Outcome outcome = extract(*game, ARCHIVE, TARGET, expected_md5, expected_size);

    // ...it ends once, with nothing left open and no partial file, whatever happened...
    QCOMPARE(open_descriptors(), descriptors);
    QCOMPARE(outcome.failed, !succeeds);
    if (succeeds) {
        // ...a success replaces the target and deletes the archive...
        QVERIFY(game->read(TARGET) == content);
        QCOMPARE(files_below(game->path()), QStringList{TARGET});
    } else {
        // ...and a failure leaves the working file exactly as it was and removes the bad
        // archive, however large the server made it.
        QCOMPARE(outcome.code, 904);
        QCOMPARE(outcome.message, QString("Couldn't extract archive: town.dat.bz2"));
        QCOMPARE(game->read(TARGET), OLD_TARGET);
        QCOMPARE(files_below(game->path()), QStringList{TARGET});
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
    QVERIFY(!game->exists("gone"));
    QVERIFY(QFileInfo(game->file("maps/town.dat")).isDir());
    QCOMPARE(files_below(game->path()), QStringList());
}

void ExtractionTest::links_leading_out_are_not_written_through_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<bool>("succeeds");

    QTest::newRow("target is a link to a file outside") << Link::TargetToOutsideFile << false;
    QTest::newRow("target is a link to /dev/full") << Link::TargetToDevFull << false;
    QTest::newRow("folder is a link to a folder outside") << Link::FolderToOutside << false;
    QTest::newRow("folder is a link to nothing") << Link::DanglingFolder << false;
    // The name is cleared and made afresh: the link goes, the file behind it stays.
    QTest::newRow("partial file's name is a link outside") << Link::PartialToOutside << true;
    QTest::newRow("folder is a link to a folder inside") << Link::FolderToInside << true;
}

void ExtractionTest::links_leading_out_are_not_written_through()
{
    QFETCH(Link, link);
    QFETCH(bool, succeeds);

    // Given a folder outside the game folder with a file in it, and a link inside the game
    // folder that leads there...
    const QString outside = game->root() + "/outside";
    const QByteArray victim = "a file of the player's that is not part of the game";
    QVERIFY(QDir().mkpath(outside));
    QFile victim_file(outside + "/town.dat");
    QVERIFY(victim_file.open(QIODevice::WriteOnly) && victim_file.write(victim) == victim.size());
    victim_file.close();
    QVERIFY(QFile::copy(outside + "/town.dat", outside + "/town.dat.wt-partial"));

    const QByteArray content = "the new town map";
    const QByteArray archive = bz2_fixtures::compress(content);
    QVERIFY(QDir().mkpath(game->path()));
    game->write("town.dat.bz2", archive);
    QString target = "town.dat";
    switch (link) {
    case Link::TargetToOutsideFile:
        QVERIFY(QFile::link(outside + "/town.dat", game->file("town.dat")));
        break;
    case Link::TargetToDevFull:
        QVERIFY(QFile::link("/dev/full", game->file("town.dat")));
        break;
    case Link::FolderToOutside:
        QVERIFY(QFile::link(outside, game->file("maps")));
        target = "maps/town.dat";
        break;
    case Link::DanglingFolder:
        QVERIFY(QFile::link(outside + "/not-yet", game->file("maps")));
        target = "maps/town.dat";
        break;
    case Link::PartialToOutside:
        QVERIFY(QFile::link(outside + "/town.dat", game->file("town.dat.wt-partial")));
        break;
    case Link::FolderToInside:
        QVERIFY(QDir().mkpath(game->file("real-maps")));
        QVERIFY(QFile::link(game->file("real-maps"), game->file("maps")));
        target = "maps/town.dat";
        break;
    }
    // ...extracting into a name below that link...
    const Outcome outcome = extract(*game, "town.dat.bz2", target);

    // ...writes nothing outside: the file there is untouched and nothing new appeared.
    QFile victim_after(outside + "/town.dat");
    QVERIFY(victim_after.open(QIODevice::ReadOnly));
    QCOMPARE(victim_after.readAll(), victim);
    QCOMPARE(files_below(outside), (QStringList{"town.dat", "town.dat.wt-partial"}));
    QCOMPARE(outcome.failed, !succeeds);
    if (succeeds) {
        QCOMPARE(game->read(target), content);
        QVERIFY(!QFileInfo(game->file(target)).isSymLink());
    } else {
        QCOMPARE(outcome.code, 902);
        QCOMPARE(outcome.message, QString("Couldn't open file for write: town.dat"));
        QVERIFY(!game->exists("town.dat.bz2"));
    }
}

void ExtractionTest::full_disk_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("free_bytes");

    // Smaller than one buffer of the target stream: every fwrite() succeeds and the bytes are
    // lost only when the stream is flushed at its close, after the digest matched.
    QTest::newRow("only the final flush fails") << QByteArray(100, 'm') << qint64(50);
    QTest::newRow("a write in the middle fails")
        << bz2_fixtures::noise(256 * 1024, 3) << qint64(64 * 1024);
    // A tiny archive of 64 MiB of zeros, listed without a size: the first failing write ends it.
    QTest::newRow("bomb without a size") << QByteArray(64 * 1024 * 1024, '\0') << qint64(1 << 20);
}

void ExtractionTest::full_disk()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, free_bytes);

    // Given a working copy of the file and a disk that takes only `free_bytes` more per file...
    const QByteArray archive = bz2_fixtures::compress(content);
    game->write(ARCHIVE, archive);
    game->write(TARGET, OLD_TARGET);
    const int descriptors = open_descriptors();

    Outcome outcome;
    {
        FileSizeLimit disk(static_cast<rlim_t>(free_bytes));
        QVERIFY(disk.applied);
        outcome = extract(*game, ARCHIVE, TARGET, QString(bz2_fixtures::md5_hex(content)));
    }

    // ...the short write is reported against the archive as the full disk it is, the working
    // file is as it was, and nothing of the attempt is left on the disk: the archive goes too,
    // as the space is what the player needs and the next attempt fetches it anew anyway.
    QCOMPARE(outcome.code, 904);
    QCOMPARE(outcome.message, QString("Couldn't extract archive: town.dat.bz2"));
    QCOMPARE(outcome.cause, FailureCause::DiskFull);
    QCOMPARE(open_descriptors(), descriptors);
    QCOMPARE(game->read(TARGET), OLD_TARGET);
    QCOMPARE(files_below(game->path()), QStringList{TARGET});
}

void ExtractionTest::listed_size_stops_a_bomb_at_once()
{
    // Given an archive of 64 MiB of zeros listed as a 21-byte file (the decoder's own stop is
    // shown in tests/core/tst_bz2_decoder)...
    const QByteArray bomb = bz2_fixtures::compress(QByteArray(64 * 1024 * 1024, '\0'));
    game->write(ARCHIVE, bomb);

    // ...the extraction fails with the working file untouched, on a disk with room for it.
    game->write(TARGET, OLD_TARGET);
    const Outcome outcome = extract(*game, ARCHIVE, TARGET, QString(), 21);
    QCOMPARE(outcome.code, 904);
    QCOMPARE(game->read(TARGET), OLD_TARGET);
    QCOMPARE(files_below(game->path()), QStringList{TARGET});
}

void ExtractionTest::folder_in_the_partial_files_place_is_cleared()
{
    // Given a folder, with something in it, where the partial file goes (the launcher's own
    // name: no game file is ever called so),
    QVERIFY(QDir().mkpath(game->file(PARTIAL + "/left")));
    game->write(PARTIAL + "/left/behind.dat", "left behind");
    game->write(ARCHIVE, bz2_fixtures::compress("the new town map"));

    // the extraction takes its place instead of failing at every Play.
    const Outcome outcome = extract(*game, ARCHIVE, TARGET);
    QVERIFY2(!outcome.failed, qPrintable(outcome.message));
    QCOMPARE(game->read(TARGET), QByteArray("the new town map"));
    QCOMPARE(files_below(game->path()), QStringList{TARGET});
    QVERIFY(!game->exists(PARTIAL));
}

QTEST_GUILESS_MAIN(ExtractionTest)
#include "tst_extraction.moc"
