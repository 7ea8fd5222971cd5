// The content-defined cut shared by publisher and launcher: chunk bounds, chunks that survive an
// edit, and the manifest's chunk list read back or refused as a whole.

#include "bz2_fixtures.h"
#include "core/content_chunks.h"
#include "core/manifest.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QSet>
#include <QtTest>

#include <random>

using namespace content_chunks;

namespace {

// An int, so products such as 64 * MiB are worked out in int before any cast to qint64; that holds
// up to 2047 MiB.
constexpr int MiB = 1024 * 1024;

// The same seed gives the same bytes on every run, as the C++ standard fixes this generator's
// output. A shorter result is the start of a longer one with the same seed. Whole words of eight
// bytes fill the buffer, so sizes are multiples of eight: 1000 bytes take 125 words.
QByteArray random_bytes(int size, unsigned seed)
{
    std::mt19937_64 generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i + 8 <= size; i += 8) {
        const quint64 value = generator();
        // The word is copied in the machine's own byte order, so the bytes, and the cut lengths
        // expected from them, depend on that order.
        memcpy(bytes.data() + i, &value, 8);
    }
    return bytes;
}

// Text that repeats words but never a long stretch: compressible, yet with places to cut.
QByteArray text_bytes(int size, unsigned seed)
{
    static const char *const words[] = {"wobble ",  "tower ", "stone ", "river\n",
                                        "lantern ", "ember ", "moss ",  "gate, "};
    // The generator is used directly because the standard leaves the results of its distributions
    // to each library, and the text would then differ between them.
    std::mt19937 generator(seed);
    QByteArray text;
    // The longest word has eight bytes, so the loop overshoots by seven at most; the 16 spare
    // bytes cover that, and the truncation below gives the exact size.
    text.reserve(size + 16);
    while (text.size() < size)
        text += words[generator() % 8];
    text.truncate(size);
    return text;
}

QVector<QByteArray> chunks_of(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QVector<QByteArray> chunks;
    const bool whole = cut(buffer, [&](const QByteArray &chunk) {
        chunks.append(chunk);
        return true;
    });
    // A cut that reports failure gives no chunks at all, so no test takes a partial list for a
    // whole one: the bounds and fixed-length tests refuse an empty list, and in the edit test it
    // makes the new bytes either zero or the whole data.
    return whole ? chunks : QVector<QByteArray>();
}

// Equal chunks collapse into one digest, and their positions are lost: a chunk that only moved
// still counts as one the launcher has.
QSet<QByteArray> digests_of(const QVector<QByteArray> &chunks)
{
    QSet<QByteArray> digests;
    for (const QByteArray &chunk : chunks)
        digests.insert(QCryptographicHash::hash(chunk, QCryptographicHash::Sha256));
    return digests;
}

// Bytes of `after`'s chunks that `before` did not have: what a launcher would fetch.
qint64 new_bytes(const QVector<QByteArray> &before, const QVector<QByteArray> &after)
{
    const QSet<QByteArray> had = digests_of(before);
    qint64 bytes = 0;
    // A new chunk that occurs twice is counted twice, so repeats can only raise the figure.
    for (const QByteArray &chunk : after) {
        if (!had.contains(QCryptographicHash::hash(chunk, QCryptographicHash::Sha256)))
            bytes += chunk.size();
    }
    return bytes;
}

using Edit = std::function<QByteArray(const QByteArray &)>;

} // namespace

Q_DECLARE_METATYPE(Edit)

class ContentChunksTest : public QObject {
    Q_OBJECT

private slots:
    void chunks_stay_within_bounds_data();
    void chunks_stay_within_bounds();
    void cut_points_are_fixed_for_good();
    void an_edit_changes_only_the_chunks_around_it_data();
    void an_edit_changes_only_the_chunks_around_it();
    void archive_names_fan_out_by_digest();
    void chunk_archive_decodes_only_to_its_listing_data();
    void chunk_archive_decodes_only_to_its_listing();
    void chunk_list_reads_back();
    void unsound_chunk_list_reads_as_none_data();
    void unsound_chunk_list_reads_as_none();
};

