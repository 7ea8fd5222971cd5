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
    int entry;            // in the listed files
    bool readable;        // its file may be read; otherwise it is queued unread
    bool folder_deferred; // its "path" waits for the download, past the budget of new folders
};

} // namespace

void Updater::check_files()
{
    // One walk of the game folder's links for the whole check.
    on_disk_path::Walker on_disk(install_dir);
    FolderMaker folders(install_dir, MAX_LISTED_FOLDERS);
    queued_signed = !release_public_key.isEmpty();

    // Links, containment and folders are settled here, one entry after another in key order,
    // so that every folder is made before any file below it is read and the budget goes to the
    // first entries; only the reading of the files is spread over threads.
    std::vector<Checked> checked;
    std::vector<const ManifestEntry *> readable;
    for (int index = 0; index < listed_files.size(); ++index) {
        const ManifestEntry &entry = listed_files[index];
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

        const bool may_read = path_on_disk_inside && key_on_disk_inside;
        checked.push_back({index, may_read, folder_deferred});
        if (may_read)
            readable.push_back(&entry);
    }

    const std::vector<bool> current =
        content_check::current(QDir(install_dir).absolutePath(), readable, queued_signed);
    size_t read = 0;
    for (const Checked &item : checked) {
        if (item.readable && current[read++])
            continue;
        file_queue.push_back({item.entry, item.folder_deferred});
    }
    release_listed_files_when_done();
}

// Nothing points into the list once the queue is empty: a game of many files, all in place,
// must not keep its manifest in memory while it is played.
void Updater::release_listed_files_when_done()
{
    if (file_queue.empty())
        listed_files = QVector<ManifestEntry>();
}

ListedContent Updater::listed_content(const ManifestEntry &entry) const
{
    // Only a trusted signed release gets this far with a key pinned; unsigned launchers ignore
    // "sha256".
    return {entry.hash.text(), entry.size, queued_signed ? entry.sha256 : QString()};
}
