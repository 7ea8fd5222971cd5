// wt-publish --chunks: big files cut into chunks stored once below chunks/, listed in the
// manifest beside the whole archives, checked by --check and pruned once unused.

#include "bz2_fixtures.h"
#include "chunk_content.h"
#include "core/content_chunks.h"
#include "core/manifest.h"
#include "publish_fixture.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace publish_fixture;
using namespace chunk_content;

namespace {

// The manifest is read from disk on each call, so a caller sees what the latest publish left
// there, and the value returned is its own copy that later publishes do not touch.
Manifest manifest_of(const QString &content)
{
    return Manifest::parse(read_file(content + "/manifest.json"));
}

// The pointer leads into manifest.files, so it is valid only while that manifest lives. A key that
// is not listed gives null.
const ManifestEntry *entry_of(const Manifest &manifest, const QString &key)
{
    for (const ManifestEntry &entry : manifest.files) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}

QSet<QString> chunk_set(const QString &content);
QStringList chunk_archives(const QString &content)
{
    QStringList names;
    // Archives sit in subdirectories of chunks/, hence the recursive walk. When chunks/ does not
    // exist the iterator yields nothing and the list is empty, which the pruning test also
    // accepts.
    QDirIterator it(content + "/chunks", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(content).relativeFilePath(it.next());
    // QDirIterator promises no order, so sorting makes the result repeatable. The names are
    // relative to content, beginning with chunks/, to compare directly with
    // content_chunks::archive_name().
    names.sort();
    return names;
}

QSet<QString> chunk_set(const QString &content)
{
    const QStringList names = chunk_archives(content);
    return QSet<QString>(names.begin(), names.end());
}

QJsonObject summary_of(const QString &path)
{
    // A file that is absent or is not JSON gives an empty object, from which toInt() reads 0 and
    // toArray() an empty array.
    return QJsonDocument::fromJson(read_file(path)).object();
}

} // namespace

// Qt Test runs each private slot as a test, except the one ending in _data, which supplies rows to
// its namesake. Each test builds its own temporary tree, so none depends on the order they run in.
class PublishChunksTest : public QObject {
    Q_OBJECT

private slots:
    void big_files_are_listed_as_chunks_beside_their_archive();
    void a_republish_writes_only_new_chunks_and_prunes_unused_ones();
    void check_finds_damaged_chunks_data();
    void check_finds_damaged_chunks();
    void signature_covers_the_chunk_list();
    void without_the_option_nothing_changes();
};

void PublishChunksTest::big_files_are_listed_as_chunks_beside_their_archive()
{
    // Given two big files sharing their first half and one small file,
    QTemporaryDir work;
    const QString game = work.filePath("game"), content = work.filePath("content");
    const QByteArray pack = random_bytes(12 * MiB, 1);
    // copy.dat is 10 MiB: 6 MiB taken from the start of pack.dat, then 4 MiB of its own. Only the
    // common start can give the two files equal chunks.
    const QByteArray copy = pack.left(6 * MiB) + random_bytes(4 * MiB, 2);
    write_tree(game, {{"data/pack.dat", pack}, {"data/copy.dat", copy}, {"readme.txt", "hi\n"}});

    // when they are published with --chunks,
    const ToolRun run = publish(game, content, {"--chunks", "--summary-json", work.filePath("s")});
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));

    // each big file lists chunks that decode, in order, to the file, and keeps its whole archive;
    const Manifest manifest = manifest_of(content);
    const QMap<QString, QByteArray> big{{"data/pack.dat", pack}, {"data/copy.dat", copy}};
    QSet<QString> listed;
    int listings = 0;
    for (auto it = big.constBegin(); it != big.constEnd(); ++it) {
        const ManifestEntry *entry = entry_of(manifest, it.key());
        // More than one chunk is required, since a list holding the whole file as a single chunk
        // would pass the joining test below without any cutting.
        QVERIFY(entry && entry->chunks.size() > 1);
        QByteArray joined;
        for (const ChunkRef &chunk : entry->chunks) {
            const Decoded decoded = decode_archive(
                read_file(content + "/" + content_chunks::archive_name(chunk.sha256)));
            QVERIFY(decoded.ok && decoded.single_stream);
            // The size in the manifest is that of the decoded chunk, not of its compressed
            // archive.
            QCOMPARE(qint64(decoded.data.size()), chunk.size);
            joined += decoded.data;
            // The set keeps a shared chunk once while listings counts every reference. If the
            // files listed 5 and 4 chunks with 2 in common, listings would be 9 and listed would
            // hold 7.
            listed.insert(content_chunks::archive_name(chunk.sha256));
            ++listings;
        }
        QVERIFY2(joined == it.value(), qPrintable(it.key()));
        QVERIFY(decode_archive(read_file(content + "/" + it.key() + ".bz2")).data == it.value());
    }
    QVERIFY(entry_of(manifest, "readme.txt")->chunks.isEmpty());
    // the chunks of the shared half are stored once, and counted once.
    QVERIFY(listed.size() < listings);
    // Equality works both ways: no listed chunk lacks its archive, and no archive lies there
    // unlisted.
    QCOMPARE(chunk_set(content), listed);
    QCOMPARE(summary_of(work.filePath("s")).value("new-chunks").toInt(), listed.size());
    // The comma ends the number, so an expected 1 does not match a printed 12.
    QVERIFY2(run.out.contains(QString("New chunks: %1,").arg(listed.size())), qPrintable(run.out));

    const ToolRun check = run_tool({"--check", content});
    QVERIFY2(check.exit_code == 0, qPrintable(check.out));
}

