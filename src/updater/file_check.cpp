#include "updater/updater.h"

#include "core/game_paths.h"
#include "core/manifest.h"
#include "updater/content_check.h"
#include "updater/folder_maker.h"
#include "updater/on_disk_path.h"

#include <QDir>

#include <vector>

namespace {

// One entry that the check keeps, as it stands once its folders are made.
struct Checked {
    const ManifestEntry *entry;
    bool readable;        // its file may be read; otherwise it is queued unread
    bool folder_deferred; // its "path" waits for the download, past the budget of new folders
};

} // namespace

void Updater::check_files(const QVector<ManifestEntry> &files)
{
    // One walk of the game folder's links for the whole check.
    on_disk_path::Walker on_disk(install_dir);
    FolderMaker folders(install_dir, MAX_LISTED_FOLDERS);
    const QDir game_dir(install_dir);
    const bool signed_release = !release_public_key.isEmpty();

    // Links, containment and folders are settled here, one entry after another in key order,
    // so that every folder is made before any file below it is read and the budget goes to the
    // first entries; only the reading of the files is spread over threads.
    std::vector<Checked> checked;
    std::vector<content_check::Job> jobs;
    for (const ManifestEntry &entry : files) {
        // A manifest may never make us create, read or write anything outside the game
        // directory.
        if (!game_paths::entry_is_safe(install_dir, entry.key, entry.path))
            continue;

        // A link in the game folder that leads out of it is local damage, not a bad manifest:
        // the entry is not skipped but nothing is made or read through the link, and its file
        // is queued so that the update stops there with 902 and the player learns of it.
        const bool path_on_disk_inside =
            entry.path.isEmpty() ||
            on_disk.stays_inside(entry.path, on_disk_path::Walker::Last::Folder);
        const bool key_on_disk_inside = on_disk.stays_inside(entry.key);

        // Directories are made even for current files: only "path" values create them, up to
        // the check's budget of new folders.
        bool folder_deferred = false;
        if (!entry.path.isEmpty() && path_on_disk_inside)
            folder_deferred = !folders.make(entry.path);

        const bool readable = path_on_disk_inside && key_on_disk_inside;
        checked.push_back({&entry, readable, folder_deferred});
        if (readable)
            jobs.push_back({entry.key, entry.hash, entry.sha256});
    }

    const std::vector<bool> current =
        content_check::current(game_dir.absolutePath(), jobs, signed_release);
    size_t job = 0;
    for (const Checked &item : checked) {
        if (item.readable && current[job++])
            continue;
        const ManifestEntry &entry = *item.entry;
        file_queue.push_back(entry.key);
        // Only a trusted signed release gets this far with a key pinned; unsigned launchers
        // ignore "sha256".
        queued_content[entry.key] =
            ListedContent{entry.hash, entry.size, signed_release ? entry.sha256 : QString()};
        if (item.folder_deferred)
            deferred_paths[entry.key] = entry.path;
        if (!entry.chunks.isEmpty())
            queued_chunks[entry.key] = entry.chunks;
    }
}
