// The manifest model on its own: how a document reads and how the publisher writes it.

#include "core/manifest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

class ManifestModelTest : public QObject {
    Q_OBJECT

private slots:
    void size_member_data();
    void size_member();
    void size_is_written_only_when_known();
};

void ManifestModelTest::size_member_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("size");

    QTest::newRow("whole number") << QByteArray("21") << qint64(21);
    QTest::newRow("zero") << QByteArray("0") << qint64(0);
    QTest::newRow("largest exact double")
        << QByteArray("9007199254740992") << qint64(9007199254740992LL);
    // Listed, but no file's: read as more than any disk holds, so no download of it starts.
    QTest::newRow("beyond exact doubles")
        << QByteArray("9007199254740994") << qint64(9007199254740992LL);
    QTest::newRow("the largest 64-bit number")
        << QByteArray("9223372036854775807") << qint64(9007199254740992LL);
    QTest::newRow("huge") << QByteArray("1e300") << qint64(9007199254740992LL);
    QTest::newRow("negative") << QByteArray("-1") << qint64(-1);
    QTest::newRow("fraction") << QByteArray("20.5") << qint64(-1);
    QTest::newRow("text") << QByteArray(R"("21")") << qint64(-1);
    QTest::newRow("null") << QByteArray("null") << qint64(-1);
    QTest::newRow("absent") << QByteArray() << qint64(-1);
}

void ManifestModelTest::size_member()
{
    QFETCH(QByteArray, value);
    const QByteArray size_member =
        value.isEmpty() ? QByteArray() : QByteArray(R"(,"size":)") + value;
    const Manifest manifest =
        Manifest::parse(R"({"files":{"a.dat":{"hash":"00","path":"")" + size_member + "}}}");
    QCOMPARE(manifest.files.size(), 1);
    QTEST(manifest.files[0].size, "size");
}

void ManifestModelTest::size_is_written_only_when_known()
{
    Manifest manifest;
    manifest.files = {{"a.dat", "00", ".", true, 1234567}, {"b.dat", "11", ".", true, -1}};

    const QByteArray text = manifest.to_json();
    const Manifest read_back = Manifest::parse(text);

    QCOMPARE(read_back.files.size(), 2);
    QCOMPARE(read_back.files[0].size, qint64(1234567));
    QCOMPARE(read_back.files[1].size, qint64(-1));
    const QJsonObject files = QJsonDocument::fromJson(text).object().value("files").toObject();
    QVERIFY(!files.value("b.dat").toObject().contains("size"));
}

QTEST_GUILESS_MAIN(ManifestModelTest)
#include "tst_manifest_model.moc"
