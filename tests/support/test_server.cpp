/*
 * Accepts TLS connections, cuts the incoming bytes into requests, records each one and writes the
 * answer its path is routed to, or a 404 page. start() has to load the certificate and key before
 * it listens, since each new socket is given both. From then on readyRead drives the work: a
 * buffer per connection collects bytes until a blank line ends a request head, which is recorded
 * and then answered. Slow answers run from timers and socket signals instead of waiting, because
 * the client may share this thread.
 */
#include "test_server.h"

#include "content_root.h"
#include "test_tls.h"

#include <QFile>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>

namespace {

QByteArray status_line(int status)
{
    static const QHash<int, QByteArray> reasons = {{200, "OK"},
                                                   {302, "Found"},
                                                   {403, "Forbidden"},
                                                   {404, "Not Found"},
                                                   {500, "Internal Server Error"}};
    // A status outside the table still gets a valid line: 503 becomes "HTTP/1.1 503 Status".
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasons.value(status, "Status") +
           "\r\n";
}

// Ends with the blank line, so callers append body bytes directly. The announced length is that of
// the whole route.body even if the caller sends less, which lets a client notice a cut answer.
QByteArray head(const TestServer::Route &route, bool keep_alive = false)
{
    // Without a length the body ends where the server closes the connection.
    const QByteArray length = route.announce_length
                                  ? "\r\nContent-Length: " + QByteArray::number(route.body.size())
                                  : QByteArray();
    const QByteArray encoding = route.content_encoding.isEmpty()
                                    ? QByteArray()
                                    : "\r\nContent-Encoding: " + route.content_encoding;
    return status_line(route.status) + "Content-Type: " + route.content_type + length + encoding +
           (keep_alive ? "\r\nConnection: keep-alive\r\n\r\n" : "\r\nConnection: close\r\n\r\n");
}

const QByteArray NOT_FOUND_PAGE = "<html>\r\n<head><title>404 Not Found</title></head>\r\n"
                                  "<body>\r\n<center><h1>404 Not Found</h1></center>\r\n"
                                  "</body>\r\n</html>\r\n";

} // namespace

TestServer::TestServer(QObject *parent) : QTcpServer(parent) {}

TestServer::~TestServer() = default;

bool TestServer::start(quint16 port)
{
    const QString dir = test_tls::ca_dir();
    QFile cert_file(dir + "/server.pem");
    QFile key_file(dir + "/server.key");
    if (!cert_file.open(QIODevice::ReadOnly) || !key_file.open(QIODevice::ReadOnly)) {
        failure_text = QStringLiteral("no test certificate in %1").arg(dir);
        return false;
    }
    certificate = QSslCertificate(cert_file.readAll(), QSsl::Pem);
    // The key is read as an elliptic curve key; one of another algorithm loads as null and fails
    // the check below.
    key = QSslKey(key_file.readAll(), QSsl::Ec, QSsl::Pem);
    if (certificate.isNull() || key.isNull()) {
        failure_text = QStringLiteral("the test certificate in %1 does not load").arg(dir);
        return false;
    }
    if (listen(QHostAddress::LocalHost, port))
        return true;
    // A fixed port is one a launcher has compiled in; "address in use" alone would not say
    // which port, nor that another program (or another copy of the suite) holds it.
    failure_text = port == 0 ? QStringLiteral("cannot listen on 127.0.0.1: %1").arg(errorString())
                             : QStringLiteral("cannot listen on 127.0.0.1:%1, the port the "
                                              "launchers of these tests are built for: %2")
                                   .arg(port)
                                   .arg(errorString());
    return false;
}

QString TestServer::base_url() const
{
    return QStringLiteral("https://127.0.0.1:%1%2")
        .arg(serverPort())
        .arg(QLatin1String(CONTENT_ROOT));
}

void TestServer::serve(const QByteArray &path, const Route &route)
{
    // Replaces an earlier route for the same path, so a test can change an answer between two
    // requests. Paths are matched byte for byte against the request line, query and URL encoding
    // included.
    routes.insert(path, route);
}

void TestServer::serve(const QByteArray &path, const QByteArray &body, int status)
{
    Route route;
    route.body = body;
    route.status = status;
    serve(path, route);
}

void TestServer::clear_routes()
{
    routes.clear();
}

QList<TestServer::Request> TestServer::requests() const
{
    return recorded;
}

