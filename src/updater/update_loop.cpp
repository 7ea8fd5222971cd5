#include "updater/updater.h"

#include "updater/download_error.h"
#include "updater/nested_wait.h"
#include "updater/update_lock.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent>

bool Updater::update_files()
{
    // Once the application is quitting nothing new starts, not even an update of nothing: the
    // caller would take true for leave to start the game.
    if (quitting)
        return false;

    // Two launchers writing the same archives and files would wreck each other's work, so a run
    // that writes holds this lock throughout. Even with nothing to fetch here (the manifest may
    // not have arrived) a held lock means the game's files are being written right now, and the
    // game must not start on them. A lock that cannot be made at all is no reason to stop: the
    // downloads meet the same obstacle and report it as they always have.
    UpdateLock lock(install_dir);
    if (lock.acquire() == UpdateLock::Outcome::HeldElsewhere) {
        emit another_update_running();
        return false;
    }
    file_count = static_cast<unsigned int>(file_queue.size());
    if (file_count == 0)
        return true;
    file_index = 1;

    while (!file_queue.empty()) {
        const QString path = file_queue.front();
        const QString archive = path + QStringLiteral(".bz2");

        try {
            if (!download_file(archive))
                return false; // quitting; the file stays queued for the next run
        } catch (const DownloadError &error) {
            emit download_error(error.code(), QString::fromUtf8(error.what()));
            return false;
        }

        const auto listed = queued_content.find(path);
        const ListedContent expected =
            listed != queued_content.end() ? listed->second : ListedContent();

        try {
            // Connected before the task starts, so even an extraction that fails at once is
            // seen: its queued signal waits in the event queue until the wait picks it up.
            QFuture<void> task;
            const bool signalled = wait_for_signal(this, &Updater::extract_finished, [&] {
                task = QtConcurrent::run(QThreadPool::globalInstance(), this,
                                         &Updater::extract_archive, archive, path, expected);
            });
            if (!signalled)
                quitting = true;
            // The worker signals just before it returns or throws; this bridges that gap and
            // rethrows its error here, on the GUI thread. When the application is quitting it
            // also keeps the worker from outliving this object: the archive is whole, so the
            // file is finished rather than left half-written.
            task.waitForFinished();
        } catch (const DownloadThreadError &error) {
            if (quitting)
                return false;
            emit download_error(error.error().code(), QString::fromUtf8(error.error().what()));
            return false;
        }

        file_queue.pop_front();
        queued_content.erase(path);
        ++file_index;
        if (quitting)
            return false;
    }
    return true;
}
