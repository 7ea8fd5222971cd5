/*
 * Chunk archives pass through two names on disk: a fetch writes to the arriving name, and keep()
 * renames the result to the kept name, the only one holds() looks for. No list is held in memory,
 * so the names in the folder are the whole state and outlast a restart. prepare() has to succeed
 * before keep(), which tests for no links itself.
 */
#include "updater/kept_chunks.h"

#include "core/content_names.h"
#include "core/game_paths.h"
#include "updater/on_disk_path.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString ARRIVING_SUFFIX = QStringLiteral(".part");

} // namespace

KeptChunks::KeptChunks(const QString &game_dir)
    : game_dir(game_dir),
      folder(game_dir + QLatin1Char('/') + QLatin1String(game_paths::CHUNK_STORE_NAME))
{
}

// A name inside the folder stays inside only when the folder is no link out of the game folder.
bool KeptChunks::inside() const
{
    return on_disk_path::stays_inside(game_dir, QLatin1String(game_paths::CHUNK_STORE_NAME) +
                                                    QStringLiteral("/x"));
}

bool KeptChunks::prepare() const
{
    if (!inside())
        return false;
    const QFileInfo info(folder);
    // Any link is refused here, even one whose target lies inside the game folder.
    if (info.isSymLink())
        return false;
    return info.isDir() || QDir().mkdir(folder);
}

QString KeptChunks::arriving_name(const QString &sha256, const QString &key)
{
    // Eight hex digits of the key's MD5 keep the name short and free of the key's slashes.
    const QByteArray tag =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex().left(8);
    return QLatin1String(game_paths::CHUNK_STORE_NAME) + QLatin1Char('/') + sha256 +
           QLatin1Char('.') + QLatin1String(tag) + ARRIVING_SUFFIX;
}

QString KeptChunks::kept_name(const QString &sha256)
{
    return QLatin1String(game_paths::CHUNK_STORE_NAME) + QLatin1Char('/') +
           content_names::archive_of(sha256);
}

bool KeptChunks::holds(const QString &sha256) const
{
    if (!inside())
        return false;
    const QFileInfo info(game_dir + QLatin1Char('/') + kept_name(sha256));
    // Only the name, type and size are looked at, not the digest; an empty file counts as missing.
    return info.isFile() && !info.isSymLink() && info.size() > 0;
}

bool KeptChunks::keep(const QString &sha256, const QString &key) const
{
    const QString kept = game_dir + QLatin1Char('/') + kept_name(sha256);
    // QFile::rename does not overwrite, so an older copy has to go first; if the rename then
    // fails, neither is kept.
    QFile::remove(kept);
    return QFile::rename(game_dir + QLatin1Char('/') + arriving_name(sha256, key), kept);
}

void KeptChunks::drop(const QString &sha256) const
{
    if (inside())
        QFile::remove(game_dir + QLatin1Char('/') + kept_name(sha256));
}

void KeptChunks::retain_only(const QSet<QString> &needed, Arriving arriving) const
{
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink() || !inside())
        return;
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        const bool wanted = entry.isFile() && !entry.isSymLink() &&
                            content_names::is_archive(name) &&
                            needed.contains(content_names::key_of_archive(name));
        if (wanted || (arriving == Arriving::Keep && name.endsWith(ARRIVING_SUFFIX)))
            continue;
        // A folder someone put here is left alone; links and files go.
        if (entry.isDir() && !entry.isSymLink())
            continue;
        dir.remove(name);
    }
    // rmdir fails on a folder that still holds something, so the store goes only once it is empty.
    dir.rmdir(folder);
}
