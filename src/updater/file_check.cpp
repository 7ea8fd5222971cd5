#include "updater.h"

#include "game_paths.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QJsonValue>

void Updater::verify_file(const QString &key, const QJsonValue &entry)
{
    const QJsonObject fields = entry.toObject();
    const QString hash = fields.value(QLatin1String("hash")).toString();
    const QString path = fields.value(QLatin1String("path")).toString();

    // A manifest may never make us create, read or write anything outside the game directory.
    if (!game_paths::stays_inside(install_dir, key))
        return;
    if (!path.isEmpty() && !game_paths::stays_inside(install_dir, path))
        return;

    // Directories are made even for current files: only "path" values create them.
    const QDir game_dir(install_dir);
    if (!path.isEmpty())
        game_dir.mkpath(path);

    QFile file(game_dir.absoluteFilePath(key));
    if (!file.open(QIODevice::ReadOnly)) {
        file_queue.push_back(key);
        queued_hashes[key] = hash;
        return;
    }
    if (game_paths::md5_hex(file) != hash) {
        file_queue.push_back(key);
        queued_hashes[key] = hash;
    }
    file.close();
}