void PublishChunksTest::a_republish_writes_only_new_chunks_and_prunes_unused_ones()
{
    // Given a published big file,
    QTemporaryDir work;
    const QString game = work.filePath("game"), content = work.filePath("content");
    const QByteArray pack = random_bytes(16 * MiB, 3);
    write_tree(game, {{"pack.dat", pack}});
    QCOMPARE(publish(game, content, {"--chunks"}).exit_code, 0);
    // The manifest here is a temporary that dies at the end of this statement, so the chunk list
    // is copied out instead of keeping the entry pointer.
    const QVector<ChunkRef> before = entry_of(manifest_of(content), "pack.dat")->chunks;

    // when 1 MiB in its middle changes and it is published again with --prune,
    write_file(game + "/pack.dat", with_middle_changed(pack, MiB, 4));
    const ToolRun run =
        publish(game, content, {"--chunks", "--prune", "--summary-json", work.filePath("s")});
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));

    // only the few chunks around the change are new, and uploaded before the manifest;
    const QVector<ChunkRef> after = entry_of(manifest_of(content), "pack.dat")->chunks;
    QSet<QString> old_names, new_names;
    for (const ChunkRef &chunk : before)
        old_names << content_chunks::archive_name(chunk.sha256);
    for (const ChunkRef &chunk : after)
        new_names << content_chunks::archive_name(chunk.sha256);
    const QSet<QString> written = new_names - old_names;
    const QJsonObject summary = summary_of(work.filePath("s"));
    // The upper bound fails if a local change moves the cuts of the chunks far behind it, which
    // would make most of the file new again.
    QVERIFY(!written.isEmpty() && written.size() <= 3);
    QCOMPARE(summary.value("new-chunks").toInt(), written.size());
    QStringList uploaded;
    for (const QJsonValue &upload : summary.value("upload").toArray())
        uploaded << upload.toObject().value("file").toString();
    // With the manifest last, a client never gets one that names chunks still to be uploaded.
    QCOMPARE(uploaded.last(), QString("manifest.json"));
    for (const QString &chunk : written)
        QVERIFY2(uploaded.contains(chunk), qPrintable(chunk));

    // the chunks the file no longer uses are pruned and listed for the server, the rest stay.
    QStringList unused = (old_names - new_names).values();
    unused.sort();
    QStringList deleted;
    for (const QJsonValue &name : summary.value("delete").toArray())
        deleted << name.toString();
    // Only the expected side is sorted, so the summary itself must list deletions in order. The
    // exact match also fails if anything besides unused chunks is deleted.
    QCOMPARE(deleted, unused);
    QCOMPARE(chunk_set(content), new_names);
    QVERIFY(QFileInfo::exists(content + "/pack.dat.bz2"));

    // Published once more unchanged, nothing at all is written.
    const ToolRun again =
        publish(game, content, {"--chunks", "--summary-json", work.filePath("s")});
    QCOMPARE(again.exit_code, 0);
    QCOMPARE(summary_of(work.filePath("s")).value("new-chunks").toInt(), 0);
    // Equal lists show that the same bytes are cut at the same places on every run.
    QCOMPARE(entry_of(manifest_of(content), "pack.dat")->chunks, after);
}

enum class Damage { FlippedByte, Missing, OtherContent };
// QTest columns and QFETCH need Damage as a metatype. The macro specialises a Qt template, so it
// has to stand outside the unnamed namespace and before the first addColumn<Damage>().
Q_DECLARE_METATYPE(Damage)

void PublishChunksTest::check_finds_damaged_chunks_data()
{
    QTest::addColumn<Damage>("damage");
    // This is the text that the output of --check must contain for the row.
    QTest::addColumn<QString>("finding");
    QTest::newRow("a flipped byte in a chunk archive") << Damage::FlippedByte << "does not decode";
    QTest::newRow("a chunk archive missing") << Damage::Missing << "is missing";
    // An archive of the right length and form stored under another chunk's name.
    QTest::newRow("a chunk archive of other content")
        << Damage::OtherContent << "decodes to other bytes";
}

