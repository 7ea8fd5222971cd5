#include "updater/updater.h"

#include "core/constants.h"
#include "core/game_folder.h"

#include <QNetworkAccessManager>
#include <QStringList>

#include <algorithm>

Updater::Updater(QUrl base_url) : install_dir(game_folder::path()), base_url(std::move(base_url)) {}

Updater::~Updater() = default;

QString Updater::game_version() const
{
    return manifest_game_version;
}

QString Updater::launcher_version() const
{
    return manifest_launcher_version;
}

FailureCause Updater::last_failure_cause() const
{
    return failure_cause;
}

FailureCause Updater::last_fetch_cause() const
{
    return fetch_cause;
}

QString Updater::install_directory() const
{
    return install_dir;
}

std::vector<QString> Updater::pending_files() const
{
    std::vector<QString> keys;
    keys.reserve(file_queue.size());
    for (const QueuedFile &queued : file_queue)
        keys.push_back(listed_files[queued.entry].key);
    return keys;
}

unsigned int Updater::current_file_index() const
{
    return file_index;
}

unsigned int Updater::current_file_count() const
{
    return file_count;
}

void Updater::set_transfer_timeout(int milliseconds)
{
    transfer_timeout_ms = milliseconds;
}

void Updater::set_manifest_timeout(int milliseconds)
{
    manifest_timeout_ms = milliseconds;
}

void Updater::set_manifest_deadline(int milliseconds)
{
    manifest_deadline_ms = milliseconds;
}

void Updater::set_downloads_in_flight(int count)
{
    in_flight_limit = std::clamp(count, 1, MAX_DOWNLOADS_IN_FLIGHT);
    if (in_flight_limit > 1)
        kept_alive = std::make_unique<QNetworkAccessManager>();
    else
        kept_alive.reset();
}

void Updater::set_chunk_reuse(bool reuse)
{
    chunk_reuse = reuse;
}

void Updater::set_release_public_key(const QByteArray &public_key_line)
{
    release_public_key = public_key_line;
}

namespace {

// A key is a file name, not URL text: "#", "?" and "%" are ordinary characters in it and must
// reach the server inside the path, naming the same file. Each segment is encoded on its own so
// the "/" between them stays a separator.
QString url_path_of(const QString &relative)
{
    QStringList segments = relative.split(QLatin1Char('/'));
    for (QString &segment : segments)
        segment = QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return segments.join(QLatin1Char('/'));
}

} // namespace

// Names are appended to the base URL as text, so the base must end with its slash. The base is
// configured URL text and is kept as it is; only the name is encoded.
QNetworkRequest Updater::make_request(const QString &name) const
{
    QNetworkRequest request(QUrl(base_url.toString() + url_path_of(name), QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::UserAgentHeader, USER_AGENT);
    // An archive is compressed already; asked for as it is, a server has no reason to encode
    // it again, and a small encoded answer can never decode into far more on this side.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(transfer_timeout_ms);
    tls_session.apply_to(request);
    return request;
}
