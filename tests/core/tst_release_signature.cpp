// The check of a release signature that the launcher and wt-publish --check share, against
// keys and signatures made with libsodium here.

#include "core/release_signature.h"
#include "test_keys.h"

#include <QtTest>

namespace {

using test_keys::Keys;
using test_keys::make_keys;
using test_keys::sign;

} // namespace

class ReleaseSignatureTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(sodium_init() >= 0); }
    void only_exact_signatures_verify_data();
    void only_exact_signatures_verify();
    void lines_decode_only_in_their_one_form_data();
    void lines_decode_only_in_their_one_form();
};

void ReleaseSignatureTest::only_exact_signatures_verify_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<QByteArray>("public_key");
    QTest::addColumn<bool>("verifies");

    // Two separate key pairs, so that a correct signature can also be checked against a key that
    // did not make it.
    const Keys studio = make_keys(), other = make_keys();
    const QByteArray manifest = "{\n    \"game-version\": \"1.4.2\"\n}\n";
    const QByteArray good = sign(studio, manifest);
    QByteArray changed = manifest;
    // The first '2' is the last digit of the version, so 1.4.2 becomes 1.4.3. The text keeps its
    // length and is still good JSON.
    changed[changed.indexOf('2')] = '3';
    // The bit is flipped in the decoded bytes, which are then encoded again. Changing a character
    // of the line could make it undecodable, and the row would no longer reach the check of the
    // signature itself.
    QByteArray flipped_signature =
        release_signature::decode_line(good, release_signature::SIGNATURE_BYTES);
    flipped_signature[10] = static_cast<char>(flipped_signature[10] ^ 0x01);

    QTest::newRow("the studio's signature") << manifest << good << studio.public_line << true;
    QTest::newRow("without the line break")
        << manifest << good.trimmed() << studio.public_line << true;
    QTest::newRow("another key") << manifest << good << other.public_line << false;
    QTest::newRow("one byte of the manifest changed")
        << changed << good << studio.public_line << false;
    QTest::newRow("one bit of the signature flipped")
        << manifest << release_signature::encode_line(flipped_signature) << studio.public_line
        << false;
    QTest::newRow("signature of another manifest")
        << manifest << sign(studio, changed) << studio.public_line << false;
    QTest::newRow("manifest with a byte appended")
        << manifest + " " << good << studio.public_line << false;
    // 40 characters are ten whole base64 groups, 30 bytes, so the encoding is intact and the
    // length alone is wrong.
    QTest::newRow("signature truncated")
        << manifest << good.left(40) << studio.public_line << false;
    QTest::newRow("no signature") << manifest << QByteArray() << studio.public_line << false;
    QTest::newRow("no key") << manifest << good << QByteArray() << false;
    // A well-formed line, but with the length of a signature where a key is expected.
    QTest::newRow("the signature given as the key") << manifest << good << good << false;
}

void ReleaseSignatureTest::only_exact_signatures_verify()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, signature);
    QFETCH(QByteArray, public_key);
    QFETCH(bool, verifies);
    QCOMPARE(release_signature::verify(message, signature, public_key), verifies);
}

void ReleaseSignatureTest::lines_decode_only_in_their_one_form_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("decodes");

    // Trimmed so that each row can put its own ending, or none, after the same key.
    const QByteArray key = make_keys().public_line.trimmed(); // 43 characters and "="
    QTest::newRow("as keygen writes it") << key + "\n" << true;
    QTest::newRow("without the line break") << key << true;
    QTest::newRow("Windows line break") << key + "\r\n" << false;
    QTest::newRow("leading blank") << " " + key << false;
    QTest::newRow("padding missing") << key.chopped(1) << false;
    // Leaves 42 characters and the padding, 43 in all, which is no multiple of four.
    QTest::newRow("a character short") << key.mid(1) << false;
    // Has the 44 characters of a real key line, so only the alphabet can give it away: '-' does
    // not occur in standard base64.
    QTest::newRow("URL-safe alphabet") << QByteArray(43, '-') + "=" << false;
    // 33 bytes also encode to 44 characters, with no padding. The text is as long as a key's, so
    // the decoded size has to be checked.
    QTest::newRow("33 bytes") << QByteArray(33, 'k').toBase64() << false;
    QTest::newRow("two lines") << key + "\n" + key + "\n" << false;
}

void ReleaseSignatureTest::lines_decode_only_in_their_one_form()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, decodes);
    const QByteArray decoded =
        release_signature::decode_line(line, release_signature::PUBLIC_KEY_BYTES);
    // A refused line must give an empty array, not a partial one, and is_public_key must agree
    // with decode_line on each row.
    QCOMPARE(decoded.size(), decodes ? release_signature::PUBLIC_KEY_BYTES : 0);
    QCOMPARE(release_signature::is_public_key(line), decodes);
}

QTEST_GUILESS_MAIN(ReleaseSignatureTest)
#include "tst_release_signature.moc"