void PublishChunksTest::check_finds_damaged_chunks()
{
    QFETCH(Damage, damage);
    QFETCH(QString, finding);
    QTemporaryDir work;
    const QString game = work.filePath("game"), content = work.filePath("content");
    write_tree(game,
               {{"pack.dat", random_bytes(9 * MiB, 5)}, {"other.dat", random_bytes(9 * MiB, 6)}});
    QCOMPARE(publish(game, content, {"--chunks"}).exit_code, 0);
    const Manifest manifest = manifest_of(content);
    // Entries are expected in key order, other.dat before pack.dat, which puts pack.dat at index
    // 1; the next line stops the test if that changes. The reference needs manifest to stay alive.
    const ManifestEntry &pack = manifest.files[1];
    QCOMPARE(pack.key, QString("pack.dat"));
    const QString archive = content + "/" + content_chunks::archive_name(pack.chunks[1].sha256);

    switch (damage) {
    case Damage::FlippedByte: {
        QByteArray bytes = read_file(archive);
        // The XOR inverts one bit, so the byte is sure to differ (0x41 becomes 0x51) while the
        // archive keeps its length.
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x10);
        write_file(archive, bytes);
        break;
    }
    case Damage::Missing:
        QVERIFY(QFile::remove(archive));
        break;
    case Damage::OtherContent:
        // This archive decodes without error to the listed size, so the finding has to come from
        // comparing the content with its hash.
        write_file(archive, bz2_fixtures::compress(random_bytes(int(pack.chunks[1].size), 99)));
        break;
    }
    const ToolRun check = run_tool({"--check", content});
    QCOMPARE(check.exit_code, 1);
    // other.dat is intact and comes first in the manifest, so output starting with pack.dat shows
    // that the finding is pinned to the right file.
    QVERIFY2(check.out.startsWith("pack.dat: ") && check.out.contains(finding),
             qPrintable(check.out));
}

void PublishChunksTest::signature_covers_the_chunk_list()
{
    // Given a signed release with chunks,
    QTemporaryDir work;
    const QString game = work.filePath("game"), content = work.filePath("content");
    const KeyPair keys = make_key_pair(work.filePath("keys"));
    write_tree(game, {{"pack.dat", random_bytes(9 * MiB, 7)}});
    const ToolRun run =
        publish(game, content, {"--chunks", "--sign-key", keys.secret_key, "--unchecked-clock"});
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));
    // The untouched release has to verify first, otherwise the failure below could not be put down
    // to the swap.
    QVERIFY(run_tool({"--check", "--public-key", keys.public_key, content}).exit_code == 0);
    QVERIFY(!entry_of(manifest_of(content), "pack.dat")->sha256.isEmpty());

    // two chunks swapped in its list no longer verify.
    QByteArray text = read_file(content + "/manifest.json");
    const QVector<ChunkRef> chunks = entry_of(Manifest::parse(text), "pack.dat")->chunks;
    QVERIFY(chunks.size() >= 2);
    // The swap goes through a placeholder: A, B becomes X, B, then X, A, then B, A. Replacing A by
    // B directly would leave two equal hashes that could no longer be told apart. It relies on the
    // manifest holding no other capital X.
    text.replace(chunks[0].sha256.toLatin1(), "X")
        .replace(chunks[1].sha256.toLatin1(), chunks[0].sha256.toLatin1());
    text.replace("X", chunks[1].sha256.toLatin1());
    write_file(content + "/manifest.json", text);
    const ToolRun check = run_tool({"--check", "--public-key", keys.public_key, content});
    QCOMPARE(check.exit_code, 1);
    QVERIFY2(check.out.contains("not a signature of manifest.json"), qPrintable(check.out));
}

void PublishChunksTest::without_the_option_nothing_changes()
{
    QTemporaryDir work;
    const QString game = work.filePath("game"), content = work.filePath("content");
    write_tree(game, {{"pack.dat", random_bytes(9 * MiB, 8)}});
    QCOMPARE(publish(game, content).exit_code, 0);
    QVERIFY(!QFileInfo::exists(content + "/chunks"));
    // The raw text is searched, so even an empty chunk list written to the manifest would fail
    // here.
    QVERIFY(!read_file(content + "/manifest.json").contains("chunks"));

    // A tree once published with chunks loses them to --prune once published without.
    QCOMPARE(publish(game, content, {"--chunks"}).exit_code, 0);
    QVERIFY(!chunk_archives(content).isEmpty());
    QCOMPARE(publish(game, content, {"--prune"}).exit_code, 0);
    // Only files are counted, so an empty chunks/ directory may remain after pruning.
    QVERIFY(chunk_archives(content).isEmpty());
    QVERIFY(QFileInfo::exists(content + "/pack.dat.bz2"));
}

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(PublishChunksTest)
#include "tst_publish_chunks.moc"
