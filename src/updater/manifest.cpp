#include "updater/updater.h"

#include "core/game_paths.h"
#include "core/manifest.h"

#include <QSet>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

void Updater::fetch_manifest(const QString &name)
{
    // A failed fetch must never show the versions of an earlier one.
    manifest_game_version.clear();
    manifest_launcher_version.clear();

    QNetworkAccessManager manager;
    QNetworkRequest request = make_request(name);
    request.setTransferTimeout(manifest_timeout_ms);
    QNetworkReply *manifest_reply = manager.get(request);

    QEventLoop loop;
    connect(&manager, SIGNAL(finished(QNetworkReply *)), &loop, SLOT(quit()));
    loop.exec();

    if (manifest_reply->error() == QNetworkReply::NoError)
        process_manifest(manifest_reply->readAll());
    delete manifest_reply;
}

void Updater::process_manifest(const QByteArray &data)
{
    const Manifest manifest = Manifest::parse(data);
    manifest_game_version = manifest.game_version;
    manifest_launcher_version = manifest.launcher_version;

    // Without "files" the queue of the previous manifest stays as it is.
    if (!manifest.has_files)
        return;

    file_queue.clear();
    queued_hashes.clear();
    QSet<QString> folded_keys;
    for (const ManifestEntry &entry : manifest.files)
        folded_keys.insert(entry.key.toCaseFolded());
    // Entries come sorted by UTF-16 code unit, which is the fetch order.
    for (const ManifestEntry &entry : manifest.files) {
        if (!game_paths::archive_is_another_key(entry.key, folded_keys))
            verify_file(entry);
    }
}
