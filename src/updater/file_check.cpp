#include "updater/updater.h"

#include "core/file_digest.h"
#include "core/game_paths.h"
#include "core/manifest.h"
#include "updater/folder_maker.h"
#include "updater/on_disk_path.h"

#include <QDir>
#include <QFile>

namespace {

// A signed release lists SHA-256 as well, and a file is current only when both digests match:
// otherwise a file made to share the listed MD5, once on disk, would pass every later check.
bool is_current(QFile &file, const ManifestEntry &entry, bool signed_release)
{
    if (!signed_release)
        return file_digest::matches(entry.hash, file_digest::md5_hex(file));
    const file_digest::Digests digests = file_digest::md5_and_sha256_hex(file);
    return file_digest::matches(entry.hash, digests.md5_hex) && digests.sha256_hex == entry.sha256;
}

} // namespace

void Updater::verify_file(const ManifestEntry &entry, on_disk_path::Walker &on_disk,
                          FolderMaker &folders)
{
    // A manifest may never make us create, read or write anything outside the game directory.
    if (!game_paths::entry_is_safe(install_dir, entry.key, entry.path))
        return;

    // A link in the game folder that leads out of it is local damage, not a bad manifest: the
    // entry is not skipped but nothing is made or read through the link, and its file is queued
    // so that the update stops there with 902 and the player learns of it.
    const bool path_on_disk_inside =
        entry.path.isEmpty() ||
        on_disk.stays_inside(entry.path, on_disk_path::Walker::Last::Folder);
    const bool key_on_disk_inside = on_disk.stays_inside(entry.key);

    // Directories are made even for current files: only "path" values create them, up to the
    // check's budget of new folders.
    const QDir game_dir(install_dir);
    bool folder_deferred = false;
    if (!entry.path.isEmpty() && path_on_disk_inside)
        folder_deferred = !folders.make(entry.path);

    QFile file(game_dir.absoluteFilePath(entry.key));
    const bool signed_release = !release_public_key.isEmpty();
    if (!path_on_disk_inside || !key_on_disk_inside || !file.open(QIODevice::ReadOnly) ||
        !is_current(file, entry, signed_release)) {
        file_queue.push_back(entry.key);
        // Only a trusted signed release gets this far with a key pinned; unsigned launchers
        // ignore "sha256".
        queued_content[entry.key] =
            ListedContent{entry.hash, entry.size, signed_release ? entry.sha256 : QString()};
        if (folder_deferred)
            deferred_paths[entry.key] = entry.path;
    }
}
