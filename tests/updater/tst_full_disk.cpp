// Updates on a disk that fills up or cannot be written: small tmpfs disks in a private mount
// namespace, real failing writes, and what is left on the disk afterwards.

#include "bz2_fixtures.h"
#include "core/archive_limits.h"
#include "core/constants.h"
#include "downloads_in_flight.h"
#include "failure_cause_text.h"
#include "private_mounts.h"
#include "release_manifest.h"
#include "test_tls.h"
#include "updater/download_error.h"
#include "updater/updater.h"
#include "updater_fixture.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

const QString KEY = QStringLiteral("maps/town.dat");
const QByteArray OLD_CONTENT = "the town map as the player has it";
constexpr qint64 MiB = 1024 * 1024;

enum class Served {
    Archive, // the archive of the content, whole
    Flood,   // a valid start, then blanks without end and without a length
};

// The "size" the manifest lists for the file.
enum class Listed {
    Nothing,     // no size
    ContentSize, // the content's own
    JustFits,    // a little less than the free space less the reserve
    PastTheDisk, // twice the disk
    Largest,     // 2^63 - 1, as a hostile server lists it
};

} // namespace

Q_DECLARE_METATYPE(Served)
Q_DECLARE_METATYPE(Listed)

class FullDiskTest : public QObject, private UpdaterFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void failed_write_removes_what_it_wrote_data();
    void failed_write_removes_what_it_wrote();
    void read_only_game_folder();

private:
    // A game folder on a tmpfs of `bytes`, holding the old version of KEY.
    bool mount_game_folder(qint64 bytes);
    // The manifest lists KEY with `content`'s digest, and `size` as its size (-1: none).
    void list(const QByteArray &content, qint64 size);

    bool mounted = false;
};

void FullDiskTest::initTestCase()
{
    test_tls::trust_test_ca();
}

void FullDiskTest::init()
{
    if (!private_mounts::available())
        QSKIP(private_mounts::why_not());
    set_up_fixture(WithUpdater::Yes, GameFolder::NotMade);
}

void FullDiskTest::cleanup()
{
    updater.reset();
    if (mounted)
        private_mounts::unmount(game->path());
    mounted = false;
    tear_down_fixture();
}

bool FullDiskTest::mount_game_folder(qint64 bytes)
{
    mounted = private_mounts::mount_tmpfs(game->path(), bytes);
    if (mounted)
        game->write(KEY, OLD_CONTENT);
    return mounted;
}

void FullDiskTest::list(const QByteArray &content, qint64 size)
{
    server->serve(content_path("manifest.json"),
                  manifest_text({listed_file(KEY, content, "maps", size)}));
    updater->fetch_manifest(MANIFEST_FILE);
}

void FullDiskTest::failed_write_removes_what_it_wrote_data()
{
    QTest::addColumn<qint64>("disk_bytes");
    QTest::addColumn<Served>("served");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Listed>("listed");
    QTest::addColumn<bool>("requested");

    // Without a listed size nothing but the free space bounds the file: it must stop while the
    // disk still has its reserve.
    QTest::newRow("archive without end, no size listed")
        << 32 * MiB << Served::Flood << QByteArray("x") << Listed::Nothing << true;
    QTest::newRow("content of a small archive decoding without end, no size listed")
        << 32 * MiB << Served::Archive << QByteArray(256 * MiB, '\0') << Listed::Nothing << true;
    // A listed size that the disk cannot hold is not believed: nothing is even requested.
    QTest::newRow("archive larger than the disk, size listed")
        << 8 * MiB << Served::Archive << bz2_fixtures::noise(int(12 * MiB), 5)
        << Listed::ContentSize << false;
    QTest::newRow("content larger than the disk, size listed")
        << 8 * MiB << Served::Archive << QByteArray(int(12 * MiB), '\0') << Listed::ContentSize
        << false;
    QTest::newRow("a size listed past the disk, then a flood")
        << 32 * MiB << Served::Flood << QByteArray("x") << Listed::PastTheDisk << false;
    QTest::newRow("the largest 64-bit size listed, then a flood")
        << 32 * MiB << Served::Flood << QByteArray("x") << Listed::Largest << false;
    // A size that fits lets the archive run a little past it: the reserve holds all the same.
    QTest::newRow("a size listed that just fits, then a flood")
        << 32 * MiB << Served::Flood << QByteArray("x") << Listed::JustFits << true;
}

