/*
 * Builds manifests in layers: release_manifest() turns each map entry into a ManifestEntry through
 * listed_file(), and manifest_text() puts the list into a Manifest and serialises it.
 */
#include "release_manifest.h"

#include <QCryptographicHash>

ManifestEntry listed_file(const QString &key, const QByteArray &content, const QString &path,
                          qint64 size)
{
    ManifestEntry entry;
    entry.key = key;
    entry.hash =
        QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
    entry.path = path;
    entry.size = size;
    return entry;
}

QByteArray manifest_text(const QVector<ManifestEntry> &files, const QString &game_version,
                         const QString &launcher_version)
{
    Manifest manifest;
    manifest.game_version = game_version;
    manifest.launcher_version = launcher_version;
    manifest.has_files = true;
    manifest.files_is_object = true;
    manifest.files = files;
    return manifest.to_json();
}

QByteArray release_manifest(const QMap<QString, QByteArray> &files, const QString &path)
{
    QVector<ManifestEntry> listed;
    // QMap iterates in key order, so entries are listed sorted by name; no size is passed, so each
    // keeps the default -1.
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        listed.append(listed_file(it.key(), it.value(), path));
    return manifest_text(listed);
}
