#include "updater/updater.h"

#include "core/file_digest.h"
#include "core/game_paths.h"
#include "core/manifest.h"

#include <QDir>
#include <QFile>

void Updater::verify_file(const ManifestEntry &entry)
{
    // A manifest may never make us create, read or write anything outside the game directory.
    if (!game_paths::entry_is_safe(install_dir, entry.key, entry.path))
        return;

    // Directories are made even for current files: only "path" values create them.
    const QDir game_dir(install_dir);
    if (!entry.path.isEmpty())
        game_dir.mkpath(entry.path);

    QFile file(game_dir.absoluteFilePath(entry.key));
    if (!file.open(QIODevice::ReadOnly) ||
        !file_digest::matches(entry.hash, file_digest::md5_hex(file))) {
        file_queue.push_back(entry.key);
        queued_hashes[entry.key] = entry.hash;
    }
}
