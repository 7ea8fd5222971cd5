/*
 * Converts between a map of file keys to MD5 digests and the manifest's JSON, in both directions.
 * Writing derives each entry's folder from its key, while reading back keeps just the digests.
 */
#include "content_manifest.h"

#include "game_paths.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

// Cuts at the last slash: "data/maps/a.bin" gives "data/maps", and "a.bin" gives ".".
QString ContentManifest::folder_of(const QString &key)
{
    const int slash = key.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QStringLiteral(".") : key.left(slash);
}

QByteArray ContentManifest::to_json() const
{
    QJsonObject files;
    for (auto it = hashes.constBegin(); it != hashes.constEnd(); ++it)
        files.insert(it.key(), QJsonObject{{QStringLiteral("hash"), it.value()},
                                           {QStringLiteral("path"), folder_of(it.key())}});
    const QJsonObject manifest{{QStringLiteral("game-version"), game_version},
                               {QStringLiteral("launcher-version"), launcher_version},
                               {QStringLiteral("files"), files}};
    return QJsonDocument(manifest).toJson(QJsonDocument::Indented);
}

QMap<QString, QString> previous_hashes(const QString &manifest_path)
{
    QMap<QString, QString> hashes;
    QFile file(manifest_path);
    if (!file.open(QIODevice::ReadOnly))
        return hashes;
    // Each step yields an empty object when the JSON is broken or has another type, so a damaged
    // manifest simply leaves the loop nothing to visit.
    const QJsonObject files =
        QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("files")).toObject();
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        const QString hash = it.value().toObject().value(QLatin1String("hash")).toString();
        // An entry without a proper MD5 is left out, as if the earlier manifest had never listed
        // it.
        if (game_paths::is_md5_hex(hash))
            hashes.insert(it.key(), hash);
    }
    return hashes;
}
