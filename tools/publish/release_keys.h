#pragma once

#include <QByteArray>
#include <QString>

// The studio's release key pair: made once, kept off the content server, used to sign every
// manifest. Verification is the core's (core/release_signature.h), shared with the launcher.
namespace release_keys {

constexpr const char *SECRET_KEY_FILE = "release.key";
constexpr const char *PUBLIC_KEY_FILE = "release.pub";

// Writes a new Ed25519 key pair into `dir` (created if missing): the secret key readable and
// writable by its owner only from the moment it exists, the public key as one base64 line.
// Never replaces an existing key. Returns the process exit code; messages go to stderr and
// never contain the secret key.
int keygen(const QString &dir);

// Prints the fingerprint of a public key file (release.pub) on stdout, the value that
// WT_RELEASE_KEY_FINGERPRINT must have. Returns the process exit code.
int print_fingerprint(const QString &public_key_path);

// A secret key as keygen wrote it, kept in memory that is wiped when it goes.
class SecretKey {
public:
    SecretKey() = default;
    ~SecretKey();
    SecretKey(const SecretKey &) = delete;
    SecretKey &operator=(const SecretKey &) = delete;

    // False with `error` set when the file cannot be read or holds no secret key.
    bool load(const QString &path, QString &error);

    // The signature line (base64, line break) of exactly `message`.
    QByteArray sign(const QByteArray &message) const;

private:
    QByteArray key;
};

} // namespace release_keys
