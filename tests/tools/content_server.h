#pragma once

#include <QString>

// The demo content server (scripts/demo-server.sh) serving one content tree on a free loopback
// port with the test CA's certificate, for as long as this object lives.
class ContentServer {
public:
    ContentServer(const QString &content_dir, const QString &work_dir);
    ~ContentServer();

    bool running() const { return pid > 0; }
    QString failure() const { return error; }
    // "https://127.0.0.1:<port>/win32/"
    QString base_url() const;
    // Request lines served since start, URL-decoded, e.g. "GET /win32/manifest.json".
    QStringList requests() const;

private:
    QString prefix;
    quint16 port = 0;
    qint64 pid = 0;
    QString error;
};
