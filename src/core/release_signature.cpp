/*
 * Converts keys and signatures between raw bytes and a line of base64, and checks Ed25519
 * signatures with libsodium. The form check, the diagnosis and the verification all rest on
 * decode_line, whose empty result is their one sign of a bad line. Nothing is kept between calls.
 */
#include "core/release_signature.h"

#include <QCryptographicHash>

#include <sodium.h>

namespace release_signature {

static_assert(PUBLIC_KEY_BYTES == crypto_sign_PUBLICKEYBYTES, "Ed25519 public key size");
static_assert(SECRET_KEY_BYTES == crypto_sign_SECRETKEYBYTES, "Ed25519 secret key size");
static_assert(SIGNATURE_BYTES == crypto_sign_BYTES, "Ed25519 signature size");

QByteArray decode_line(const QByteArray &text, int expected_bytes)
{
    QByteArray line = text;
    // Only one LF goes, so a CR before it stays and fails the length test: 32 bytes need (32 + 2)
    // / 3 * 4 = 44 characters.
    if (line.endsWith('\n'))
        line.chop(1);
    // Base64 of a fixed-size value has exactly one length; checking it first rules out
    // whitespace, missing padding and anything appended, which the decoder would let through.
    if (line.size() != (expected_bytes + 2) / 3 * 4)
        return QByteArray();
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(line, QByteArray::AbortOnBase64DecodingErrors);
    // Length alone is not enough: 44 characters decode to 31, 32 or 33 bytes, depending on the
    // padding.
    if (!decoded || decoded.decoded.size() != expected_bytes)
        return QByteArray();
    return decoded.decoded;
}

QByteArray encode_line(const QByteArray &bytes)
{
    return bytes.toBase64() + '\n';
}

bool is_public_key(const QByteArray &public_key_line)
{
    return !decode_line(public_key_line, PUBLIC_KEY_BYTES).isEmpty();
}

QString line_problem(const QByteArray &line, int expected_bytes)
{
    if (!decode_line(line, expected_bytes).isEmpty())
        return QString();
    // Tested before the blanks below, which would match a CR too.
    if (line.endsWith("\r\n"))
        return QStringLiteral("ends its line with CR LF (uploaded as text?); only LF is taken");
    if (line.trimmed().contains('\n') || line.count('\n') > 1)
        return QStringLiteral("holds more than one line");
    if (line.trimmed() != line && line.trimmed() + '\n' != line)
        return QStringLiteral("has blanks around the base64 text");
    // An empty line also ends here.
    return QStringLiteral("is not %1 bytes in standard base64").arg(expected_bytes);
}

QString fingerprint(const QByteArray &public_key_line)
{
    // Hashes the text undecoded, so a malformed key gets a name too.
    return QString::fromLatin1(
        QCryptographicHash::hash(public_key_line.trimmed(), QCryptographicHash::Sha256)
            .toHex()
            .left(16));
}

bool verify(const QByteArray &message, const QByteArray &signature_line,
            const QByteArray &public_key_line)
{
    const QByteArray key = decode_line(public_key_line, PUBLIC_KEY_BYTES);
    const QByteArray signature = decode_line(signature_line, SIGNATURE_BYTES);
    if (key.isEmpty() || signature.isEmpty() || sodium_init() < 0)
        return false;
    // libsodium is told neither the key's nor the signature's length; decode_line's exact sizes
    // keep its reads in bounds.
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char *>(signature.constData()),
               reinterpret_cast<const unsigned char *>(message.constData()),
               static_cast<unsigned long long>(message.size()),
               reinterpret_cast<const unsigned char *>(key.constData())) == 0;
}

} // namespace release_signature