void FullDiskTest::failed_write_removes_what_it_wrote()
{
    QFETCH(qint64, disk_bytes);
    QFETCH(Served, served);
    QFETCH(QByteArray, content);
    QFETCH(Listed, listed);
    QFETCH(bool, requested);

    // Given a game folder on a small disk with the old version of a file...
    QVERIFY(mount_game_folder(disk_bytes));
    const qint64 free_before = private_mounts::free_bytes(game->path());
    const qint64 reserve = archive_limits::free_space_reserve(disk_bytes);
    TestServer::Route route;
    route.body = bz2_fixtures::compress(content);
    if (served == Served::Flood) {
        route.behaviour = TestServer::Behaviour::Flood;
        route.announce_length = false;
        route.flood_bytes = 4096 * MiB;
    }
    server->serve(content_path("maps/town.dat.bz2"), route);
    qint64 size = -1;
    switch (listed) {
    case Listed::Nothing:
        break;
    case Listed::ContentSize:
        size = content.size();
        break;
    case Listed::JustFits:
        size = free_before - reserve - MiB / 2;
        break;
    case Listed::PastTheDisk:
        size = 2 * disk_bytes;
        break;
    case Listed::Largest:
        size = std::numeric_limits<qint64>::max();
        break;
    }
    list(content, size);
    QCOMPARE(updater->pending_files().size(), size_t(1));
    server->clear_requests();

    // ...an update whose file does not fit on it...
    QSignalSpy errors(updater.get(), SIGNAL(download_error(int, QString)));
    qint64 least_free = free_before;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this,
            [&] { least_free = std::min(least_free, private_mounts::free_bytes(game->path())); });
    sampler.start(2);
    QVERIFY(!updater->update_files());
    sampler.stop();

    // ...fails once, blaming the full disk rather than the studio's file...
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toInt(), 904);
    QCOMPARE(errors.at(0).at(1).toString(), QString("Couldn't extract archive: town.dat.bz2"));
    QCOMPARE(updater->last_failure_cause(), FailureCause::DiskFull);
    // ...leaves nothing of the attempt on the disk, the old file as it was...
    QCOMPARE(files_below(game->path()), QStringList{KEY});
    QCOMPARE(game->read(KEY), OLD_CONTENT);
    QCOMPARE(private_mounts::free_bytes(game->path()), free_before);
    QCOMPARE(server->request_count(content_path("maps/town.dat.bz2")), requested ? 1 : 0);
    // ...and, whatever size was listed, the download never ate into the reserve on the way.
    if (requested)
        QVERIFY2(
            least_free >= reserve,
            qPrintable(
                QString("%1 bytes free at the least, reserve %2").arg(least_free).arg(reserve)));
}

void FullDiskTest::read_only_game_folder()
{
    // Given a game folder that has become read-only since the check...
    QVERIFY(mount_game_folder(8 * MiB));
    const QByteArray content = "the new town map";
    server->serve(content_path("maps/town.dat.bz2"), bz2_fixtures::compress(content));
    list(content, content.size());
    QVERIFY(private_mounts::remount_read_only(game->path()));
    QSignalSpy errors(updater.get(), SIGNAL(download_error(int, QString)));

    // ...the update fails with the archive it could not create, and says why.
    QVERIFY(!updater->update_files());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toInt(), 902);
    QCOMPARE(errors.at(0).at(1).toString(), QString("Couldn't open file for write: town.dat.bz2"));
    QCOMPARE(updater->last_failure_cause(), FailureCause::ReadOnly);
    QCOMPARE(game->read(KEY), OLD_CONTENT);
}

int main(int argc, char *argv[])
{
    private_mounts::enter(argc, argv);
    QCoreApplication application(argc, argv);
    FullDiskTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_full_disk.moc"
