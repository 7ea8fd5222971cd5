// The rule by which a launcher takes a signed release, through every combination of what it
// depends on: the signature, whether a key is pinned, where the release stands against the
// history, and whether the history can be written. Signatures are real, made with libsodium.

#include "core/manifest.h"
#include "core/release_acceptance.h"
#include "core/release_signature.h"
#include "test_keys.h"

#include <QtTest>

using release_acceptance::History;
using release_acceptance::Standing;

namespace {

using test_keys::Keys;
using test_keys::make_keys;
using test_keys::sign;

// OfOtherBytes is a genuine signature by the same key, made over the manifest text plus one blank.
// It is well-formed and can be refused only because the bytes differ. Missing leaves the signature
// line empty.
enum class Signature { Valid, OfOtherBytes, Missing };
// Where release 7 stands against the history. history_for turns these into a newest release of 8,
// 7, 6, or none.
enum class Against { Older, Equal, Newer, NoHistory };

// Release 7 of one file, as the publisher signs it.
Manifest release_seven()
{
    Manifest manifest;
    manifest.game_version = "1.4.2";
    manifest.launcher_version = "2.0.0";
    manifest.published = QDateTime(QDate(2026, 12, 16), QTime(2, 15), Qt::UTC);
    manifest.release = 7;
    ManifestEntry entry;
    // The second test looks this key up in malformed_sha256_keys, so a new name here must be
    // changed there too.
    entry.key = "wobbleton.exe";
    entry.hash = QString(32, 'a');
    entry.path = ".";
    // 64 letters is the length of a SHA-256 in hex, and b is a hex digit, so the value has the
    // right form although no file is hashed here.
    entry.sha256 = QString(64, 'b');
    manifest.files.append(entry);
    return manifest;
}

History history_for(Against against)
{
    History history;
    switch (against) {
    case Against::Older: // the history holds a newer release: this one is older
        history.newest_release = 8;
        break;
    case Against::Equal:
        history.newest_release = 7;
        break;
    case Against::Newer:
        history.newest_release = 6;
        break;
    // The history stays as default-constructed, which stands for a launcher that has not recorded
    // a release yet.
    case Against::NoHistory:
        break;
    }
    return history;
}

} // namespace

// QTest::addColumn and QFETCH need the three types known to Qt's meta-type system. The macro
// specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Signature)
Q_DECLARE_METATYPE(Against)
Q_DECLARE_METATYPE(Standing)

class ReleaseAcceptanceTest : public QObject {
    Q_OBJECT

private slots:
    // sodium_init returns 0 the first time, 1 when the library is already set up and -1 on
    // failure. A failure here stops the run before a key is made.
    void initTestCase() { QVERIFY(sodium_init() >= 0); }
    void every_combination_data();
    void every_combination();
    void what_a_signed_manifest_must_carry_data();
    void what_a_signed_manifest_must_carry();
    void time_history_is_the_floor_of_the_first_number_data();
    void time_history_is_the_floor_of_the_first_number();
};

void ReleaseAcceptanceTest::every_combination_data()
{
    QTest::addColumn<Signature>("signature");
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<Against>("against");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<bool>("accepted");

    const std::pair<Signature, const char *> signatures[] = {
        {Signature::Valid, "valid"},
        {Signature::OfOtherBytes, "of other bytes"},
        {Signature::Missing, "missing"}};
    const std::pair<Against, const char *> standings[] = {{Against::Older, "older"},
                                                          {Against::Equal, "equal"},
                                                          {Against::Newer, "newer"},
                                                          {Against::NoHistory, "first"}};
    // 3 signatures x 2 key states x 4 standings x 2 history states give 48 rows. The expected
    // results are worked out here from the rule itself, independently of judge.
    for (const auto &signature : signatures) {
        for (const bool pinned : {true, false}) {
            for (const auto &standing : standings) {
                for (const bool writable : {true, false}) {
                    const bool valid = signature.first == Signature::Valid;
                    const bool older = standing.first == Against::Older;
                    const bool equal = standing.first == Against::Equal;
                    // Without a key nothing is checked or kept. With one: a valid signature,
                    // never older than the history, and newer only once it is recorded.
                    const bool recorded = pinned && valid && !older && !equal && writable;
                    // Example: pinned, valid and newer with a read-only history gives recorded
                    // false and equal false, so the release is refused. With an equal release the
                    // same read-only history does no harm, as there is nothing to write. A first
                    // release is neither older nor equal and so follows the path of a newer one.
                    const bool accepted = !pinned || (valid && (equal || recorded));
                    QTest::addRow("signature %s, %s, %s, history %s", signature.second,
                                  pinned ? "key pinned" : "no key", standing.second,
                                  writable ? "writable" : "read-only")
                        << signature.first << pinned << standing.first << writable << recorded
                        << accepted;
                }
            }
        }
    }
}

