/*
 * Creates the release key pair on disk, prints the fingerprint of a public key, and signs messages
 * with a secret key read back from its file. Keys are stored as text lines: release_signature
 * encodes, decodes and checks them, while libsodium generates, signs and wipes. keygen writes the
 * secret file first and takes it back if the public one fails, so that a failed run does not leave
 * half a pair. A SecretKey must load successfully before it can sign.
 */
#include "release_keys.h"

#include "core/release_signature.h"

#include <QDir>
#include <QFile>

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace release_keys {

namespace {

void say(const QString &text)
{
    std::fprintf(stderr, "wt-publish: %s\n", qPrintable(text));
}

// Created with O_EXCL and the final mode in one step: there is no moment at which another user
// could open the file, and an existing key is never overwritten.
bool write_new_file(const QString &path, const QByteArray &content, mode_t mode)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        say(QStringLiteral("cannot create %1: %2")
                .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    // The mode given to open() is narrowed by the umask, never widened; make it exact.
    bool ok = ::fchmod(fd, mode) == 0;
    // write() may take fewer bytes than asked, so the loop goes on from the count so far: of 89
    // bytes, a first write of 50 leaves 39 for the next. An interrupted call is retried; any other
    // result of zero or less counts as failure.
    qint64 written = 0;
    while (ok && written < content.size()) {
        const ssize_t count = ::write(fd, content.constData() + written,
                                      static_cast<size_t>(content.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        ok = count > 0;
        written += ok ? count : 0;
    }
    // Both calls stand to the left of &&, so the descriptor is closed even after a failed write,
    // and an error that shows only at this point still counts.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    // A partial file is removed, because keygen would take it for an existing key and refuse the
    // next run.
    if (!ok) {
        say(QStringLiteral("cannot write %1").arg(path));
        ::unlink(QFile::encodeName(path).constData());
    }
    return ok;
}

} // namespace

int keygen(const QString &dir)
{
    if (sodium_init() < 0) {
        say(QStringLiteral("libsodium cannot be initialised"));
        return 1;
    }
    if (!QDir().mkpath(dir)) {
        say(QStringLiteral("cannot create folder %1").arg(dir));
        return 1;
    }
    const QString secret_path = QDir(dir).filePath(QLatin1String(SECRET_KEY_FILE));
    const QString public_path = QDir(dir).filePath(QLatin1String(PUBLIC_KEY_FILE));
    // Either file alone is enough to refuse. O_EXCL in write_new_file still covers a file that
    // appears after this test.
    if (QFile::exists(secret_path) || QFile::exists(public_path)) {
        say(QStringLiteral("%1 already holds a release key; it is never replaced").arg(dir));
        return 1;
    }

    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(public_key, secret_key);
    // fromRawData borrows the stack array without copying it, so the encoding has to come before
    // the wipe.
    QByteArray secret_line = release_signature::encode_line(
        QByteArray::fromRawData(reinterpret_cast<const char *>(secret_key), sizeof secret_key));
    sodium_memzero(secret_key, sizeof secret_key);

    const bool written = write_new_file(secret_path, secret_line, S_IRUSR | S_IWUSR);
    sodium_memzero(secret_line.data(), static_cast<size_t>(secret_line.size()));
    if (!written)
        return 1;
    const QByteArray public_line = release_signature::encode_line(
        QByteArray(reinterpret_cast<const char *>(public_key), sizeof public_key));
    // Without its public half the secret file is removed too; left behind, it would make the next
    // keygen refuse the folder.
    if (!write_new_file(public_path, public_line, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH)) {
        ::unlink(QFile::encodeName(secret_path).constData());
        return 1;
    }
    std::fprintf(stderr,
                 "wt-publish: secret key %s (keep it off the content server), public key %s\n"
                 "wt-publish: fingerprint of the public key (WT_RELEASE_KEY_FINGERPRINT): %s\n",
                 qPrintable(secret_path), qPrintable(public_path),
                 qPrintable(release_signature::fingerprint(public_line)));
    return 0;
}

int print_fingerprint(const QString &public_key_path)
{
    QFile file(public_key_path);
    if (!file.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("cannot read %1: %2").arg(public_key_path, file.errorString()));
        return 1;
    }
    const QByteArray line = file.read(256);
    if (!release_signature::is_public_key(line)) {
        say(QStringLiteral("%1 is not a public key written by wt-publish keygen: it %2")
                .arg(public_key_path,
                     release_signature::line_problem(line, release_signature::PUBLIC_KEY_BYTES)));
        return 1;
    }
    std::printf("%s\n", qPrintable(release_signature::fingerprint(line)));
    return 0;
}

SecretKey::~SecretKey()
{
    if (!key.isEmpty())
        sodium_memzero(key.data(), static_cast<size_t>(key.size()));
}

bool SecretKey::load(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QByteArray line = file.read(256);
    key = release_signature::decode_line(line, release_signature::SECRET_KEY_BYTES);
    sodium_memzero(line.data(), static_cast<size_t>(line.size()));
    // An empty key means that the line did not decode. If only sodium_init fails, the decoded key
    // stays in the member until the destructor wipes it.
    if (key.isEmpty() || sodium_init() < 0) {
        error =
            QStringLiteral("%1 is not a release secret key written by wt-publish keygen").arg(path);
        return false;
    }
    return true;
}

// Needs a load() that returned true: crypto_sign_detached takes no key length and reads 64 bytes
// from the key. Ed25519 is deterministic, so the same key and message give the same line.
QByteArray SecretKey::sign(const QByteArray &message) const
{
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr,
                         reinterpret_cast<const unsigned char *>(message.constData()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char *>(key.constData()));
    return release_signature::encode_line(
        QByteArray(reinterpret_cast<const char *>(signature), sizeof signature));
}

} // namespace release_keys
