#include "updater/updater.h"

#include "core/file_digest.h"
#include "core/game_paths.h"
#include "core/manifest.h"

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
        !is_current(file, entry, !release_public_key.isEmpty())) {
        file_queue.push_back(entry.key);
        queued_hashes[entry.key] = entry.hash;
        // Only a trusted signed release gets this far with a key pinned; unsigned launchers
        // ignore the field.
        if (!release_public_key.isEmpty())
            queued_sha256[entry.key] = entry.sha256;
    }
}