// `near_average` is set only where the data is long and varied enough for the mean chunk length to
// say something about the cut.
void ContentChunksTest::chunks_stay_within_bounds_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("near_average");
    QTest::newRow("random") << random_bytes(40 * MiB, 1) << true;
    QTest::newRow("text") << text_bytes(40 * MiB, 2) << true;
    // No place looks different from any other: only the longest chunk ends it.
    QTest::newRow("zeros") << QByteArray(9 * MiB + 5, '\0') << false;
    QTest::newRow("shorter than the shortest chunk") << random_bytes(1000, 3) << false;
}

void ContentChunksTest::chunks_stay_within_bounds()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, near_average);
    const QVector<QByteArray> chunks = chunks_of(data);
    QVERIFY(!chunks.isEmpty());
    QByteArray joined;
    for (int i = 0; i < chunks.size(); ++i) {
        QVERIFY2(chunks[i].size() <= MAX_CHUNK_BYTES, qPrintable(QString::number(i)));
        // The last chunk is exempt, since it ends where the data ends: 1000 bytes make a single
        // chunk of 1000.
        if (i + 1 < chunks.size())
            QVERIFY2(chunks[i].size() >= MIN_CHUNK_BYTES, qPrintable(QString::number(i)));
        joined += chunks[i];
    }
    // Joined in order, the chunks must give the input back, so no byte is lost, repeated or moved.
    QVERIFY(joined == data);
    if (near_average) {
        const double average = double(data.size()) / chunks.size();
        QVERIFY2(average > 0.6 * AVERAGE_CHUNK_BYTES && average < 1.6 * AVERAGE_CHUNK_BYTES,
                 qPrintable(QString::number(average)));
    }
}

// Published trees name their chunks by these cuts: a change to the gear table or the masks
// would make every launcher fetch every chunk again, so it must never happen unnoticed.
void ContentChunksTest::cut_points_are_fixed_for_good()
{
    QVector<int> lengths;
    for (const QByteArray &chunk : chunks_of(random_bytes(12 * MiB, 7)))
        lengths << chunk.size();
    // The lengths add up to 12582912, which is 12 MiB; the last, 56280, is what remained. They
    // belong to this size and seed, so changing either changes the list. The outer brackets keep
    // the macro from splitting the list at its commas.
    QCOMPARE(lengths, (QVector<int>{1548080, 1393939, 1661260, 591719, 1677784, 331846, 1227097,
                                    1055988, 1867040, 1171879, 56280}));
}

// Each row limits what may be fetched again after an edit of 64 MiB. The edits draw their bytes
// from seeds of their own: with seed 11 the inserted bytes would repeat the start of `random` and
// could pass as chunks already there.
void ContentChunksTest::an_edit_changes_only_the_chunks_around_it_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<qint64>("most_new_bytes");

    const QByteArray random = random_bytes(64 * MiB, 11);
    const QByteArray text = text_bytes(64 * MiB, 12);
    // Replaces as many bytes as it removes, so everything behind the edit keeps its offset.
    const Edit change_middle = [](const QByteArray &data) {
        QByteArray changed = data;
        const QByteArray middle = random_bytes(MiB, 99);
        changed.replace(data.size() / 2, MiB, middle);
        return changed;
    };
    // Shifts everything behind the insertion by 64 KiB. Blocks cut at fixed offsets would all
    // change from there on, about 57.6 of 64 MiB; the limit of 8 MiB passes only if the cuts fall
    // back into step with the content.
    const Edit insert_near_start = [](const QByteArray &data) {
        QByteArray changed = data;
        changed.insert(data.size() / 10, random_bytes(64 * 1024, 98));
        return changed;
    };
    const Edit truncate = [](const QByteArray &data) { return data.left(data.size() - 3 * MiB); };
    const Edit extend = [](const QByteArray &data) { return data + random_bytes(2 * MiB, 97); };

    QTest::newRow("random, 1 MiB changed in the middle")
        << random << change_middle << qint64(5 * MiB);
    QTest::newRow("text, 1 MiB changed in the middle") << text << change_middle << qint64(5 * MiB);
    QTest::newRow("random, 64 KiB inserted at 10 %")
        << random << insert_near_start << qint64(8 * MiB);
    QTest::newRow("text, 64 KiB inserted at 10 %") << text << insert_near_start << qint64(8 * MiB);
    // Only the new last chunk differs from one before.
    QTest::newRow("truncated") << random << truncate << qint64(MAX_CHUNK_BYTES);
    // The former last chunk ended only because the data did, so it may be cut anew together with
    // the added 2 MiB; the limit leaves room for that.
    QTest::newRow("extended") << random << extend << qint64(2 * MiB + 2 * MAX_CHUNK_BYTES);
}

