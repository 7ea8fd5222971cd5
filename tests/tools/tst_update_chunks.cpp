// A release published with --chunks, served by nginx, updating a game folder that holds an older
// copy: the launcher fetches only the chunks it lacks, keeps what a cut run fetched, refuses a
// corrupt chunk without touching the old file, and a launcher that reuses no chunks still gets
// whole archives.

#include "chunk_content.h"
#include "content_server.h"
#include "core/constants.h"
#include "core/content_chunks.h"
#include "core/game_paths.h"
#include "core/manifest.h"
#include "downloads_in_flight.h"
#include "game_dir.h"
#include "publish_fixture.h"
#include "test_tls.h"
#include "updater/updater.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace publish_fixture;
using namespace chunk_content;

namespace {

using Edit = std::function<QByteArray(const QByteArray &)>;

const QString STORE = QLatin1String(game_paths::CHUNK_STORE_NAME);

// A content tree for one test: the game as the studio has it, published with --chunks (and
// signed when asked) and served by nginx.
class ChunkedRelease {
public:
    explicit ChunkedRelease(bool is_signed) : is_signed(is_signed)
    {
        if (is_signed)
            keys = make_key_pair(work.filePath("keys"));
    }

    QString game() const { return work.filePath("game"); }
    QString content() const { return work.filePath("content"); }

    bool publish_files(const QMap<QString, QByteArray> &files)
    {
        QDir(game()).removeRecursively();
        write_tree(game(), files);
        QStringList options{"--chunks"};
        if (is_signed)
            options << "--sign-key" << keys.secret_key << "--unchecked-clock";
        const ToolRun run = publish(game(), content(), options);
        if (run.exit_code != 0)
            qWarning("%s", qPrintable(run.err));
        return run.exit_code == 0;
    }

    bool serve()
    {
        server = std::make_unique<ContentServer>(content(), work.path());
        return server->running();
    }

    std::unique_ptr<Updater> updater(bool reuse_chunks = true) const
    {
        auto made = std::make_unique<Updater>(QUrl(server->base_url()));
        made->set_downloads_in_flight(downloads_in_flight_under_test());
        made->set_chunk_reuse(reuse_chunks);
        if (is_signed)
            made->set_release_public_key(keys.public_line());
        return made;
    }

    QVector<ChunkRef> chunks_of(const QString &key) const
    {
        for (const ManifestEntry &entry :
             Manifest::parse(read_file(content() + "/manifest.json")).files) {
            if (entry.key == key)
                return entry.chunks;
        }
        return {};
    }

    QString chunk_archive(const ChunkRef &chunk) const
    {
        return content() + "/" + content_chunks::archive_name(chunk.sha256);
    }

    // The requests served since `from`, with the base path left out.
    QStringList requests_since(int from) const
    {
        QStringList requests;
        for (const QString &line : server->requests().mid(from))
            requests << QString(line).remove(content_get(""));
        return requests;
    }
    int served() const { return server->requests().size(); }

private:
    QTemporaryDir work;
    const bool is_signed;
    KeyPair keys;
    std::unique_ptr<ContentServer> server;
};

QStringList chunk_requests(const QStringList &requests)
{
    return requests.filter(QRegularExpression("^chunks/"));
}

// What the listed chunks requested hold, in bytes of content.
qint64 content_bytes(const QStringList &requests, const QVector<ChunkRef> &chunks)
{
    qint64 bytes = 0;
    for (const ChunkRef &chunk : chunks) {
        if (requests.contains(content_chunks::archive_name(chunk.sha256)))
            bytes += chunk.size;
    }
    return bytes;
}

bool update(Updater &updater, QSignalSpy *errors = nullptr)
{
    if (!updater.fetch_manifest(MANIFEST_FILE))
        return false;
    const bool updated = updater.update_files();
    return updated && (!errors || errors->isEmpty());
}

} // namespace

Q_DECLARE_METATYPE(Edit)

class UpdateChunksTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { test_tls::trust_test_ca(); }
    void fetches_only_the_chunks_it_lacks_data();
    void fetches_only_the_chunks_it_lacks();
    void a_chunk_two_files_share_is_fetched_once();
    void a_corrupt_chunk_installs_nothing();
    void a_cut_run_keeps_its_chunks_for_the_next_play();
    void without_chunk_reuse_whole_archives_as_ever();
    void a_store_leading_out_of_the_game_folder_is_never_used();
};

void UpdateChunksTest::fetches_only_the_chunks_it_lacks_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<bool>("is_signed");
    QTest::addColumn<qint64>("most_bytes"); // -1: the whole archive instead

    const Edit change_middle = [](const QByteArray &data) {
        return with_middle_changed(data, MiB, 40);
    };
    const Edit insert_near_start = [](const QByteArray &data) {
        QByteArray changed = data;
        return changed.insert(data.size() / 10, random_bytes(64 * 1024, 41));
    };
    const Edit truncate = [](const QByteArray &data) { return data.left(data.size() - 3 * MiB); };
    const Edit extend = [](const QByteArray &data) { return data + random_bytes(2 * MiB, 42); };
    QTest::newRow("1 MiB changed in the middle") << change_middle << false << qint64(5 * MiB);
    QTest::newRow("1 MiB changed in the middle, signed")
        << change_middle << true << qint64(5 * MiB);
    // Content-defined: the chunks after the insertion move with it instead of all changing.
    QTest::newRow("64 KiB inserted near the start")
        << insert_near_start << false << qint64(8 * MiB);
    QTest::newRow("truncated") << truncate << true << qint64(4 * MiB);
    QTest::newRow("extended") << extend << false << qint64(2 * MiB + 8 * MiB);
    QTest::newRow("a new file") << Edit() << false << qint64(-1);
}

void UpdateChunksTest::fetches_only_the_chunks_it_lacks()
{
    QFETCH(Edit, edit);
    QFETCH(bool, is_signed);
    QFETCH(qint64, most_bytes);

    // Given a game folder holding the last release's copy of a big file (none for a new file),
    const QByteArray old_pack = random_bytes(16 * MiB, 43);
    const QByteArray pack = edit ? edit(old_pack) : old_pack;
    ChunkedRelease release(is_signed);
    QVERIFY(release.publish_files({{"data/pack.dat", pack}, {"readme.txt", "v2\n"}}));
    QVERIFY(release.serve());
    TemporaryGameDir game_dir;
    if (edit)
        game_dir.write("data/pack.dat", old_pack);

    // when the launcher updates,
    const auto updater = release.updater();
    QSignalSpy errors(updater.get(), SIGNAL(download_error(int, QString)));
    QVERIFY(update(*updater, &errors));

    // the file is the new one, byte for byte, and nothing of the launcher's is left;
    QVERIFY(game_dir.read("data/pack.dat") == pack);
    QCOMPARE(files_below(game_dir.path()), QStringList({"data/pack.dat", "readme.txt"}));

    // it was brought in as the few chunks around the edit, or, new, as its one archive.
    const QStringList requests = release.requests_since(0);
    const QStringList chunks = chunk_requests(requests);
    if (most_bytes < 0) {
        QVERIFY(chunks.isEmpty());
        QVERIFY(requests.contains("data/pack.dat.bz2"));
        return;
    }
    QVERIFY2(!requests.contains("data/pack.dat.bz2"), qPrintable(requests.join(", ")));
    const qint64 fetched = content_bytes(chunks, release.chunks_of("data/pack.dat"));
    QVERIFY2(!chunks.isEmpty() && fetched <= most_bytes,
             qPrintable(QStringLiteral("%1 chunks, %2 bytes").arg(chunks.size()).arg(fetched)));
}

