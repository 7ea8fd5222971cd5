#pragma once

#include <QByteArray>

// Detached Ed25519 signatures over the exact bytes of a published manifest. The publisher signs
// with the studio's secret key; the launcher and the publisher's check verify with the public key
// alone, so only verification lives down here, shared by both.
namespace release_signature {

constexpr int PUBLIC_KEY_BYTES = 32;
constexpr int SECRET_KEY_BYTES = 64;
constexpr int SIGNATURE_BYTES = 64;

// Keys and signatures travel as one line of standard base64, a trailing line break allowed.
// Anything else (other characters, whitespace, missing padding, the wrong length) decodes to an
// empty array: a damaged key or signature must never read as a shorter valid one.
QByteArray decode_line(const QByteArray &text, int expected_bytes);
QByteArray encode_line(const QByteArray &bytes);

// Whether `public_key_line` has the form of a public key at all.
bool is_public_key(const QByteArray &public_key_line);

// True only when `signature_line` is the base64 signature of exactly `message` made with the
// secret key of `public_key_line`. A malformed key or signature verifies nothing, so a launcher
// configured with something that is not a key refuses every release instead of trusting all.
bool verify(const QByteArray &message, const QByteArray &signature_line,
            const QByteArray &public_key_line);

} // namespace release_signature
