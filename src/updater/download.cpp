/*
 * Downloads one archive into the install folder and returns only when the transfer has ended or
 * the application quits. Progress signals that arrive during the wait are passed on as status
 * text.
 */
#include "updater/updater.h"

#include "updater/archive_download.h"
#include "updater/download_status.h"
#include "updater/nested_wait.h"

#include <QNetworkAccessManager>

bool Updater::download_file(const QString &name, qint64 listed_size)
{
    ArchiveDownload download(install_dir, name, listed_size);
    download.open();
    connect(&download, &ArchiveDownload::progressed, this, &Updater::report_file_progress);
    const bool ended = wait_for_signal(&download, &ArchiveDownload::ended, [&] {
        download.start(std::make_unique<QNetworkAccessManager>(), make_request(name));
    });
    // Asked whether or not the wait saw ended(): a failure leaves as an exception, so false means
    // only an unfinished transfer.
    if (download.conclude(tls_session))
        return true;
    // Not ended: the application is quitting in the middle of the transfer.
    if (!ended)
        quitting = true;
    return false;
}

void Updater::report_file_progress(qint64 bytes_read, qint64 bytes_total)
{
    emit download_progress(bytes_read, bytes_total,
                           download_status(file_index, file_count, bytes_read, bytes_total));
}