void UpdateChunksTest::a_chunk_two_files_share_is_fetched_once()
{
    // Given two big files whose middles changed the same way,
    const QByteArray old_a = random_bytes(12 * MiB, 50), old_b = random_bytes(12 * MiB, 51);
    const QByteArray middle = random_bytes(2 * MiB, 52);
    QByteArray a = old_a, b = old_b;
    a.replace(5 * MiB, 2 * MiB, middle);
    b.replace(5 * MiB, 2 * MiB, middle);
    ChunkedRelease release(false);
    QVERIFY(release.publish_files({{"a.dat", a}, {"b.dat", b}}));
    QVERIFY(release.serve());
    TemporaryGameDir game_dir;
    game_dir.write("a.dat", old_a);
    game_dir.write("b.dat", old_b);

    const auto updater = release.updater();
    QSignalSpy errors(updater.get(), SIGNAL(download_error(int, QString)));
    QVERIFY(update(*updater, &errors));
    QVERIFY(game_dir.read("a.dat") == a && game_dir.read("b.dat") == b);

    // every chunk requested at most once, and at least one of those is b's as well.
    const QStringList chunks = chunk_requests(release.requests_since(0));
    QCOMPARE(QSet<QString>(chunks.begin(), chunks.end()).size(), chunks.size());
    QVERIFY(content_bytes(chunks, release.chunks_of("a.dat")) > 0);
    QVERIFY(content_bytes(chunks, release.chunks_of("b.dat")) <
            content_bytes(chunks, release.chunks_of("a.dat")) +
                content_bytes(chunks, release.chunks_of("b.dat")));
    QCOMPARE(files_below(game_dir.path()), QStringList({"a.dat", "b.dat"}));
}

void UpdateChunksTest::a_corrupt_chunk_installs_nothing()
{
    // Given a release one of whose needed chunks the server holds damaged,
    const QByteArray old_pack = random_bytes(12 * MiB, 60);
    const QByteArray pack = with_middle_changed(old_pack, MiB, 61);
    ChunkedRelease release(false);
    QVERIFY(release.publish_files({{"pack.dat", pack}}));
    const QVector<ChunkRef> old_chunks = [&] {
        ChunkedRelease earlier(false);
        return earlier.publish_files({{"pack.dat", old_pack}}) ? earlier.chunks_of("pack.dat")
                                                               : QVector<ChunkRef>();
    }();
    QVERIFY(!old_chunks.isEmpty());
    QString damaged;
    for (const ChunkRef &chunk : release.chunks_of("pack.dat")) {
        if (!old_chunks.contains(chunk)) {
            damaged = release.chunk_archive(chunk);
            break;
        }
    }
    QVERIFY(!damaged.isEmpty());
    QByteArray bytes = read_file(damaged);
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
    write_file(damaged, bytes);
    QVERIFY(release.serve());
    TemporaryGameDir game_dir;
    game_dir.write("pack.dat", old_pack);

    // the update fails with 904 naming the file's archive,
    const auto updater = release.updater();
    QSignalSpy errors(updater.get(), SIGNAL(download_error(int, QString)));
    QVERIFY(updater->fetch_manifest(MANIFEST_FILE));
    QVERIFY(!updater->update_files());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().at(0).toInt(), 904);
    QVERIFY2(errors.first().at(1).toString().contains("pack.dat.bz2"),
             qPrintable(errors.first().at(1).toString()));
    // the old file is whole and no partial file is left; the bad chunk is not kept.
    QVERIFY(game_dir.read("pack.dat") == old_pack);
    const QStringList left = files_below(game_dir.path());
    QVERIFY2(left.filter(".wt-partial").isEmpty(), qPrintable(left.join(", ")));
    QVERIFY(!game_dir.exists(STORE + "/" + QFileInfo(damaged).fileName()));
}

