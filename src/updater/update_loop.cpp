#include "updater/updater.h"

#include "updater/download_error.h"

#include <QEventLoop>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent>

bool Updater::update_files()
{
    file_count = static_cast<unsigned int>(file_queue.size());
    if (file_count == 0)
        return true;
    file_index = 1;

    while (!file_queue.empty()) {
        const QString path = file_queue.front();
        const QString archive = path + QStringLiteral(".bz2");

        try {
            download_file(archive);
        } catch (const DownloadError &error) {
            emit download_error(error.code(), QString::fromUtf8(error.what()));
            return false;
        }

        const auto hash = queued_hashes.find(path);
        const QString expected_md5 = hash != queued_hashes.end() ? hash->second : QString();

        try {
            // Connected before the task starts, so even an extraction that fails at once is
            // seen: its queued quit() waits in the event queue until exec() picks it up.
            QEventLoop loop;
            connect(this, SIGNAL(extract_finished()), &loop, SLOT(quit()));
            QFuture<void> task =
                QtConcurrent::run(QThreadPool::globalInstance(), this, &Updater::extract_archive,
                                  archive, path, expected_md5);
            loop.exec();
            // The worker signals just before it returns or throws; this bridges that gap and
            // rethrows its error here, on the GUI thread.
            task.waitForFinished();
        } catch (const DownloadThreadError &error) {
            emit download_error(error.error().code(), QString::fromUtf8(error.error().what()));
            return false;
        }

        file_queue.pop_front();
        queued_hashes.erase(path);
        ++file_index;
    }
    return true;
}