int TestServer::request_count(const QByteArray &path) const
{
    int count = 0;
    for (const Request &request : recorded)
        count += request.path == path;
    return count;
}

void TestServer::clear_requests()
{
    recorded.clear();
}

void TestServer::incomingConnection(qintptr descriptor)
{
    // Counted before the handshake, so a client that then refuses the certificate counts too.
    ++connections;
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(certificate);
    socket->setPrivateKey(key);
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // Handshake failures (a client that does not trust us) just drop the connection.
    connect(socket, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), socket,
            &QSslSocket::abort);

    // Shared with the lambda below, which keeps it alive between reads: a request head may arrive
    // in several pieces.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        // A kept-alive connection may bring the next request in the same read.
        for (int end = buffer->indexOf("\r\n\r\n"); end >= 0; end = buffer->indexOf("\r\n\r\n")) {
            Request request;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            request.head = buffer->left(end + 4);
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
            }
            buffer->remove(0, end + 4);
            // Recorded before it is answered, so requests that are left to stall are listed as
            // well.
            recorded.append(request);
            answer(socket, request);
        }
    });
    socket->startServerEncryption();
}

void TestServer::answer(QSslSocket *socket, const Request &request)
{
    Route route;
    if (routes.contains(request.path)) {
        route = routes.value(request.path);
    } else {
        route.status = 404;
        route.content_type = "text/html";
        route.body = NOT_FOUND_PAGE;
    }

    switch (route.behaviour) {
    case Behaviour::Respond:
        // disconnectFromHost() sends what is still queued before it closes, so the body arrives
        // whole.
        socket->write(head(route, keep_alive) + route.body);
        if (!keep_alive)
            socket->disconnectFromHost();
        break;
    case Behaviour::Stall:
        // Nothing is written and the socket stays open, so it is up to the client to give up.
        break;
    case Behaviour::StallAfterHeaders:
        socket->write(head(route) + route.body.left(route.partial_bytes));
        break;
    case Behaviour::CutMidBody:
        // With a body of 1000 bytes and partial_bytes 300, the head announces 1000, 300 follow and
        // the connection closes with 700 missing.
        socket->write(head(route) + route.body.left(route.partial_bytes));
        socket->disconnectFromHost();
        break;
    case Behaviour::Trickle: {
        socket->write(head(route));
        // A child of the socket, so a client that leaves early takes the timer with it.
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<int>(0);
        QPointer<QSslSocket> guard(socket);
        connect(timer, &QTimer::timeout, socket, [guard, timer, sent, route] {
            if (!guard)
                return;
            // A body of 2500 bytes in chunks of 1024 goes out as 1024, 1024 and 452; `sent` then
            // stands at 3072, past the end, and the third tick closes. chunk_bytes must be above
            // 0, or `sent` never advances.
            guard->write(route.body.mid(*sent, route.chunk_bytes));
            *sent += route.chunk_bytes;
            if (*sent >= route.body.size()) {
                timer->stop();
                guard->disconnectFromHost();
            }
        });
        timer->start(route.interval_ms);
        break;
    }
    case Behaviour::Flood: {
        // Written out here instead of by head(), so no length is announced whatever the route
        // says.
        socket->write(status_line(route.status) + "Content-Type: " + route.content_type +
                      "\r\nConnection: close\r\n\r\n" + route.body);
        // Topped up whenever the client has taken some, so the server itself holds little.
        auto sent = std::make_shared<qint64>(route.body.size());
        const QByteArray blanks(256 * 1024, ' ');
        QPointer<QSslSocket> guard(socket);
        auto top_up = [guard, sent, blanks, route] {
            if (!guard || *sent >= route.flood_bytes)
                return;
            // Counts both bytes waiting for encryption and encrypted bytes waiting for the
            // network, and stops adding once they reach 512 KiB. An empty body with flood_bytes of
            // 600 KiB goes out as chunks of 256, 256 and 88 KiB.
            while (guard->bytesToWrite() + guard->encryptedBytesToWrite() < 2 * blanks.size() &&
                   *sent < route.flood_bytes) {
                const QByteArray chunk =
                    blanks.left(int(qMin<qint64>(blanks.size(), route.flood_bytes - *sent)));
                guard->write(chunk);
                *sent += chunk.size();
            }
            if (*sent >= route.flood_bytes)
                guard->disconnectFromHost();
        };
        connect(socket, &QSslSocket::encryptedBytesWritten, socket, top_up);
        top_up();
        break;
    }
    }
}
