#include "content_check.h"

#include "progress_line.h"
#include "release_summary.h"

#include "core/archive_limits.h"
#include "core/bz2_decoder.h"
#include "core/content_chunks.h"
#include "core/listed_content.h"
#include "core/manifest.h"
#include "core/release_acceptance.h"
#include "core/release_signature.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>

#include <cstdio>

namespace {

struct Entry {
    QString key;
    ListedContent listed;
    qint64 archive_size = 0;
    QVector<ChunkRef> chunks;
};

// Decodes every chunk of a file in order, as a launcher assembling it does: each must be its
// listed length and digest, and all of them together the file's listed content.
QString chunks_problem(const QString &output_dir, const Entry &entry)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    QCryptographicHash sha256(QCryptographicHash::Sha256);
    qint64 total = 0;
    for (const ChunkRef &chunk : entry.chunks) {
        const QString name = content_chunks::archive_name(chunk.sha256);
        QFile archive(output_dir + QLatin1Char('/') + name);
        if (!archive.open(QIODevice::ReadOnly))
            return QStringLiteral("chunk %1 is missing").arg(name);
        // Launchers refuse a longer archive before it is whole.
        if (archive.size() > archive_limits::largest_archive_bytes(chunk.size))
            return QStringLiteral("chunk %1 is longer than any archive of %2 bytes")
                .arg(name)
                .arg(chunk.size);
        QByteArray content;
        int status = 0;
        switch (content_chunks::decode(archive.readAll(), chunk, content, &status)) {
        case content_chunks::Decoded::Whole:
            break;
        case content_chunks::Decoded::Undecodable:
            return QStringLiteral("chunk %1 does not decode: %2")
                .arg(name, bz2_status_text(status));
        case content_chunks::Decoded::WrongContent:
            return QStringLiteral("chunk %1 decodes to other bytes than its %2 listed")
                .arg(name)
                .arg(chunk.size);
        }
        md5.addData(content);
        sha256.addData(content);
        total += chunk.size;
    }
    switch (entry.listed.mismatch(total, QString::fromLatin1(md5.result().toHex()),
                                  QString::fromLatin1(sha256.result().toHex()))) {
    case ListedContent::Mismatch::None:
        return QString();
    case ListedContent::Mismatch::Size:
        return QStringLiteral("the chunks hold %1 bytes, the manifest lists %2")
            .arg(total)
            .arg(entry.listed.size);
    case ListedContent::Mismatch::Md5:
        return QStringLiteral("the chunks together have MD5 %1, the manifest lists %2")
            .arg(QString::fromLatin1(md5.result().toHex()), entry.listed.md5);
    case ListedContent::Mismatch::Sha256:
        return QStringLiteral("the chunks together have SHA-256 %1, the manifest lists %2")
            .arg(QString::fromLatin1(sha256.result().toHex()), entry.listed.sha256);
    }
    return QString();
}

// Decodes one archive with the launcher's own decoder and its check of the listed content.
QString archive_problem(const QString &archive_path, const ListedContent &listed)
{
    std::FILE *archive = std::fopen(QFile::encodeName(archive_path).constData(), "rb");
    if (!archive)
        return QStringLiteral("archive cannot be read");
    QString problem;
    {
        Bz2Decoder decoder(archive);
        const Bz2Decoder::Result result = decoder.decode_into(
            nullptr, -1,
            listed.sha256.isEmpty() ? Bz2Decoder::Sha256::Skip : Bz2Decoder::Sha256::Compute);
        if (!decoder.is_open())
            problem = QStringLiteral("archive does not decode: not bzip2 data");
        else if (result.outcome != Bz2Decoder::Outcome::StreamEnd)
            problem = QStringLiteral("archive does not decode: %1")
                          .arg(bz2_status_text(result.bz_status));
        else {
            switch (listed.mismatch(result.size, result.md5_hex, result.sha256_hex)) {
            case ListedContent::Mismatch::None:
                break;
            case ListedContent::Mismatch::Size:
                problem = QStringLiteral("archive decodes to %1 bytes, the manifest lists %2")
                              .arg(result.size)
                              .arg(listed.size);
                break;
            case ListedContent::Mismatch::Md5:
                problem = QStringLiteral("archive decodes to MD5 %1, the manifest lists %2")
                              .arg(result.md5_hex, listed.md5);
                break;
            case ListedContent::Mismatch::Sha256:
                problem = QStringLiteral("archive decodes to SHA-256 %1, the manifest lists %2")
                              .arg(result.sha256_hex, listed.sha256);
                break;
            }
        }
    }
    std::fclose(archive);
    return problem;
}

