#include "content_check.h"

#include "progress_line.h"
#include "release_summary.h"

#include "core/bz2_decoder.h"
#include "core/file_digest.h"
#include "core/manifest.h"
#include "core/release_signature.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>

#include <cstdio>

namespace {

struct Entry {
    QString key;
    QString hash;
    QString sha256;
    qint64 archive_size = 0;
    qint64 size = -1;
};

// Decodes one archive with the launcher's own decoder and digest rules.
QString archive_problem(const QString &archive_path, const QString &listed_md5, qint64 listed_size,
                        const QString &listed_sha256)
{
    std::FILE *archive = std::fopen(QFile::encodeName(archive_path).constData(), "rb");
    if (!archive)
        return QStringLiteral("archive cannot be read");
    QString problem;
    {
        Bz2Decoder decoder(archive);
        const Bz2Decoder::Result result = decoder.decode_into(
            nullptr, -1,
            listed_sha256.isEmpty() ? Bz2Decoder::Sha256::Skip : Bz2Decoder::Sha256::Compute);
        if (!decoder.is_open())
            problem = QStringLiteral("archive does not decode: not bzip2 data");
        else if (result.outcome != Bz2Decoder::Outcome::StreamEnd)
            problem = QStringLiteral("archive does not decode: %1")
                          .arg(bz2_status_text(result.bz_status));
        else if (listed_size >= 0 && result.size != listed_size)
            problem = QStringLiteral("archive decodes to %1 bytes, the manifest lists %2")
                          .arg(result.size)
                          .arg(listed_size);
        else if (!file_digest::matches(listed_md5, result.md5_hex))
            problem = QStringLiteral("archive decodes to MD5 %1, the manifest lists %2")
                          .arg(result.md5_hex, listed_md5);
        else if (!listed_sha256.isEmpty() && result.sha256_hex != listed_sha256)
            problem = QStringLiteral("archive decodes to SHA-256 %1, the manifest lists %2")
                          .arg(result.sha256_hex, listed_sha256);
    }
    std::fclose(archive);
    return problem;
}

// What a launcher with `public_key_path` pinned would refuse the release for, before looking at
// any single file.
QStringList signature_problems(const QString &manifest_path, const QByteArray &manifest_text,
                               const QString &public_key_path)
{
    QFile key_file(public_key_path);
    if (!key_file.open(QIODevice::ReadOnly))
        return {
            QStringLiteral("%1: cannot be read: %2").arg(public_key_path, key_file.errorString())};
    const QByteArray key = key_file.read(256);
    if (!release_signature::is_public_key(key))
        return {QStringLiteral("%1: not a public key written by wt-publish keygen")
                    .arg(public_key_path)};

    QFile signature_file(manifest_path + QStringLiteral(".sig"));
    const QString signature_name = QStringLiteral("%1.sig").arg(Manifest::FILE_NAME);
    if (!signature_file.open(QIODevice::ReadOnly))
        return {QStringLiteral("%1: cannot be read: %2")
                    .arg(signature_name, signature_file.errorString())};
    if (!release_signature::verify(manifest_text, signature_file.read(256), key))
        return {QStringLiteral("%1: not a signature of %2 by this key")
                    .arg(signature_name, Manifest::FILE_NAME)};
    return {};
}

} // namespace

int check_content(const QString &output_dir, int jobs, const QString &public_key_path)
{
    QStringList problems;
    const QString manifest_path = output_dir + QLatin1Char('/') + Manifest::FILE_NAME;
    QFile manifest_file(manifest_path);
    if (!manifest_file.open(QIODevice::ReadOnly)) {
        std::printf("%s: cannot be read: %s\n", Manifest::FILE_NAME,
                    qPrintable(manifest_file.errorString()));
        return 1;
    }
    const QByteArray text = manifest_file.readAll();
    QJsonParseError parse_error;
    if (!QJsonDocument::fromJson(text, &parse_error).isObject()) {
        std::printf("%s: not a JSON object (%s)\n", Manifest::FILE_NAME,
                    qPrintable(parse_error.errorString()));
        return 1;
    }
    // From here on the manifest is read exactly as the launcher reads it.
    const Manifest manifest = Manifest::parse(text);
    const std::pair<const char *, QString> versions[] = {
        {"game-version", manifest.game_version}, {"launcher-version", manifest.launcher_version}};
    for (const auto &version : versions) {
        if (version.second.isEmpty())
            problems << QStringLiteral("%1: \"%2\" is missing or not a non-empty string")
                            .arg(Manifest::FILE_NAME, version.first);
    }
    if (!manifest.files_is_object) {
        problems
            << QStringLiteral("%1: \"files\" is missing or not an object").arg(Manifest::FILE_NAME);
    }
    const bool signed_check = !public_key_path.isEmpty();
    if (signed_check) {
        problems << signature_problems(manifest_path, text, public_key_path);
        if (!manifest.published.isValid())
            problems << QStringLiteral("%1: \"published\" is missing or not a UTC time")
                            .arg(Manifest::FILE_NAME);
    }

    QVector<Entry> entries;
    qint64 total_bytes = 0;
    for (const ManifestEntry &entry : manifest.files) {
        const QString problem = entry_problem(output_dir, entry);
        if (!problem.isEmpty()) {
            problems << QStringLiteral("%1: %2").arg(entry.key, problem);
            continue;
        }
        if (signed_check && !file_digest::is_sha256_hex(entry.sha256)) {
            problems << QStringLiteral("%1: \"sha256\" is not 64 lowercase hexadecimal digits: "
                                       "\"%2\"")
                            .arg(entry.key, entry.sha256);
            continue;
        }
        const QFileInfo archive(output_dir + QLatin1Char('/') + entry.key + QStringLiteral(".bz2"));
        if (!archive.isFile()) {
            problems << QStringLiteral("%1: archive %1.bz2 is missing").arg(entry.key);
            continue;
        }
        entries.append({entry.key, entry.hash, entry.sha256, archive.size(), entry.size});
        total_bytes += archive.size();
    }

    QMutex problems_lock;
    WorkCounters counters;
    const auto job = [&](int index) {
        const Entry &entry = entries[index];
        const QString problem =
            archive_problem(output_dir + QLatin1Char('/') + entry.key + QStringLiteral(".bz2"),
                            entry.hash, entry.size, entry.sha256);
        counters.bytes_done += entry.archive_size;
        ++counters.files_done;
        if (!problem.isEmpty()) {
            QMutexLocker locker(&problems_lock);
            problems << QStringLiteral("%1: %2").arg(entry.key, problem);
        }
    };
    ProgressLine progress(QStringLiteral("Checking"), entries.size(), total_bytes);
    run_parallel(entries.size(), jobs, job, progress, counters);

    problems.sort();
    for (const QString &problem : problems)
        std::printf("%s\n", qPrintable(problem));
    std::fflush(stdout);
    if (!problems.isEmpty()) {
        std::fprintf(stderr, "wt-publish: %d problem(s) in %s\n", int(problems.size()),
                     qPrintable(output_dir));
        return 1;
    }
    const SignatureState signature = signed_check ? SignatureState::Verified
                                     : QFileInfo::exists(manifest_path + QStringLiteral(".sig"))
                                         ? SignatureState::NotVerified
                                         : SignatureState::Unsigned;
    std::printf("%s\n", qPrintable(check_success_line(entries.size(), total_bytes, signature,
                                                      public_key_path)));
    return 0;
}
