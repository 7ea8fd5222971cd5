#include "core/manifest.h"

#include "core/content_chunks.h"
#include "core/file_digest.h"
#include "core/game_paths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

const QLatin1String GAME_VERSION_KEY(manifest_members::GAME_VERSION);
const QLatin1String LAUNCHER_VERSION_KEY(manifest_members::LAUNCHER_VERSION);
const QLatin1String CHUNKS_KEY(manifest_members::CHUNKS);
const QLatin1String FILES_KEY(manifest_members::FILES);
const QLatin1String HASH_KEY(manifest_members::HASH);
const QLatin1String PATH_KEY(manifest_members::PATH);
const QLatin1String PUBLISHED_KEY(manifest_members::PUBLISHED);
const QLatin1String RELEASE_KEY(manifest_members::RELEASE);
const QLatin1String SHA256_KEY(manifest_members::SHA256);
const QLatin1String SIZE_KEY(manifest_members::SIZE);

} // namespace

QString Manifest::folder_of(const QString &key)
{
    const int slash = key.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QStringLiteral(".") : key.left(slash);
}

QByteArray Manifest::to_json() const
{
    QJsonObject file_members;
    for (const ManifestEntry &entry : files) {
        QJsonObject fields{{HASH_KEY, entry.hash}, {PATH_KEY, entry.path}};
        if (entry.size >= 0)
            fields.insert(SIZE_KEY, static_cast<double>(entry.size));
        if (!entry.sha256.isEmpty())
            fields.insert(SHA256_KEY, entry.sha256);
        if (!entry.chunks.isEmpty()) {
            QJsonArray chunks;
            for (const ChunkRef &chunk : entry.chunks)
                chunks.append(QJsonObject{{SHA256_KEY, chunk.sha256},
                                          {SIZE_KEY, static_cast<double>(chunk.size)}});
            fields.insert(CHUNKS_KEY, chunks);
        }
        file_members.insert(entry.key, fields);
    }
    QJsonObject document{{GAME_VERSION_KEY, game_version},
                         {LAUNCHER_VERSION_KEY, launcher_version},
                         {FILES_KEY, file_members}};
    if (published.isValid())
        document.insert(PUBLISHED_KEY, time_text(published));
    if (release > 0)
        document.insert(RELEASE_KEY, static_cast<double>(release));
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

QString Manifest::time_text(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime Manifest::parse_time(const QString &text)
{
    // Only UTC with its "Z": an offset or a local time would let two texts name one moment.
    if (!text.endsWith(QLatin1Char('Z')))
        return QDateTime();
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() && time.timeSpec() == Qt::UTC ? time : QDateTime();
}

QString chunk_list_problem(const QVector<ChunkRef> &chunks, qint64 size)
{
    if (chunks.isEmpty())
        return QStringLiteral("\"chunks\" is empty");
    qint64 total = 0;
    for (int i = 0; i < chunks.size(); ++i) {
        const ChunkRef &chunk = chunks[i];
        if (!file_digest::is_sha256_hex(chunk.sha256))
            return QStringLiteral("chunk %1: \"sha256\" is not 64 lowercase hexadecimal digits")
                .arg(i);
        if (chunk.size < 1 || chunk.size > content_chunks::MAX_CHUNK_BYTES)
            return QStringLiteral("chunk %1: \"size\" is not a whole number from 1 to %2")
                .arg(i)
                .arg(content_chunks::MAX_CHUNK_BYTES);
        total += chunk.size;
    }
    if (size < 0)
        return QStringLiteral("\"chunks\" needs the file's \"size\"");
    if (total != size)
        return QStringLiteral("the chunks hold %1 bytes, the file %2").arg(total).arg(size);
    return QString();
}

QString entry_problem(const QString &root, const ManifestEntry &entry)
{
    const QString key_issue = game_paths::key_problem(root, entry.key);
    if (!key_issue.isEmpty())
        return key_issue;
    if (!entry.is_object)
        return QStringLiteral("entry is not an object");
    if (!file_digest::is_md5_hex(entry.hash))
        return QStringLiteral("\"hash\" is not 32 hexadecimal digits: \"%1\"").arg(entry.hash);
    if (!entry.chunks_problem.isEmpty())
        return entry.chunks_problem;
    const QString folder = Manifest::folder_of(entry.key);
    if (entry.path != folder)
        return QStringLiteral("\"path\" is \"%1\" but must be \"%2\" so the launcher creates the "
                              "folder the file goes into")
            .arg(entry.path, folder);
    return QString();
}
