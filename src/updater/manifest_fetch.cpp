#include "updater/updater.h"

#include "core/content_names.h"
#include "core/game_paths.h"
#include "core/manifest.h"
#include "updater/nested_wait.h"
#include "updater/reply_failure.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTimer>

#include <memory>

#include <utility>

bool Updater::fetch_manifest(const QString &name)
{
    // A failed fetch must never show the versions of an earlier one.
    manifest_game_version.clear();
    manifest_launcher_version.clear();
    quitting = false;
    fetch_cause = FailureCause::Unknown;

    const QDeadlineTimer deadline(manifest_deadline_ms);
    QByteArray manifest;
    if (!fetch_whole(name, manifest, deadline))
        return false;
    // A signed release is used whole or not at all: any doubt about it counts as a failed fetch.
    if (!release_public_key.isEmpty()) {
        QByteArray signature;
        if (!fetch_whole(content_names::signature_of(name), signature, deadline) ||
            !release_is_trusted(manifest, signature))
            return false;
    }
    process_manifest(std::move(manifest));
    return true;
}

// One small document below the base URL, read whole; false on any network or HTTP error.
bool Updater::fetch_whole(const QString &name, QByteArray &body, const QDeadlineTimer &deadline)
{
    if (deadline.hasExpired())
        return false;
    // One at a time, every request has a manager of its own; with several archives in flight the
    // manifest goes over the connections that the archives then take.
    std::unique_ptr<QNetworkAccessManager> own_manager;
    QNetworkAccessManager *manager = kept_alive.get();
    if (!manager) {
        own_manager = std::make_unique<QNetworkAccessManager>();
        manager = own_manager.get();
    }
    QNetworkRequest request = make_request(name);
    request.setTransferTimeout(manifest_timeout_ms);
    QNetworkReply *document_reply = manager->get(request);
    reply_failure::watch(document_reply);
    // The time-out above only notices silence; this ends a reply that keeps trickling.
    QTimer::singleShot(static_cast<int>(deadline.remainingTime()), document_reply,
                       &QNetworkReply::abort);
    // The body is read whole, so a server that sends without end would fill the memory. Past
    // the limit the reply is aborted, which makes it a failed fetch like any other.
    connect(document_reply, &QNetworkReply::downloadProgress, document_reply,
            [document_reply](qint64 received, qint64 total) {
                if (received > MANIFEST_LIMIT_BYTES || total > MANIFEST_LIMIT_BYTES)
                    document_reply->abort();
            });

    // Taken as it arrives: read only at the end, the reply's buffers and the text made of them
    // would be held at once, twice the manifest.
    QByteArray received;
    connect(document_reply, &QIODevice::readyRead, document_reply,
            [document_reply, &received] { received += document_reply->readAll(); });

    if (!wait_for_signal(document_reply, &QNetworkReply::finished))
        quitting = true;
    tls_session.keep_from(*document_reply);
    // An unfinished reply (the application is quitting) holds any prefix of the document, which
    // must not be taken for the whole.
    const bool fetched =
        document_reply->isFinished() && document_reply->error() == QNetworkReply::NoError;
    if (fetched) {
        received += document_reply->readAll();
        body = std::move(received);
    } else if (document_reply->isFinished())
        fetch_cause = reply_failure::cause_of(*document_reply);
    delete document_reply;
    return fetched;
}

void Updater::process_manifest(QByteArray data)
{
    Manifest manifest = Manifest::parse(std::move(data));
    manifest_game_version = manifest.game_version;
    manifest_launcher_version = manifest.launcher_version;

    // Without "files" the queue of the previous manifest stays as it is.
    if (!manifest.has_files)
        return;

    file_queue.clear();
    colliding_keys.clear();
    // Entries come sorted by UTF-16 code unit, which is the fetch order.
    listed_files = std::move(manifest.files);
    QVector<QString> installed_keys;
    installed_keys.reserve(listed_files.size());
    // The launcher's own names are never installed, so they collide with nothing.
    for (const ManifestEntry &entry : qAsConst(listed_files)) {
        if (game_paths::launcher_name_problem(entry.key).isEmpty())
            installed_keys.append(entry.key);
    }
    listed_keys = game_paths::FoldedKeys(std::move(installed_keys));
    // A key whose archive or partial file is another key's file is checked like any other;
    // should it need fetching, the update stops there with an error instead of overwriting the
    // other file.
    for (const ManifestEntry &entry : qAsConst(listed_files)) {
        if (game_paths::archive_is_another_key(entry.key, listed_keys))
            colliding_keys.insert(entry.key);
    }
    // Keys that are one file on this system (by case, or a trailing dot, on Windows) would each
    // overwrite the other's content, and one of them would be fetched again at every Play: all
    // of them collide. Where names are exact, the manifest's keys are distinct already.
    if (game_paths::THIS_SYSTEM != game_paths::NameRules::Exact) {
        QHash<QString, QString> key_of_file;
        for (const ManifestEntry &entry : qAsConst(listed_files)) {
            const QString form = game_paths::same_file_form(entry.key);
            const auto known = key_of_file.constFind(form);
            if (known == key_of_file.constEnd()) {
                key_of_file.insert(form, entry.key);
                continue;
            }
            colliding_keys.insert(*known);
            colliding_keys.insert(entry.key);
        }
    }
    check_files();
}
