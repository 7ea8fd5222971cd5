#include "updater.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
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
    if (manifest_reply->error() == QNetworkReply::NoError)
        process_manifest(manifest_reply->readAll());
    delete manifest_reply;
}

void Updater::process_manifest(const QByteArray &data)
{
    const QJsonObject manifest = QJsonDocument::fromJson(data).object();

    if (manifest.contains(QLatin1String("game-version")))
        manifest_game_version = manifest.value(QLatin1String("game-version")).toString();
    if (manifest.contains(QLatin1String("launcher-version")))
        manifest_launcher_version = manifest.value(QLatin1String("launcher-version")).toString();

    // Without "files" the queue of the previous manifest stays as it is.
    if (!manifest.contains(QLatin1String("files")))
        return;

    file_queue.clear();
    queued_hashes.clear();
    const QJsonObject files = manifest.value(QLatin1String("files")).toObject();
    // keys() comes sorted by UTF-16 code unit, which is the fetch order.
    const QStringList keys = files.keys();
    for (const QString &key : keys)
        verify_file(key, files.value(key));
}
