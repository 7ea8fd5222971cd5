// The manifest model on its own: how a document reads and how the publisher writes it.

#include "core/manifest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// Reads manifests with Manifest::parse and checks what comes out, then writes one with to_json and
// reads it back. For whole documents the result is flattened to a single line of text by
// described(), so a row can state versions, entries, their order and refusal at once. The size
// rows build a one-entry document around a JSON value instead. A size of -1 stands for "not known"
// in both directions.
class ManifestModelTest : public QObject {
    Q_OBJECT

private slots:
    void text_reads_data();
    void text_reads();
    void size_member_data();
    void size_member();
    void size_is_written_only_when_known();
};

namespace {

// The versions and every entry, "key=hash" in the order read ("!" after a key whose value is
// not an object), and whether the text was refused.
QString described(const Manifest &manifest)
{
    QStringList entries;
    // An entry "a" with hash "2" becomes "a=2", one without a hash "a=", and one whose value is no
    // object "a!=".
    for (const ManifestEntry &entry : manifest.files)
        entries << entry.key + (entry.is_object ? "" : "!") + "=" + entry.hash.text();
    // Empty parts stay in the join, so a refused manifest reads " |  |  | refused", which also
    // proves that nothing parsed before the error was kept.
    return QStringList{manifest.game_version, manifest.launcher_version, entries.join(' '),
                       manifest.problem.isEmpty() ? "read" : "refused"}
        .join(" | ");
}

// Opens and closes the given number of arrays: nested(2) is "[[]]".
QByteArray nested(int levels)
{
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}

} // namespace

void ManifestModelTest::text_reads_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("read");

    QTest::newRow("a member named twice counts as its last")
        << QByteArray(R"({"game-version":"1","launcher-version":"9","game-version":"2"})")
        << "2 | 9 |  | read";
    // The result also comes sorted: "b" is listed first but read after "a".
    QTest::newRow("a key listed twice counts as its last entry")
        << QByteArray(R"({"files":{"b":{"hash":"1"},"a":{"hash":"2"},"b":{"hash":"3"}}})")
        << " |  | a=2 b=3 | read";
    QTest::newRow("a field named twice counts as its last")
        << QByteArray(R"({"files":{"a":{"hash":"1","hash":"2"}}})") << " |  | a=2 | read";
    // The second object replaces the first whole; the two are not merged, so "a" is gone.
    QTest::newRow("\"files\" named twice counts as its last")
        << QByteArray(R"({"files":{"a":{}},"files":{"b":{}}})") << " |  | b= | read";
    // UTF-16 puts a character past U+FFFF (two code units from U+D800) before U+FF01.
    QTest::newRow("keys in any order come sorted by UTF-16 code unit")
        << QByteArray("{\"files\":{\"\xef\xbc\x81\":{},\"b\":{},\"\xf0\x9f\x98\x80\":{},"
                      "\"\\u00e9\":{},\"a\":{}}}")
        << QString::fromUtf8(" |  | a= b= \xc3\xa9= \xf0\x9f\x98\x80= \xef\xbc\x81= | read");
    // A wrong type does not refuse the document. The version and the hash become empty, and "a"
    // and "c" stay listed but marked as not being objects.
    QTest::newRow("values of other types read as empty")
        << QByteArray(R"({"game-version":1,"files":{"a":[{"hash":"1"}],"b":{"hash":5},"c":7}})")
        << " |  | a!= b= c!= | read";
    // Known names count only in their own place: the "files" inside "x" and the "hash" inside the
    // entry's "x" must not leak out.
    QTest::newRow("members nobody knows are skipped, whatever they hold")
        << QByteArray(R"({"x":{"files":{"y":{}}},"files":{"a":{"x":{"hash":"1"}}}})")
        << " |  | a= | read";
    QTest::newRow("a byte-order mark before the text")
        << QByteArray("\xef\xbb\xbf{\"game-version\":\"1\"}") << "1 |  |  | read";
    QTest::newRow("an object with nothing in it") << QByteArray("{}") << " |  |  | read";
    // The outer object is a level too, so 1023 arrays make 1024 levels, the most accepted; the
    // next row makes 1025.
    QTest::newRow("nested as deep as a manifest may be")
        << QByteArray(R"({"game-version":"1","x":)") + nested(1023) + "}"
        << "1 |  |  | read";
    QTest::newRow("nested one level deeper")
        << QByteArray(R"({"game-version":"1","x":)") + nested(1024) + "}"
        << " |  |  | refused";
    QTest::newRow("text after the document")
        << QByteArray(R"({"game-version":"1"} {})") << " |  |  | refused";
    QTest::newRow("an array") << QByteArray(R"([{"game-version":"1"}])") << " |  |  | refused";
    QTest::newRow("a string") << QByteArray(R"("1")") << " |  |  | refused";
    QTest::newRow("nothing") << QByteArray() << " |  |  | refused";
    // The final brace is missing. The version and the entry "a" are complete by then, yet neither
    // may survive.
    QTest::newRow("cut short after an entry")
        << QByteArray(R"({"game-version":"1","files":{"a":{}})") << " |  |  | refused";
    QTest::newRow("bytes that are not UTF-8")
        << QByteArray("{\"game-version\":\"\xff\"}") << " |  |  | refused";
    // JSON has every control character in a string escaped, and every character whole, as the
    // publisher writes them.
    QTest::newRow("a tab unescaped in a string")
        << QByteArray("{\"game-version\":\"1\t2\"}") << " |  |  | refused";
    // In a raw string the backslash reaches the parser, so this is a JSON escape for a high
    // surrogate with no low one after it.
    QTest::newRow("half a surrogate pair")
        << QByteArray(R"({"game-version":"1\ud800"})") << " |  |  | refused";
}

