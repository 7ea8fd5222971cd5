// The launcher's requests leave without Nagle's wait: the socket Qt's HTTP channel opens for a
// download has TCP_NODELAY set, while other kinds of connection work as before.

#include "test_server.h"
#include "test_tls.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <memory>

namespace {

// The process's own TCP sockets connected to 127.0.0.1:`port`: the client ends of its
// connections to the test server (the server's ends have `port` as their own).
QList<int> client_sockets_to(quint16 port)
{
    QList<int> found;
    const QStringList descriptors = QDir("/proc/self/fd").entryList(QDir::Files | QDir::System);
    for (const QString &name : descriptors) {
        const int fd = name.toInt();
        struct stat status {};
        if (fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode))
            continue;
        sockaddr_in peer{}, own{};
        socklen_t peer_length = sizeof peer, own_length = sizeof own;
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peer_length) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr *>(&own), &own_length) != 0)
            continue;
        if (peer.sin_family == AF_INET && ntohs(peer.sin_port) == port &&
            ntohs(own.sin_port) != port)
            found << fd;
    }
    return found;
}

int no_delay(int fd)
{
    int value = -1;
    socklen_t length = sizeof value;
    if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length) != 0)
        return -1;
    return value;
}

} // namespace

class LowDelayTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { test_tls::trust_test_ca(); }
    void download_connections_send_at_once();
    void local_and_datagram_sockets_still_work();
};

void LowDelayTest::download_connections_send_at_once()
{
    // Given a server that takes the request and keeps the connection open,
    TestServer server;
    QVERIFY2(server.start(), qPrintable(server.failure()));
    TestServer::Route silence;
    silence.behaviour = TestServer::Behaviour::Stall;
    server.serve(content_path("a.dat.bz2"), silence);

    // when Qt's network manager fetches an archive from it,
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(
        manager.get(QNetworkRequest(QUrl(server.base_url() + "a.dat.bz2"))));
    QTRY_COMPARE_WITH_TIMEOUT(server.request_count(content_path("a.dat.bz2")), 1, 10000);

    // the connection that carried the request sends small writes without waiting.
    const QList<int> clients = client_sockets_to(server.serverPort());
    QCOMPARE(clients.size(), 1);
    QCOMPARE(no_delay(clients.first()), 1);
    reply->abort();
}

void LowDelayTest::local_and_datagram_sockets_still_work()
{
    // The single-instance guard's local socket connects as always.
    QTemporaryDir folder;
    QLocalServer local_server;
    QVERIFY(local_server.listen(folder.filePath("guard")));
    QLocalSocket local;
    local.connectToServer(local_server.fullServerName());
    QVERIFY(local.waitForConnected(5000));
    QVERIFY(local_server.waitForNewConnection(5000));

    // A connected datagram socket is no stream and gets no stream option; it still sends.
    QUdpSocket receiver;
    QVERIFY(receiver.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QUdpSocket sender;
    sender.connectToHost(QHostAddress::LocalHost, receiver.localPort());
    QVERIFY(sender.waitForConnected(5000));
    QCOMPARE(sender.write("ping"), qint64(4));
    QTRY_VERIFY_WITH_TIMEOUT(receiver.hasPendingDatagrams(), 5000);
}

QTEST_MAIN(LowDelayTest)
#include "tst_low_delay.moc"