void UpdateChunksTest::a_cut_run_keeps_its_chunks_for_the_next_play()
{
    // Given a release whose file shares little with the old copy, and a server that has lost the
    // archive of the last chunk needed,
    const QByteArray old_pack = random_bytes(12 * MiB, 70);
    const QByteArray pack = old_pack.left(2 * MiB) + random_bytes(10 * MiB, 71);
    ChunkedRelease release(true);
    QVERIFY(release.publish_files({{"pack.dat", pack}}));
    const QVector<ChunkRef> chunks = release.chunks_of("pack.dat");
    QVERIFY(chunks.size() >= 6);
    const QString lost = release.chunk_archive(chunks.last());
    QVERIFY(QFile::rename(lost, lost + ".away"));
    QVERIFY(release.serve());
    TemporaryGameDir game_dir;
    game_dir.write("pack.dat", old_pack);

    // the first Play fails and leaves the old file as it was, the chunks it got kept;
    const auto updater = release.updater();
    QSignalSpy errors(updater.get(), SIGNAL(download_error(int, QString)));
    QVERIFY(updater->fetch_manifest(MANIFEST_FILE));
    QVERIFY(!updater->update_files());
    QCOMPARE(errors.count(), 1);
    QVERIFY(game_dir.read("pack.dat") == old_pack);
    const QStringList first = chunk_requests(release.requests_since(0));
    QVERIFY(first.size() >= 5);

    // once the server has it again, the next Play fetches only what is still missing.
    QVERIFY(QFile::rename(lost + ".away", lost));
    const int before = release.served();
    errors.clear();
    QVERIFY(update(*updater, &errors));
    QVERIFY(game_dir.read("pack.dat") == pack);
    const QStringList second = chunk_requests(release.requests_since(before));
    QVERIFY2(second.contains(content_chunks::archive_name(chunks.last().sha256)),
             qPrintable(second.join(", ")));
    // In the fast mode the chunks in flight beside the lost one were given up with it.
    QVERIFY2(second.size() <= downloads_in_flight_under_test(), qPrintable(second.join(", ")));
    QCOMPARE(files_below(game_dir.path()), QStringList({"pack.dat"}));
}

void UpdateChunksTest::without_chunk_reuse_whole_archives_as_ever()
{
    // A launcher that knows no chunks reads past the list, as it reads past any unknown member.
    const QByteArray old_pack = random_bytes(12 * MiB, 80);
    const QByteArray pack = with_middle_changed(old_pack, MiB, 81);
    ChunkedRelease release(true);
    QVERIFY(release.publish_files({{"pack.dat", pack}}));
    QVERIFY(release.serve());
    TemporaryGameDir game_dir;
    game_dir.write("pack.dat", old_pack);
    game_dir.write(STORE + "/left.bz2", "another launcher's");

    const auto updater = release.updater(false);
    QSignalSpy errors(updater.get(), SIGNAL(download_error(int, QString)));
    QVERIFY(update(*updater, &errors));
    QVERIFY(game_dir.read("pack.dat") == pack);
    QCOMPARE(release.requests_since(0),
             QStringList({"manifest.json", "manifest.json.sig", "pack.dat.bz2"}));
    QVERIFY(game_dir.exists(STORE + "/left.bz2"));
}

void UpdateChunksTest::a_store_leading_out_of_the_game_folder_is_never_used()
{
    // Given a chunk store that is a link to a folder outside the game folder,
    const QByteArray old_pack = random_bytes(12 * MiB, 90);
    const QByteArray pack = with_middle_changed(old_pack, MiB, 91);
    ChunkedRelease release(false);
    QVERIFY(release.publish_files({{"pack.dat", pack}}));
    QVERIFY(release.serve());
    TemporaryGameDir game_dir;
    game_dir.write("pack.dat", old_pack);
    QTemporaryDir outside;
    QVERIFY(QFile::link(outside.path(), game_dir.file(STORE)));

    // the file is brought in as its whole archive, and nothing is written through the link.
    const auto updater = release.updater();
    QSignalSpy errors(updater.get(), SIGNAL(download_error(int, QString)));
    QVERIFY(update(*updater, &errors));
    QVERIFY(game_dir.read("pack.dat") == pack);
    QCOMPARE(release.requests_since(0), QStringList({"manifest.json", "pack.dat.bz2"}));
    QCOMPARE(files_below(outside.path()), QStringList());
}

QTEST_GUILESS_MAIN(UpdateChunksTest)
#include "tst_update_chunks.moc"
