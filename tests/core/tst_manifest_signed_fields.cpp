// The fields a signed release adds to the manifest: written only when set, so an unsigned
// release is the same text as ever, and read back exactly.

#include "core/constants.h"
#include "core/manifest.h"
#include "core/version.h"

#include <QtTest>

// Covers the manifest's "published", "release" and "sha256" members from both sides. One small
// manifest is the base: written as it is, it must match a fixed text, and with the three fields
// set it must survive writing, parsing and writing again. Two tables then pin down which times and
// release numbers are accepted when read. A refused release number reads as 0, and a refused time
// as an invalid QDateTime.
class ManifestSignedFieldsTest : public QObject {
    Q_OBJECT

private slots:
    void unsigned_release_has_no_new_fields();
    void signed_fields_read_back();
    void published_is_utc_with_its_z_only_data();
    void published_is_utc_with_its_z_only();
    void release_is_a_whole_number_from_one_data();
    void release_is_a_whole_number_from_one();
};

namespace {

Manifest one_file_manifest()
{
    // Leaves published, release, sha256 and size at their defaults, which to_json must take as
    // "not set".
    Manifest manifest;
    manifest.game_version = "1.4.2";
    manifest.launcher_version = LAUNCHER_VERSION;
    ManifestEntry entry;
    entry.key = "wobbleton.exe";
    entry.hash = "0cc175b9c0f1b6a831c399e269772661";
    entry.path = ".";
    manifest.files.append(entry);
    return manifest;
}

} // namespace

void ManifestSignedFieldsTest::unsigned_release_has_no_new_fields()
{
    // Compares every byte, so member order, the four-space indent and the final newline are fixed
    // too. The version comes from the WT_LAUNCHER_VERSION macro, joined in as a string literal, so
    // a new launcher version needs no change here.
    QCOMPARE(one_file_manifest().to_json(),
             QByteArray("{\n"
                        "    \"files\": {\n"
                        "        \"wobbleton.exe\": {\n"
                        "            \"hash\": "
                        "\"0cc175b9c0f1b6a831c399e269772661\",\n"
                        "            \"path\": \".\"\n"
                        "        }\n"
                        "    },\n"
                        "    \"game-version\": \"1.4.2\",\n"
                        "    \"launcher-version\": \"" WT_LAUNCHER_VERSION "\"\n"
                        "}\n"));
}

void ManifestSignedFieldsTest::signed_fields_read_back()
{
    Manifest manifest = one_file_manifest();
    // The milliseconds are not zero, so a writer that dropped them would fail.
    manifest.published = QDateTime(QDate(2026, 12, 16), QTime(2, 15, 3, 174), Qt::UTC);
    manifest.release = 9007199254740992; // 2^53, the largest a JSON number holds exactly
    // 64 characters, the length of a SHA-256 digest in hex.
    manifest.files[0].sha256 = QString(64, 'a');
    const QByteArray text = manifest.to_json();
    QVERIFY(text.contains("\"published\": \"2026-12-16T02:15:03.174Z\""));
    // The digits must be written out in full; a form with an exponent would not match.
    QVERIFY2(text.contains("\"release\": 9007199254740992"), text.constData());

    const Manifest read = Manifest::parse(text);
    QCOMPARE(read.published, manifest.published);
    QCOMPARE(read.release, manifest.release);
    QCOMPARE(read.files.size(), 1);
    QCOMPARE(read.files[0].sha256, QString(64, 'a'));
    // Writing what was read must give the same bytes, so nothing is lost or reformatted on the
    // way.
    QCOMPARE(read.to_json(), text);
}

void ManifestSignedFieldsTest::published_is_utc_with_its_z_only_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("milliseconds") << "2026-12-16T02:15:03.174Z" << true;
    QTest::newRow("whole seconds") << "2026-12-16T02:15:03Z" << true;
    // The same moment as the row above, but the text must end in "Z"; an equal offset is not
    // enough.
    QTest::newRow("offset instead of Z") << "2026-12-16T02:15:03+00:00" << false;
    QTest::newRow("local time") << "2026-12-16T02:15:03" << false;
    // The form is right but February has no 30th, so matching the pattern alone would not do.
    QTest::newRow("no such day") << "2026-02-30T02:15:03Z" << false;
    QTest::newRow("not a time") << "yesterday" << false;
}

void ManifestSignedFieldsTest::published_is_utc_with_its_z_only()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(Manifest::parse_time(text).isValid(), valid);
}

void ManifestSignedFieldsTest::release_is_a_whole_number_from_one_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("release");
    QTest::newRow("one") << QByteArray("1") << qint64(1);
    QTest::newRow("a large count") << QByteArray("123456789") << qint64(123456789);
    // Counting starts at 1, which leaves 0 free to mean that no usable release number was given.
    QTest::newRow("zero") << QByteArray("0") << qint64(0);
    QTest::newRow("negative") << QByteArray("-3") << qint64(0);
    QTest::newRow("a fraction") << QByteArray("2.5") << qint64(0);
    // Not capped as a file's size is: a release number past 2^53 is dropped and reads as 0.
    QTest::newRow("past 2^53") << QByteArray("9007199254740994") << qint64(0);
    QTest::newRow("a string") << QByteArray("\"7\"") << qint64(0);
}

void ManifestSignedFieldsTest::release_is_a_whole_number_from_one()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, release);
    // The value goes in as raw JSON, so the string row has to bring its own quotes.
    QCOMPARE(Manifest::parse("{\"release\": " + value + "}").release, release);
}

QTEST_GUILESS_MAIN(ManifestSignedFieldsTest)
#include "tst_manifest_signed_fields.moc"
