#pragma once

// A release key pair made for one test, and signatures by it, in the line form the manifest's
// signature file and the launcher's pinned key use.

#include "core/release_signature.h"

#include <QByteArray>

#include <sodium.h>

namespace test_keys {

struct Keys {
    QByteArray public_line;
    QByteArray secret;
};

inline Keys make_keys()
{
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(public_key, secret_key);
    return {release_signature::encode_line(
                QByteArray(reinterpret_cast<const char *>(public_key), sizeof public_key)),
            QByteArray(reinterpret_cast<const char *>(secret_key), sizeof secret_key)};
}

inline QByteArray sign(const Keys &keys, const QByteArray &message)
{
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr,
                         reinterpret_cast<const unsigned char *>(message.constData()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char *>(keys.secret.constData()));
    return release_signature::encode_line(
        QByteArray(reinterpret_cast<const char *>(signature), sizeof signature));
}

} // namespace test_keys