void ReleaseAcceptanceTest::every_combination()
{
    QFETCH(Signature, signature);
    QFETCH(bool, pinned);
    QFETCH(Against, against);
    QFETCH(bool, writable);
    QFETCH(bool, recorded);
    QFETCH(bool, accepted);

    const Keys studio = make_keys();
    const Manifest manifest = release_seven();
    // The same bytes are signed, parsed and judged. Serialising again for one of these steps could
    // break the signature over a mere difference in formatting.
    const QByteArray text = manifest.to_json();
    QByteArray signature_line;
    if (signature == Signature::Valid)
        signature_line = sign(studio, text);
    else if (signature == Signature::OfOtherBytes)
        signature_line = sign(studio, text + ' ');

    const release_acceptance::Verdict verdict =
        release_acceptance::judge(text, Manifest::parse(text), signature_line,
                                  pinned ? studio.public_line : QByteArray(), history_for(against));
    // The launcher writes the history only for a release that passes everything else.
    const bool writes = verdict.must_be_recorded() && verdict.accepted(true);
    // Without a key, accepted(true) holds, so the expected false can come only from
    // must_be_recorded: a launcher with no key must leave the history alone.
    QCOMPARE(writes && writable, recorded);
    // The argument says whether the record was really made. For an equal release it is false, and
    // the verdict must still be an acceptance.
    QCOMPARE(verdict.accepted(writes && writable), accepted);
}

void ReleaseAcceptanceTest::what_a_signed_manifest_must_carry_data()
{
    // Names the one thing the row leaves out. The empty string of the first row leaves nothing
    // out, and is the one case expected to be accepted.
    QTest::addColumn<QString>("missing");
    QTest::newRow("nothing missing") << QString();
    QTest::newRow("no published time") << "published";
    QTest::newRow("no release number") << "release";
    QTest::newRow("a file without sha256") << "sha256";
    QTest::newRow("history unreadable") << "history";
}

void ReleaseAcceptanceTest::what_a_signed_manifest_must_carry()
{
    QFETCH(QString, missing);
    const Keys studio = make_keys();
    Manifest manifest = release_seven();
    // The manifest is spoiled before it is turned into text and signed. The signature is therefore
    // valid in each row, and a refusal must come from what is missing.
    if (missing == "published")
        manifest.published = QDateTime();
    if (missing == "release")
        manifest.release = 0;
    if (missing == "sha256")
        manifest.files[0].sha256.clear();
    // No newest release is set, so the untouched row is accepted as a first release, and the last
    // row differs from it only in readable.
    History history;
    history.readable = missing != "history";
    const QByteArray text = manifest.to_json();

    const release_acceptance::Verdict verdict = release_acceptance::judge(
        text, Manifest::parse(text), sign(studio, text), studio.public_line, history);
    // Passing true rules out a failed recording as the cause: the defects must lead to refusal
    // even when the history could be written.
    QCOMPARE(verdict.accepted(true), missing.isEmpty());
    // Checked in both directions: the file is named when its sha256 is gone, and is not blamed for
    // the other defects.
    QCOMPARE(verdict.malformed_sha256_keys.contains("wobbleton.exe"), missing == "sha256");
}

void ReleaseAcceptanceTest::time_history_is_the_floor_of_the_first_number_data()
{
    QTest::addColumn<int>("published_minus_floor_seconds");
    QTest::addColumn<Standing>("standing");
    QTest::newRow("published before the time kept") << -1 << Standing::Older;
    QTest::newRow("published at the time kept") << 0 << Standing::Newer;
    QTest::newRow("published after it") << 1 << Standing::Newer;
}

void ReleaseAcceptanceTest::time_history_is_the_floor_of_the_first_number()
{
    QFETCH(int, published_minus_floor_seconds);
    QFETCH(Standing, standing);
    const Keys studio = make_keys();
    const Manifest manifest = release_seven();
    const QByteArray text = manifest.to_json();
    History history; // as a launcher that went by time left it: no number, a time
    // The sign turns the column round: for -1 the floor is the published time plus one second, so
    // the release lies one second before it.
    history.floor_published = manifest.published.addSecs(-published_minus_floor_seconds);

    const release_acceptance::Verdict verdict =
        release_acceptance::judge(text, manifest, sign(studio, text), studio.public_line, history);
    QCOMPARE(verdict.standing, standing);
    // Taken only once its number is recorded: from then on the number decides.
    QCOMPARE(verdict.must_be_recorded(), standing == Standing::Newer);
    // False in all three rows, for two reasons: an older release is refused outright, and a newer
    // one is not taken while its number is unrecorded.
    QCOMPARE(verdict.accepted(false), false);
    QCOMPARE(verdict.accepted(true), standing == Standing::Newer);
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(ReleaseAcceptanceTest)
#include "tst_release_acceptance.moc"
