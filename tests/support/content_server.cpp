#include "content_server.h"

#include "content_root.h"
#include "test_tls.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QThread>
#include <QUrl>

#include <csignal>

namespace {

quint16 free_loopback_port()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

ContentServer::ContentServer(const QString &content_dir, const QString &work_dir,
                             quint16 fixed_port)
    : prefix(work_dir + QStringLiteral("/nginx"))
{
    // A port picked just before nginx binds it may be taken in between, and a fixed one may
    // still be held by a server of the previous test that is shutting down; try a few times.
    for (int attempt = 0; attempt < 3 && pid == 0; ++attempt) {
        if (attempt > 0 && fixed_port != 0)
            QThread::msleep(500);
        port = fixed_port != 0 ? fixed_port : free_loopback_port();
        QProcess script;
        script.start(QStringLiteral("bash"),
                     {QStringLiteral(WT_SOURCE_DIR "/scripts/demo-server.sh"),
                      QStringLiteral("--content"), content_dir, QStringLiteral("--port"),
                      QString::number(port), QStringLiteral("--cert-dir"), test_tls::ca_dir(),
                      QStringLiteral("--prefix"), prefix, QStringLiteral("--background")});
        if (!script.waitForFinished(30000)) {
            script.kill();
            script.waitForFinished();
            error = QStringLiteral("demo-server.sh did not return (port %1)").arg(port);
            continue;
        }
        const QByteArray out = script.readAllStandardOutput().trimmed();
        if (script.exitCode() == 0 && out.toLongLong() > 0)
            pid = out.toLongLong();
        else
            error = QStringLiteral("cannot serve on 127.0.0.1:%1: %2")
                        .arg(port)
                        .arg(QString::fromUtf8(script.readAllStandardError()));
    }
}

ContentServer::~ContentServer()
{
    if (pid <= 0)
        return;
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    // nginx is not our child; wait until it has gone so the prefix can be removed.
    for (int i = 0; i < 100 && ::kill(static_cast<pid_t>(pid), 0) == 0; ++i)
        QThread::msleep(50);
}

QString ContentServer::base_url() const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(port).arg(QLatin1String(CONTENT_ROOT));
}

QList<QByteArray> ContentServer::access_log() const
{
    QFile log(prefix + QStringLiteral("/logs/access.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = log.readAll().split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

QStringList ContentServer::requests() const
{
    QStringList lines;
    // Combined log format: ... "GET /win32/x.bz2 HTTP/1.1" 200 ...
    for (const QByteArray &line : access_log()) {
        const int start = line.indexOf('"');
        const int end = line.indexOf(" HTTP/", start);
        if (start >= 0 && end > start)
            lines << QUrl::fromPercentEncoding(line.mid(start + 1, end - start - 1));
    }
    return lines;
}

QStringList ContentServer::http_versions() const
{
    QStringList versions;
    for (const QByteArray &line : access_log()) {
        const int start = line.indexOf(" HTTP/");
        const int end = line.indexOf('"', start);
        if (start >= 0 && end > start)
            versions << QString::fromLatin1(line.mid(start + 1, end - start - 1));
    }
    return versions;
}

QStringList ContentServer::user_agents() const
{
    QStringList agents;
    // The only quoted field after the referer's (scripts/nginx-content.conf.in).
    for (const QByteArray &line : access_log()) {
        const QList<QByteArray> quoted = line.split('"');
        if (quoted.size() >= 7)
            agents << QString::fromLatin1(quoted.at(5));
    }
    return agents;
}

QList<bool> ContentServer::resumed_sessions() const
{
    QList<bool> resumed;
    // The log line ends with the TLS protocol and "r" for a resumed session, "." for a full
    // handshake (scripts/nginx-content.conf.in).
    for (const QByteArray &line : access_log())
        resumed << line.endsWith(" r");
    return resumed;
}