void ContentChunksTest::an_edit_changes_only_the_chunks_around_it()
{
    QFETCH(QByteArray, before);
    QFETCH(Edit, edit);
    QFETCH(qint64, most_new_bytes);
    // Zero new bytes fails as well: each edit changes the content, so zero would mean that the
    // edit or the cut had not worked.
    const qint64 fetched = new_bytes(chunks_of(before), chunks_of(edit(before)));
    QVERIFY2(fetched > 0 && fetched <= most_new_bytes,
             qPrintable(QStringLiteral("%1 new bytes").arg(fetched)));
}

void ContentChunksTest::archive_names_fan_out_by_digest()
{
    // A full digest of 64 characters, of which the first two name the folder.
    const QString digest = "ab" + QString(62, 'c');
    QCOMPARE(archive_name(digest), "chunks/ab/" + digest + ".bz2");
}

void ContentChunksTest::chunk_archive_decodes_only_to_its_listing_data()
{
    QTest::addColumn<QByteArray>("archive");
    // The outcome travels as an int, which spares the enum a metatype declaration; the test casts
    // its result the same way.
    QTest::addColumn<int>("outcome");
    const QByteArray content = random_bytes(300 * 1024, 21);
    const QByteArray archive = bz2_fixtures::compress(content);
    QByteArray flipped = archive;
    // One flipped bit inside the compressed data. bzip2 carries checksums of its own, so this
    // shows as a decoding failure and not as wrong content.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x01);
    QByteArray other = content;
    other[7] = char(other[7] ^ 0x01);
    const int whole = int(Decoded::Whole), undecodable = int(Decoded::Undecodable),
              wrong = int(Decoded::WrongContent);
    QTest::newRow("its archive") << archive << whole;
    // As every archive is read: the first stream counts, whatever follows it.
    QTest::newRow("a second stream after it") << archive + bz2_fixtures::compress("more") << whole;
    QTest::newRow("a flipped byte") << flipped << undecodable;
    // The last ten bytes include the stream's closing checksum, so the decoder cannot reach a
    // proper end.
    QTest::newRow("cut short") << archive.left(archive.size() - 10) << undecodable;
    QTest::newRow("not bzip2") << bz2_fixtures::not_bzip2() << undecodable;
    // A sound archive of the right length, 307200 bytes: only the digest can tell it from the
    // listed chunk.
    QTest::newRow("one byte of other content") << bz2_fixtures::compress(other) << wrong;
    QTest::newRow("one byte longer") << bz2_fixtures::compress(content + "x") << wrong;
    QTest::newRow("one byte shorter") << bz2_fixtures::compress(content.chopped(1)) << wrong;
}

void ContentChunksTest::chunk_archive_decodes_only_to_its_listing()
{
    QFETCH(QByteArray, archive);
    QFETCH(int, outcome);
    // Must match the size and seed in the data function, since the rows carry only archives and
    // the listing is built from this content.
    const QByteArray content = random_bytes(300 * 1024, 21);
    const ChunkRef chunk{
        QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()),
        content.size()};
    QByteArray decoded;
    QCOMPARE(int(decode(archive, chunk, decoded)), outcome);
    // What `decoded` holds after a refusal is left open here; only a whole chunk is compared.
    if (outcome == int(Decoded::Whole))
        QVERIFY(decoded == content);
}

