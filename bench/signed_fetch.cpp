// What a pinned release key costs a manifest fetch: the same manifest fetched from the loopback
// test server by a launcher without a key (one request) and by one with a key (the manifest, its
// signature, the check), alternating, with the check alone timed beside it. bench_request_log
// shows what a launcher without a key sends.
// Run by hand:  bench_signed_fetch [--files N] [--rounds N]   (default 500 files, 200 rounds)

#include "core/constants.h"
#include "core/manifest.h"
#include "core/release_signature.h"
#include "game_dir.h"
#include "test_server.h"
#include "test_tls.h"
#include "updater/release_history.h"
#include "updater/updater.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QTextStream out(stdout);

// The digest comes back as lowercase hex text, two characters a byte: 32 for MD5, 64 for SHA-256.
QByteArray hex_digest(const QByteArray &data, QCryptographicHash::Algorithm algorithm)
{
    return QCryptographicHash::hash(data, algorithm).toHex();
}

// A release of `files` entries as wt-publish writes a signed one.
QByteArray manifest_text(int files)
{
    // The entry number is part of each key, so no insert replaces an earlier one and the object
    // ends up with exactly `files` entries; the checks in main count on that. Number 27, for
    // example, becomes data/pack7/file27.dat in folder data/pack7, with the digests of the text
    // "27".
    QJsonObject entries;
    for (int i = 0; i < files; ++i) {
        const QByteArray content = QByteArray::number(i);
        const QString key = QStringLiteral("data/pack%1/file%2.dat").arg(i % 20).arg(i);
        entries.insert(
            key, QJsonObject{{"hash", QString(hex_digest(content, QCryptographicHash::Md5))},
                             {"path", QStringLiteral("data/pack%1").arg(i % 20)},
                             {"sha256", QString(hex_digest(content, QCryptographicHash::Sha256))}});
    }
    return QJsonDocument(QJsonObject{{"game-version", "1.4.2"},
                                     {"launcher-version", LAUNCHER_VERSION},
                                     {"published", "2026-12-16T02:00:00.000Z"},
                                     {"release", 1},
                                     {"files", entries}})
        .toJson();
}

// Takes its own copy, so sorting leaves the caller's samples in round order. An even count gives
// the upper of the two middle values: 200 samples give index 100, the 101st smallest. The list
// must not be empty, which main ensures by refusing fewer than one round.
double median_ms(std::vector<qint64> nanoseconds)
{
    std::sort(nanoseconds.begin(), nanoseconds.end());
    return nanoseconds[nanoseconds.size() / 2] / 1e6;
}