void ManifestModelTest::text_reads()
{
    QFETCH(QByteArray, text);
    QTEST(described(Manifest::parse(text)), "read");
}

void ManifestModelTest::size_member_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("size");

    QTest::newRow("whole number") << QByteArray("21") << qint64(21);
    QTest::newRow("zero") << QByteArray("0") << qint64(0);
    // This is 2^53; above it a double can no longer hold every whole number.
    QTest::newRow("largest exact double")
        << QByteArray("9007199254740992") << qint64(9007199254740992LL);
    // Listed, but no file's: read as more than any disk holds, so no download of it starts.
    QTest::newRow("beyond exact doubles")
        << QByteArray("9007199254740994") << qint64(9007199254740992LL);
    QTest::newRow("the largest 64-bit number")
        << QByteArray("9223372036854775807") << qint64(9007199254740992LL);
    // Far outside qint64, so the cap has to be applied before any conversion to an integer.
    QTest::newRow("huge") << QByteArray("1e300") << qint64(9007199254740992LL);
    // From here the values are not usable sizes, and each reads as -1, the same as no member at
    // all.
    QTest::newRow("negative") << QByteArray("-1") << qint64(-1);
    QTest::newRow("fraction") << QByteArray("20.5") << qint64(-1);
    QTest::newRow("text") << QByteArray(R"("21")") << qint64(-1);
    QTest::newRow("null") << QByteArray("null") << qint64(-1);
    QTest::newRow("absent") << QByteArray() << qint64(-1);
}

void ManifestModelTest::size_member()
{
    QFETCH(QByteArray, value);
    // An empty value leaves the member out altogether, for the "absent" row. Otherwise the comma
    // belongs to the piece: "21" gives ,"size":21 after the path.
    const QByteArray size_member =
        value.isEmpty() ? QByteArray() : QByteArray(R"(,"size":)") + value;
    const Manifest manifest =
        Manifest::parse(R"({"files":{"a.dat":{"hash":"00","path":"")" + size_member + "}}}");
    // Stops the test here if no entry was read, before files[0] is touched.
    QCOMPARE(manifest.files.size(), 1);
    QTEST(manifest.files[0].size, "size");
}

void ManifestModelTest::size_is_written_only_when_known()
{
    Manifest manifest;
    // The values go by position: key, hash, path, is_object, size. Reordering the members of
    // ManifestEntry would change what this says.
    manifest.files = {{"a.dat", "00", ".", true, 1234567}, {"b.dat", "11", ".", true, -1}};

    const QByteArray text = manifest.to_json();
    const Manifest read_back = Manifest::parse(text);

    QCOMPARE(read_back.files.size(), 2);
    QCOMPARE(read_back.files[0].size, qint64(1234567));
    QCOMPARE(read_back.files[1].size, qint64(-1));
    // Reading back cannot tell a missing size from a written -1, since both give -1, so the raw
    // JSON is examined.
    const QJsonObject files = QJsonDocument::fromJson(text).object().value("files").toObject();
    QVERIFY(!files.value("b.dat").toObject().contains("size"));
}

QTEST_GUILESS_MAIN(ManifestModelTest)
#include "tst_manifest_model.moc"