// A signature that a text-mode upload gave a CR LF (or any other malformed line) is refused by
// every launcher, whatever key it pins. Empty when the line is well formed.
QString signature_form_problem(const QByteArray &signature)
{
    const QString form =
        release_signature::line_problem(signature, release_signature::SIGNATURE_BYTES);
    if (form.isEmpty())
        return {};
    return QStringLiteral("%1.sig: %2, so launchers refuse it").arg(Manifest::FILE_NAME, form);
}

// What a launcher with `public_key_path` pinned would refuse the release for, judged by the
// launcher's own rule; the files it needs must be readable first. The per-entry findings
// ("sha256") are reported beside each entry's other problems.
QStringList signature_problems(const QString &manifest_path, const QByteArray &manifest_text,
                               const Manifest &manifest, const QString &public_key_path,
                               release_acceptance::Verdict &verdict)
{
    QStringList problems;
    QFile key_file(public_key_path);
    QFile signature_file(manifest_path + QStringLiteral(".sig"));
    const QString signature_name = QStringLiteral("%1.sig").arg(Manifest::FILE_NAME);
    QByteArray key;
    QByteArray signature;
    bool signature_readable = false;
    if (!key_file.open(QIODevice::ReadOnly)) {
        problems << QStringLiteral("%1: cannot be read: %2")
                        .arg(public_key_path, key_file.errorString());
    } else if (key = key_file.read(256); !release_signature::is_public_key(key)) {
        problems << QStringLiteral("%1: not a public key written by wt-publish keygen")
                        .arg(public_key_path);
    } else if (!signature_file.open(QIODevice::ReadOnly)) {
        problems << QStringLiteral("%1: cannot be read: %2")
                        .arg(signature_name, signature_file.errorString());
    } else {
        signature = signature_file.read(256);
        const QString form_problem = signature_form_problem(signature);
        if (!form_problem.isEmpty())
            problems << form_problem;
        signature_readable = form_problem.isEmpty();
    }

    // A release checked here has no earlier release to be compared with.
    verdict = release_acceptance::judge(manifest_text, manifest, signature, key, QDateTime());
    if (signature_readable && !verdict.signature_verifies)
        problems << QStringLiteral("%1: not a signature of %2 by this key")
                        .arg(signature_name, Manifest::FILE_NAME);
    if (!verdict.has_published)
        problems << QStringLiteral("%1: \"published\" is missing or not a UTC time")
                        .arg(Manifest::FILE_NAME);
    return problems;
}

// Without the public key only the signature's form can be checked.
QStringList signature_form_problems(const QString &manifest_path)
{
    QFile signature_file(manifest_path + QStringLiteral(".sig"));
    if (!signature_file.open(QIODevice::ReadOnly))
        return {};
    const QString problem = signature_form_problem(signature_file.read(256));
    return problem.isEmpty() ? QStringList() : QStringList{problem};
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
    release_acceptance::Verdict verdict;
    if (signed_check)
        problems << signature_problems(manifest_path, text, manifest, public_key_path, verdict);
    else
        problems << signature_form_problems(manifest_path);

    QVector<Entry> entries;
    qint64 total_bytes = 0;
    for (const ManifestEntry &entry : manifest.files) {
        const QString problem = entry_problem(output_dir, entry);
        if (!problem.isEmpty()) {
            problems << QStringLiteral("%1: %2").arg(entry.key, problem);
            continue;
        }
        if (signed_check && verdict.malformed_sha256_keys.contains(entry.key)) {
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
        entries.append(
            {entry.key, {entry.hash, entry.size, entry.sha256}, archive.size(), entry.chunks});
        total_bytes += archive.size();
    }

    QMutex problems_lock;
    WorkCounters counters;
    const auto job = [&](int index) {
        const Entry &entry = entries[index];
        QString problem = archive_problem(
            output_dir + QLatin1Char('/') + entry.key + QStringLiteral(".bz2"), entry.listed);
        if (problem.isEmpty() && !entry.chunks.isEmpty())
            problem = chunks_problem(output_dir, entry);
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