// `fraction` runs from 0 (smallest) to 1 (largest), and the index is cut down to a whole number
// without interpolating: 0.9 of 200 samples is 0.9 * 199 = 179.1, so index 179.
double percentile_ms(std::vector<qint64> nanoseconds, double fraction)
{
    std::sort(nanoseconds.begin(), nanoseconds.end());
    return nanoseconds[static_cast<size_t>(fraction * (nanoseconds.size() - 1))] / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // An option given last without its number reads past the list, where value() returns an empty
    // string; that and any text that is no number convert to 0, which the range check below turns
    // away.
    const int files = arguments.contains("--files")
                          ? arguments.value(arguments.indexOf("--files") + 1).toInt()
                          : 500;
    const int rounds = arguments.contains("--rounds")
                           ? arguments.value(arguments.indexOf("--rounds") + 1).toInt()
                           : 200;
    // sodium_init() must succeed before the key pair is made; it returns 1 when the library is
    // already set up, so only a negative result counts as failure.
    if (files < 1 || rounds < 1 || sodium_init() < 0) {
        std::fprintf(stderr, "usage: bench_signed_fetch [--files N] [--rounds N]\n");
        return 2;
    }
    test_tls::trust_test_ca();
    TemporaryGameDir game; // every listed file is missing: the check queues them all

    unsigned char public_key[crypto_sign_PUBLICKEYBYTES], secret_key[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(public_key, secret_key);
    const QByteArray key_line = release_signature::encode_line(
        QByteArray(reinterpret_cast<const char *>(public_key), sizeof public_key));
    // These exact bytes are signed, served and later verified. Building the text again for one of
    // those steps would risk a signature that no longer matches.
    const QByteArray manifest = manifest_text(files);
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr,
                         reinterpret_cast<const unsigned char *>(manifest.constData()),
                         static_cast<unsigned long long>(manifest.size()), secret_key);
    const QByteArray signature_line = release_signature::encode_line(
        QByteArray(reinterpret_cast<const char *>(signature), sizeof signature));

    TestServer server;
    if (!server.start()) {
        std::fprintf(stderr, "cannot start the test server\n");
        return 1;
    }
    server.serve("/win32/manifest.json", manifest);
    server.serve("/win32/manifest.json.sig", signature_line);

    // Both updaters use the same server and differ only in the key, which is set before the first
    // fetch, so the gap between their times is what the key costs.
    Updater unsigned_updater{QUrl(server.base_url())};
    Updater signed_updater{QUrl(server.base_url())};
    signed_updater.set_release_public_key(key_line);
    // Warm up both (first TLS set-up of the process, the game folders being made).
    unsigned_updater.fetch_manifest(MANIFEST_FILE);
    signed_updater.fetch_manifest(MANIFEST_FILE);
    // Checks the outcome of the warm-up: the version must have been taken over and every listed
    // file must be pending. Otherwise the loop would time refused fetches.
    if (signed_updater.game_version() != QLatin1String("1.4.2") ||
        signed_updater.pending_files().size() != static_cast<size_t>(files)) {
        std::fprintf(stderr, "the signed release was not accepted\n");
        return 1;
    }

    std::vector<qint64> unsigned_ns, signed_ns, verify_ns, parse_ns, history_ns;
    QElapsedTimer clock;
    // The two fetches take turns within a round, so a machine that slows down or speeds up during
    // the run affects both series alike.
    for (int round = 0; round < rounds; ++round) {
        clock.start();
        unsigned_updater.fetch_manifest(MANIFEST_FILE);
        unsigned_ns.push_back(clock.nsecsElapsed());
        clock.start();
        signed_updater.fetch_manifest(MANIFEST_FILE);
        signed_ns.push_back(clock.nsecsElapsed());
        clock.start();
        // The result is kept and looked at only after the clock has been read; a failed check ends
        // the run before any figures are printed.
        const bool verified = release_signature::verify(manifest, signature_line, key_line);
        verify_ns.push_back(clock.nsecsElapsed());
        clock.start();
        const Manifest parsed = Manifest::parse(manifest);
        parse_ns.push_back(clock.nsecsElapsed());
        if (parsed.files.size() != files)
            return 1;
        clock.start();
        // What every fetch of a release already accepted costs: the history is read, not written.
        if (!release_history::read(key_line).readable)
            return 1;
        history_ns.push_back(clock.nsecsElapsed());
        if (!verified || signed_updater.game_version().isEmpty())
            return 1;
    }

    out << QString("manifest of %1 files, %2 bytes; %3 rounds, alternating; loopback HTTPS, "
                   "a new connection per request")
               .arg(files)
               .arg(manifest.size())
               .arg(rounds)
        << Qt::endl;
    out << QString("fetch without key (1 request)          median %1 ms  p90 %2 ms")
               .arg(median_ms(unsigned_ns), 7, 'f', 2)
               .arg(percentile_ms(unsigned_ns, 0.9), 7, 'f', 2)
        << Qt::endl;
    out << QString("fetch with key (2 requests + checks)   median %1 ms  p90 %2 ms")
               .arg(median_ms(signed_ns), 7, 'f', 2)
               .arg(percentile_ms(signed_ns, 0.9), 7, 'f', 2)
        << Qt::endl;
    // The medians are taken separately and then subtracted, so this is not the median of the
    // per-round differences, and noise can make it negative. It covers the extra request as well
    // as the checks.
    out << QString("added by the key (difference of medians)      %1 ms")
               .arg(median_ms(signed_ns) - median_ms(unsigned_ns), 7, 'f', 2)
        << Qt::endl;
    // Three decimals here, down to a microsecond, because the local steps are timed without any
    // request.
    out << QString("signature check alone                  median %1 ms")
               .arg(median_ms(verify_ns), 7, 'f', 3)
        << Qt::endl;
    out << QString("manifest parse alone                   median %1 ms")
               .arg(median_ms(parse_ns), 7, 'f', 3)
        << Qt::endl;
    out << QString("release history read                   median %1 ms")
               .arg(median_ms(history_ns), 7, 'f', 3)
        << Qt::endl;

    return 0;
}
