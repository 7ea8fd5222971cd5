#include "updater/updater.h"

#include "core/constants.h"
#include "core/game_paths.h"
#include "updater/download_error.h"
#include "updater/nested_wait.h"
#include "updater/on_disk_path.h"
#include "updater/update_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent>

void Updater::report(const DownloadError &error)
{
    failure_cause = error.cause();
    emit download_error(error.code(), QString::fromUtf8(error.what()));
}

// The archive and partial file of a key that a killed launcher was fetching. The key may have
// left the manifest since, so nothing else would ever remove them; a listed game file that
// happens to carry the archive's name is left alone.
void Updater::remove_leftovers_of(const QString &key)
{
    if (key.isEmpty() || !game_paths::entry_is_safe(install_dir, key, QString()) ||
        !on_disk_path::stays_inside(install_dir, key))
        return;
    const QString archive = key + QStringLiteral(".bz2");
    if (!listed_keys.contains(archive.toCaseFolded()))
        QFile::remove(install_dir + QLatin1Char('/') + archive);
    QFile::remove(install_dir + QLatin1Char('/') + game_paths::partial_name_of(key));
}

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
    // downloads meet the same obstacle and report it as they always have. On a first install
    // the lock lives in a game folder that nothing has made yet, so it is made first: without
    // it a second launcher would install beside this one, unlocked.
    if (!file_queue.empty())
        QDir().mkpath(install_dir);
    UpdateLock lock(install_dir);
    switch (lock.acquire()) {
    case UpdateLock::Outcome::HeldElsewhere:
        emit another_update_running();
        return false;
    case UpdateLock::Outcome::Blocked:
        report(DownloadError(902,
                             OPEN_FOR_WRITE_ERROR.arg(QLatin1String(game_paths::UPDATE_LOCK_NAME)),
                             FailureCause::LockInTheWay));
        return false;
    case UpdateLock::Outcome::Held:
    case UpdateLock::Outcome::Unavailable:
        break;
    }
    remove_leftovers_of(lock.left_behind());
    file_count = static_cast<unsigned int>(file_queue.size());
    if (file_count == 0)
        return true;
    file_index = 1;

    while (!file_queue.empty()) {
        const QString path = file_queue.front();
        const QString archive = path + QStringLiteral(".bz2");
        const auto listed = queued_content.find(path);
        const ListedContent expected =
            listed != queued_content.end() ? listed->second : ListedContent();

        try {
            // Its archive or partial file would overwrite another listed file.
            if (colliding_keys.contains(path))
                throw DownloadError(902, OPEN_FOR_WRITE_ERROR.arg(QFileInfo(path).fileName()));
            // The check makes only so many folders; one it left out is made now that its file
            // is fetched, never through a link out of the game folder.
            const auto deferred = deferred_paths.find(path);
            if (deferred != deferred_paths.end() &&
                on_disk_path::stays_inside(install_dir, deferred->second))
                QDir(install_dir).mkpath(deferred->second);
            lock.set_in_flight(path);
            if (!download_file(archive, expected.size))
                return false; // quitting; the file stays queued for the next run
        } catch (const DownloadError &error) {
            report(error);
            return false;
        }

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
            report(error.error());
            return false;
        }
        file_queue.pop_front();
        queued_content.erase(path);
        deferred_paths.erase(path);
        ++file_index;
        if (quitting)
            return false;
    }
    return true;
}