void ContentChunksTest::chunk_list_reads_back()
{
    Manifest manifest;
    ManifestEntry entry;
    entry.key = "data/pack.dat";
    entry.hash = QString(32, '0');
    entry.path = "data";
    // The sum of the two chunks below, 2097152 + 1048593 = 3145745; a list that does not add up to
    // the file's size would be read as none.
    entry.size = 3 * MiB + 17;
    entry.chunks = {{QString(64, 'a'), 2 * MiB}, {QString(64, 'b'), MiB + 17}};
    manifest.files.append(entry);
    manifest.files.append({"small.txt", QString(32, '1'), ".", true, 5, QString()});

    const Manifest read = Manifest::parse(manifest.to_json());
    QCOMPARE(read.files.size(), 2);
    QCOMPARE(read.files[0].chunks, entry.chunks);
    QVERIFY(read.files[0].chunks_problem.isEmpty());
    QVERIFY(read.files[1].chunks.isEmpty());
    // A file without a chunk list is normal: no chunks and no problem, unlike a list that is there
    // but unsound.
    QVERIFY(read.files[1].chunks_problem.isEmpty());
    // The search text spells out a line break and twelve spaces, so it is tied to the layout
    // `to_json` writes and to `chunks` standing first in an entry.
    QVERIFY(!manifest.to_json().contains("\"small.txt\": {\n            \"chunks\""));
}

// Each row is meant to break one rule and keep the others, so that a refusal can be put down to
// that rule.
void ContentChunksTest::unsound_chunk_list_reads_as_none_data()
{
    QTest::addColumn<QByteArray>("chunks");
    QTest::addColumn<QByteArray>("size");
    const QByteArray a = "\"" + QByteArray(64, 'a') + "\"";
    QTest::newRow("not an array") << QByteArray("{}") << QByteArray("10");
    // A list that is present but empty counts as unsound, while a missing one does not.
    QTest::newRow("empty") << QByteArray("[]") << QByteArray("10");
    QTest::newRow("digest in capitals")
        << "[{\"sha256\": \"" + QByteArray(64, 'A') + "\", \"size\": 10}]" << QByteArray("10");
    QTest::newRow("digest too short")
        << "[{\"sha256\": \"" + QByteArray(63, 'a') + "\", \"size\": 10}]" << QByteArray("10");
    QTest::newRow("item not an object") << "[" + a + "]" << QByteArray("10");
    // The sizes still add up to 10, so only the chunk of no bytes can be the reason.
    QTest::newRow("chunk of no bytes")
        << "[{\"sha256\": " + a + ", \"size\": 0}, {\"sha256\": " + a + ", \"size\": 10}]"
        << QByteArray("10");
    // The file is given the same size as its chunk, so the sum fits and only the chunk's length is
    // out of range.
    QTest::newRow("chunk longer than the chunker cuts")
        << "[{\"sha256\": " + a + ", \"size\": " + QByteArray::number(MAX_CHUNK_BYTES + 1) + "}]"
        << QByteArray::number(MAX_CHUNK_BYTES + 1);
    QTest::newRow("sizes do not add up")
        << "[{\"sha256\": " + a + ", \"size\": 9}]" << QByteArray("10");
    // The file's size is a JSON string, so the chunk's 10 bytes have no number to be checked
    // against.
    QTest::newRow("file without a size")
        << "[{\"sha256\": " + a + ", \"size\": 10}]" << QByteArray("\"ten\"");
}

void ContentChunksTest::unsound_chunk_list_reads_as_none()
{
    QFETCH(QByteArray, chunks);
    QFETCH(QByteArray, size);
    // The JSON is put together by hand so that `size` and `chunks` can hold values of the wrong
    // type.
    const QByteArray text = "{\"files\": {\"pack.dat\": {\"hash\": \"" + QByteArray(32, '0') +
                            "\", \"path\": \".\", \"size\": " + size + ", \"chunks\": " + chunks +
                            "}}}";
    const Manifest manifest = Manifest::parse(text);
    // An unsound list costs the file only its chunks: the entry itself is still read, and
    // `chunks_problem` records that something was refused.
    QCOMPARE(manifest.files.size(), 1);
    QVERIFY(manifest.files[0].chunks.isEmpty());
    QVERIFY(!manifest.files[0].chunks_problem.isEmpty());
    // The publisher's check reports it for the entry.
    QVERIFY(!entry_problem(QDir::tempPath(), manifest.files[0]).isEmpty());
}

QTEST_GUILESS_MAIN(ContentChunksTest)
#include "tst_content_chunks.moc"
