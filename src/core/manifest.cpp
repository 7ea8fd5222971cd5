/*
 * Turns a manifest's values into text and back, and judges entries that were read. ListedMd5 packs
 * a usual digest into bytes, and Manifest::to_json writes the document that the streaming reader
 * takes in again. The two checks return the first problem they find, or an empty string. The
 * reader runs chunk_list_problem as each entry with a chunk array ends and keeps the finding in
 * the entry, from where entry_problem passes it on.
 */
#include "core/manifest.h"

#include "core/content_chunks.h"
#include "core/file_digest.h"
#include "core/game_paths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

// The reader matches members against the same constants, so each is written under the name it is
// read by.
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

// Capitals count as no digit: packed, they would come back from text() in lowercase, and the
// listed text would be lost.
int hex_digit_value(QChar digit)
{
    const ushort unit = digit.unicode();
    if (unit >= '0' && unit <= '9')
        return unit - '0';
    if (unit >= 'a' && unit <= 'f')
        return unit - 'a' + 10;
    return -1;
}

} // namespace

// An empty text stays unpacked and so equals a default-constructed value.
ListedMd5::ListedMd5(const QString &text)
{
    if (text.size() == 2 * int(bytes.size())) {
        packed = true;
        for (size_t i = 0; packed && i < bytes.size(); ++i) {
            const int high = hex_digit_value(text[int(2 * i)]);
            const int low = hex_digit_value(text[int(2 * i + 1)]);
            packed = high >= 0 && low >= 0;
            // "a3" gives 10 and 3, packed as 163. After a bad digit the byte means nothing, but
            // the loop ends there and the array is cleared below.
            bytes[i] = static_cast<unsigned char>(high << 4 | low);
        }
    }
    if (!packed) {
        bytes = {};
        unusual = text;
    }
}

QString ListedMd5::text() const
{
    if (!packed)
        return unusual;
    // fromRawData only borrows the bytes; toHex makes its own copy, so nothing returned points
    // into this object.
    return QString::fromLatin1(
        QByteArray::fromRawData(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()))
            .toHex());
}

QString Manifest::folder_of(const QString &key)
{
    const int slash = key.lastIndexOf(QLatin1Char('/'));
    // "data/maps/a.bin" gives "data/maps", and "a.bin" gives ".".
    return slash < 0 ? QStringLiteral(".") : key.left(slash);
}

QByteArray Manifest::to_json() const
{
    // The object sorts its members by key, so the order of `files` does not show in the text. Of
    // two entries with one key, the later replaces the earlier.
    QJsonObject file_members;
    for (const ManifestEntry &entry : files) {
        QJsonObject fields{{HASH_KEY, entry.hash.text()}, {PATH_KEY, entry.path}};
        // A size of 0 is a real one and is written; only -1 stands for none. JSON numbers are
        // doubles here, exact up to 2^53.
        if (entry.size >= 0)
            fields.insert(SIZE_KEY, static_cast<double>(entry.size));
        if (!entry.sha256.isEmpty())
            fields.insert(SHA256_KEY, entry.sha256);
        // A list the reader refused is empty here, so writing the manifest again drops it and its
        // problem.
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

// The conversion to UTC gives the text the "Z" that parse_time insists on: noon at two hours ahead
// of UTC is written as 10:00:00.000Z.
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
    // Text that merely ends in "Z" may still be no time at all; it reads as invalid, like an
    // absent member.
    return time.isValid() && time.timeSpec() == Qt::UTC ? time : QDateTime();
}

// Chunks are numbered from 0 in the messages.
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
        // Checked before the sum, so that a negative length can never make up for one that is too
        // long. An array item that was no object arrives with size -1 and cannot pass.
        if (chunk.size < 1 || chunk.size > content_chunks::MAX_CHUNK_BYTES)
            return QStringLiteral("chunk %1: \"size\" is not a whole number from 1 to %2")
                .arg(i)
                .arg(content_chunks::MAX_CHUNK_BYTES);
        total += chunk.size;
    }
    // An unlisted size gets its own reason, as the comparison below would speak of a file of -1
    // bytes.
    if (size < 0)
        return QStringLiteral("\"chunks\" needs the file's \"size\"");
    // Chunks of 3 and 4 bytes fit a file of 7 bytes and no other.
    if (total != size)
        return QStringLiteral("the chunks hold %1 bytes, the file %2").arg(total).arg(size);
    return QString();
}

QString entry_problem(const QString &root, const ManifestEntry &entry)
{
    const QString key_issue = game_paths::key_problem(root, entry.key);
    if (!key_issue.isEmpty())
        return key_issue;
    // Comes before the members are looked at: an entry that was no object has none, and would be
    // blamed for its empty hash instead.
    if (!entry.is_object)
        return QStringLiteral("entry is not an object");
    const QString hash = entry.hash.text();
    if (!file_digest::is_md5_hex(hash))
        return QStringLiteral("\"hash\" is not 32 hexadecimal digits: \"%1\"").arg(hash);
    // Reported although the entry itself was read: its chunk list was left empty.
    if (!entry.chunks_problem.isEmpty())
        return entry.chunks_problem;
    const QString folder = Manifest::folder_of(entry.key);
    // An exact comparison, stricter than entry_is_safe: for "a/b.bin" that one accepts the "path"
    // "a/" or an empty one, but only "a" passes here.
    if (entry.path != folder)
        return QStringLiteral("\"path\" is \"%1\" but must be \"%2\" so the launcher creates the "
                              "folder the file goes into")
            .arg(entry.path, folder);
    return QString();
}
