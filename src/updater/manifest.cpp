#include "updater/updater.h"

#include "core/manifest.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

void Updater::fetch_manifest(const QString &name)
{
    // A failed fetch must never show the versions of an earlier one.
    manifest_game_version.clear();
    manifest_launcher_version.clear();

    QNetworkAccessManager manager;
    QNetworkReply *manifest_reply = manager.get(make_request(name));

    QEventLoop loop;
    connect(&manager, SIGNAL(finished(QNetworkReply *)), &loop, SLOT(quit()));
    loop.exec();

    tls_session.keep_from(*manifest_reply);
    const bool fetched = manifest_reply->error() == QNetworkReply::NoError;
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
    queued_hashes.clear();
    // Entries come sorted by UTF-16 code unit, which is the fetch order.
    for (const ManifestEntry &entry : manifest.files)
        verify_file(entry);
}
