#include "release_manifest.h"

#include "core/constants.h"
#include "core/manifest.h"

#include <QCryptographicHash>

QByteArray release_manifest(const QMap<QString, QByteArray> &files, const QString &path)
{
    Manifest manifest;
    manifest.game_version = QStringLiteral("1.4");
    manifest.launcher_version = LAUNCHER_VERSION;
    manifest.has_files = true;
    manifest.files_is_object = true;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        ManifestEntry entry;
        entry.key = it.key();
        entry.hash = QString::fromLatin1(
            QCryptographicHash::hash(it.value(), QCryptographicHash::Md5).toHex());
        entry.path = path;
        manifest.files.append(entry);
    }
    return manifest.to_json();
}
