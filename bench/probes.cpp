/*
 * Answers three separate questions about what surrounds the contenders: whether a socket opened
 * here already has TCP_NODELAY, which key exchange group a TLS handshake settles on, and how many
 * requests resumed a session. The functions share no state and can be called in any order, but the
 * TLS probe needs the server listening and the session report needs a log that already holds the
 * requests. The first two return their answer; the last prints a line to `out`.
 */
#include "probes.h"

#include "comparison.h"
#include "test_tls.h"

#include <QFile>
#include <QProcess>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

bool connections_send_without_delay()
{
    // Nothing calls accept(): the kernel completes the handshake for a listening socket by itself,
    // so one thread can play both ends.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int on = 0;
    socklen_t on_length = sizeof on;
    // The order matters: bind() with port 0 picks a free port, and getsockname() writes it into
    // `address` before connect() reads it.
    const bool connected =
        listener >= 0 && client >= 0 &&
        bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        listen(listener, 1) == 0 &&
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0 &&
        connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        getsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, &on_length) == 0;
    if (listener >= 0)
        close(listener);
    if (client >= 0)
        close(client);
    // A step that failed gives false, the same answer as an option that is off.
    return connected && on != 0;
}

QString negotiated_tls_group(quint16 port)
{
    QProcess client;
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral("openssl"),
                 {"s_client", "-connect", QString("127.0.0.1:%1").arg(port), "-servername",
                  "localhost", "-CAfile", test_tls::ca_dir() + "/ca.pem"});
    if (!client.waitForStarted(10000))
        return QStringLiteral("unknown (no openssl command)");
    // s_client reads its standard input after the handshake; the end of input makes it quit
    // instead of waiting.
    client.closeWriteChannel();
    if (!client.waitForFinished(30000)) {
        client.kill();
        client.waitForFinished();
        return QStringLiteral("unknown (openssl s_client did not finish)");
    }
    // "Server Temp Key: ECDH, prime256v1, 256 bits", then "New, TLSv1.3, Cipher is ...".
    QString group, protocol;
    // Only the first match of each kind counts. "Server Temp Key: X25519, 253 bits" gives "X25519,
    // 253 bits" and "New, TLSv1.3, Cipher is ..." gives "TLSv1.3", so the result reads "X25519,
    // 253 bits (TLSv1.3)".
    for (const QString &line : QString::fromLocal8Bit(client.readAll()).split('\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith("Server Temp Key:") && group.isEmpty())
            group = trimmed.section(':', 1).trimmed();
        if (trimmed.startsWith("New, ") && protocol.isEmpty())
            protocol = trimmed.section(',', 1, 1).trimmed();
    }
    if (group.isEmpty())
        return QStringLiteral("unknown (openssl s_client named no server temporary key)");
    return protocol.isEmpty() ? group : QString("%1 (%2)").arg(group, protocol);
}

void report_sessions(const QString &access_log)
{
    QFile log(access_log);
    int requests = 0, resumed = 0;
    if (log.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : log.readAll().split('\n')) {
            // The opening quote ties the match to the start of a quoted field; other clients'
            // requests are left out of both counts.
            if (!line.contains("\"WT-Launcher/"))
                continue;
            ++requests;
            resumed += line.endsWith(" r");
        }
    }
    out << QString("TLS: %1 of the launcher's %2 requests resumed a session (nginx's log); each "
                   "update process starts with one full handshake")
               .arg(resumed)
               .arg(requests)
        << Qt::endl;
}

} // namespace bench
