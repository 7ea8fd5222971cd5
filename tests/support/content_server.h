#pragma once

#include "content_root.h"

#include <QString>
#include <QStringList>

// The demo content server (scripts/demo-server.sh) serving one content tree on a loopback port
// with the test CA's certificate, for as long as this object lives.
class ContentServer {
public:
    // `port` 0 picks a free port. Launchers built for tests expect WT_TEST_CONTENT_PORT.
    ContentServer(const QString &content_dir, const QString &work_dir, quint16 port = 0);
    ~ContentServer();

    bool running() const { return pid > 0; }
    QString failure() const { return error; }
    // "https://127.0.0.1:<port>" and CONTENT_ROOT
    QString base_url() const;
    // Request lines served since start, URL-decoded, e.g. "GET /win32/manifest.json".
    QStringList requests() const;
    // For each request served since start, in order: the HTTP version it was answered in
    // ("HTTP/1.1", or "HTTP/2.0" for a client that allowed it).
    QStringList http_versions() const;
    // For each request served since start, in order: its User-Agent header.
    QStringList user_agents() const;
    // For each request served since start, in order: whether its TLS connection resumed an
    // earlier session instead of a full handshake.
    QList<bool> resumed_sessions() const;

private:
    QList<QByteArray> access_log() const;

    QString prefix;
    quint16 port = 0;
    qint64 pid = 0;
    QString error;
};

// The line requests() lists for a GET of `relative` in the content tree:
// content_get("manifest.json") is "GET /win32/manifest.json".
inline QString content_get(const QString &relative)
{
    return QStringLiteral("GET ") + QLatin1String(CONTENT_ROOT) + relative;
}
