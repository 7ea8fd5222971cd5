#include "updater/updater.h"

#include "core/game_paths.h"
#include "core/manifest.h"
#include "updater/nested_wait.h"
#include "updater/on_disk_path.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>

void Updater::fetch_manifest(const QString &name)
{
    // A failed fetch must never show the versions of an earlier one.
    manifest_game_version.clear();
    manifest_launcher_version.clear();
    quitting = false;

    QNetworkAccessManager manager;
    QNetworkRequest request = make_request(name);
    request.setTransferTimeout(manifest_timeout_ms);
    QNetworkReply *manifest_reply = manager.get(request);
    // The body is read whole, so a server that sends without end would fill the memory. Past
    // the limit the reply is aborted, which makes it a failed fetch like any other.
    connect(manifest_reply, &QNetworkReply::downloadProgress, manifest_reply,
            [manifest_reply](qint64 received, qint64 total) {
                if (received > MANIFEST_LIMIT_BYTES || total > MANIFEST_LIMIT_BYTES)
                    manifest_reply->abort();
            });

    if (!wait_for_signal(manifest_reply, &QNetworkReply::finished))
        quitting = true;
    tls_session.keep_from(*manifest_reply);
    // An unfinished reply (the application is quitting) holds any prefix of the manifest, which
    // must not be taken for the whole.
    const bool fetched =
        manifest_reply->isFinished() && manifest_reply->error() == QNetworkReply::NoError;
    QByteArray body = fetched ? manifest_reply->readAll() : QByteArray();
    delete manifest_reply;
    if (fetched)
        process_manifest(std::move(body));
}

void Updater::process_manifest(QByteArray data)
{
    const Manifest manifest = Manifest::parse(std::move(data));
    manifest_game_version = manifest.game_version;
    manifest_launcher_version = manifest.launcher_version;

    // Without "files" the queue of the previous manifest stays as it is.
    if (!manifest.has_files)
        return;

    file_queue.clear();
    queued_content.clear();
    QSet<QString> folded_keys;
    for (const ManifestEntry &entry : manifest.files)
        folded_keys.insert(entry.key.toCaseFolded());
    // One walk of the game folder's links for the whole check.
    on_disk_path::Walker on_disk(install_dir);
    // Entries come sorted by UTF-16 code unit, which is the fetch order.
    for (const ManifestEntry &entry : manifest.files) {
        if (!game_paths::archive_is_another_key(entry.key, folded_keys))
            verify_file(entry, on_disk);
    }
}
