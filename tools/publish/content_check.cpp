#include "content_check.h"

#include "bz2_codec.h"
#include "content_manifest.h"
#include "game_tree.h"
#include "progress_line.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>

#include <cstdio>

namespace {

struct Entry {
    QString key;
    QString hash;
    qint64 archive_size = 0;
};

bool is_lowercase_md5(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
    return pattern.match(text).hasMatch();
}

// What the launcher would trip over in one manifest entry before any download.
QString entry_problem(const QString &output_dir, const QString &key, const QJsonValue &value)
{
    const QString key_issue = key_problem(output_dir, key);
    if (!key_issue.isEmpty())
        return key_issue;
    if (!value.isObject())
        return QStringLiteral("entry is not an object");
    const QJsonObject fields = value.toObject();
    const QString hash = fields.value(QLatin1String("hash")).toString();
    if (!is_lowercase_md5(hash))
        return QStringLiteral("\"hash\" is not 32 lowercase hexadecimal digits: \"%1\"").arg(hash);
    const QString path = fields.value(QLatin1String("path")).toString();
    const QString folder = ContentManifest::folder_of(key);
    if (path != folder)
        return QStringLiteral("\"path\" is \"%1\" but must be \"%2\" so the launcher creates the "
                              "folder the file goes into")
            .arg(path, folder);
    return QString();
}

} // namespace

int check_content(const QString &output_dir, int jobs)
{
    QStringList problems;
    const QString manifest_path = output_dir + QLatin1Char('/') + ContentManifest::FILE_NAME;
    QFile manifest_file(manifest_path);
    if (!manifest_file.open(QIODevice::ReadOnly)) {
        std::printf("%s: cannot be read: %s\n", ContentManifest::FILE_NAME,
                    qPrintable(manifest_file.errorString()));
        return 1;
    }
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(manifest_file.readAll(), &parse_error);
    if (!document.isObject()) {
        std::printf("%s: not a JSON object (%s)\n", ContentManifest::FILE_NAME,
                    qPrintable(parse_error.errorString()));
        return 1;
    }
    const QJsonObject manifest = document.object();
    for (const char *version : {"game-version", "launcher-version"}) {
        const QJsonValue value = manifest.value(QLatin1String(version));
        if (!value.isString() || value.toString().isEmpty())
            problems << QStringLiteral("%1: \"%2\" is missing or not a non-empty string")
                            .arg(ContentManifest::FILE_NAME, version);
    }
    if (!manifest.value(QLatin1String("files")).isObject()) {
        problems << QStringLiteral("%1: \"files\" is missing or not an object")
                        .arg(ContentManifest::FILE_NAME);
    }

    QVector<Entry> entries;
    qint64 total_bytes = 0;
    const QJsonObject files = manifest.value(QLatin1String("files")).toObject();
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        const QString problem = entry_problem(output_dir, it.key(), it.value());
        if (!problem.isEmpty()) {
            problems << QStringLiteral("%1: %2").arg(it.key(), problem);
            continue;
        }
        const QFileInfo archive(output_dir + QLatin1Char('/') + it.key() + QStringLiteral(".bz2"));
        if (!archive.isFile()) {
            problems << QStringLiteral("%1: archive %1.bz2 is missing").arg(it.key());
            continue;
        }
        entries.append({it.key(), it.value().toObject().value(QLatin1String("hash")).toString(),
                        archive.size()});
        total_bytes += archive.size();
    }

    QMutex problems_lock;
    WorkCounters counters;
    const auto job = [&](int index) {
        const Entry &entry = entries[index];
        QFile archive(output_dir + QLatin1Char('/') + entry.key + QStringLiteral(".bz2"));
        QString problem;
        if (!archive.open(QIODevice::ReadOnly)) {
            problem = QStringLiteral("archive cannot be read: %1").arg(archive.errorString());
        } else {
            const bz2_codec::Outcome outcome = bz2_codec::decode_first_stream(archive);
            if (!outcome.ok)
                problem = QStringLiteral("archive does not decode: %1").arg(outcome.error);
            else if (outcome.md5_hex != entry.hash)
                problem = QStringLiteral("archive decodes to MD5 %1, the manifest lists %2")
                              .arg(outcome.md5_hex, entry.hash);
        }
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
    if (ProgressLine::wanted())
        std::fprintf(stderr, "wt-publish: %d files checked, no problems\n", int(files.size()));
    return 0;
}
