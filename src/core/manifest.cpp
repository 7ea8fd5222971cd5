#include "core/manifest.h"

#include "core/content_chunks.h"
#include "core/file_digest.h"
#include "core/game_paths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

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

// JSON numbers are doubles: beyond 2^53 not every whole number has one, so a number up there
// could be off by some units and is taken as none at all.
constexpr double LARGEST_EXACT_NUMBER = 9007199254740992.0;

// A whole number from 0 to 2^53, or -1.
qint64 whole_number_of(const QJsonValue &value)
{
    if (!value.isDouble())
        return -1;
    const double number = value.toDouble();
    if (!(number >= 0 && number <= LARGEST_EXACT_NUMBER) || number != std::floor(number))
        return -1;
    return static_cast<qint64>(number);
}

// A size past 2^53 is no file's that any disk holds, yet it was listed: it reads as 2^53, which
// no download's check of the free space lets through, rather than as no size at all, which
// would leave the download unbounded but for the disk's reserve.
qint64 size_of(const QJsonValue &value)
{
    const double number = value.toDouble(-1);
    if (value.isDouble() && number > LARGEST_EXACT_NUMBER && number == std::floor(number))
        return static_cast<qint64>(LARGEST_EXACT_NUMBER);
    return whole_number_of(value);
}

// A list that is anything but sound reads as none, so that a damaged one costs the player the
// whole archive rather than a failed update.
void read_chunks(const QJsonObject &fields, ManifestEntry &entry)
{
    if (!fields.contains(CHUNKS_KEY))
        return;
    const QJsonValue value = fields.value(CHUNKS_KEY);
    if (!value.isArray()) {
        entry.chunks_problem = QStringLiteral("\"chunks\" is not an array");
        return;
    }
    const QJsonArray list = value.toArray();
    QVector<ChunkRef> chunks;
    chunks.reserve(list.size());
    for (const QJsonValue &item : list) {
        const QJsonObject chunk = item.toObject();
        chunks.append({chunk.value(SHA256_KEY).toString(), size_of(chunk.value(SIZE_KEY))});
    }
    entry.chunks_problem = chunk_list_problem(chunks, entry.size);
    if (entry.chunks_problem.isEmpty())
        entry.chunks = chunks;
}

} // namespace

Manifest Manifest::parse(QByteArray json)
{
    const QJsonObject document = QJsonDocument::fromJson(json).object();
    json = QByteArray();
    Manifest manifest;
    manifest.game_version = document.value(GAME_VERSION_KEY).toString();
    manifest.launcher_version = document.value(LAUNCHER_VERSION_KEY).toString();
    manifest.has_files = document.contains(FILES_KEY);
    const QJsonValue files_value = document.value(FILES_KEY);
    manifest.files_is_object = files_value.isObject();

    const QJsonObject files = files_value.toObject();
    manifest.files.reserve(files.size());
    QString previous_path;
    // QJsonObject iterates its keys sorted by UTF-16 code unit.
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        const QJsonObject fields = it.value().toObject();
        QString path = fields.value(PATH_KEY).toString();
        // Neighbouring keys mostly lie in one folder: one copy of its name serves them all.
        if (path == previous_path)
            path = previous_path;
        previous_path = path;
        manifest.files.append({it.key(), fields.value(HASH_KEY).toString(), path,
                               it.value().isObject(), size_of(fields.value(SIZE_KEY)),
                               fields.value(SHA256_KEY).toString()});
        read_chunks(fields, manifest.files.last());
    }
    manifest.published = parse_time(document.value(PUBLISHED_KEY).toString());
    manifest.release = std::max<qint64>(whole_number_of(document.value(RELEASE_KEY)), 0);
    return manifest;
}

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
