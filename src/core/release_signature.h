#pragma once

#include <QByteArray>
#include <QString>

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

// Why `line` is not one base64 line of `expected_bytes` bytes, in a few words ("ends its line
// with CR LF"), or empty when decode_line takes it.
QString line_problem(const QByteArray &line, int expected_bytes);

// A short name of a public key for people to compare, and the name the launcher keeps its
// history of the key's releases under: the first 16 hexadecimal digits of the SHA-256 of its
// base64 text, white space around it left out, so a key read from release.pub (with its line
// break) and the same key built into the launcher (without) have one name. The build checks the
// pinned key against it (CMake's string(SHA256) gives the same), so a key mistyped into the
// configuration, still well formed, is caught.
QString fingerprint(const QByteArray &public_key_line);

// True only when `signature_line` is the base64 signature of exactly `message` made with the
// secret key of `public_key_line`. A malformed key or signature verifies nothing, so a launcher
// configured with something that is not a key refuses every release instead of trusting all.
bool verify(const QByteArray &message, const QByteArray &signature_line,
            const QByteArray &public_key_line);

} // namespace release_signature
