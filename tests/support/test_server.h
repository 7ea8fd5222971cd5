#pragma once

#include "content_root.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

class QSslSocket;

// A scriptable HTTPS server on 127.0.0.1 for the tests. It serves canned answers per path,
// records every request, and can misbehave on purpose: stall, cut a body short, or trickle it.
// It runs on the test's own thread; the updater's nested event loops drive it.
class TestServer : public QTcpServer {
    Q_OBJECT

public:
    enum class Behaviour {
        Respond,           // status, headers and the whole body, then close
        Stall,             // read the request and never answer
        StallAfterHeaders, // headers announcing the whole body, then `partial_bytes` of it, then
                           // silence
        CutMidBody,        // headers announcing the whole body, `partial_bytes` of it, then close
        Trickle,           // the whole body in chunks of `chunk_bytes`, one every `interval_ms`
        // No length announced: the body, then blanks as fast as the client takes them until
        // `flood_bytes` have gone in all, then close. A body that seems to have no end.
        Flood,
    };

    struct Route {
        int status = 200;
        QByteArray body;
        QByteArray content_type = "application/octet-stream";
        Behaviour behaviour = Behaviour::Respond;
        int partial_bytes = 0;
        int chunk_bytes = 1024;
        int interval_ms = 50;
        bool announce_length = true; // false: no Content-Length, as some proxies send
        QByteArray content_encoding; // sent as Content-Encoding when set; `body` is as encoded
        qint64 flood_bytes = 0;
    };

    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray head;                       // the request line and headers as received
    };

    explicit TestServer(QObject *parent = nullptr);
    ~TestServer() override;

    // Listens on 127.0.0.1 (port 0: any free port) with the test CA's server certificate.
    bool start(quint16 port = 0);
    // From now on, new connections get this certificate instead of the test CA's, as a server
    // that a client must refuse does.
    void use_certificate(const QSslCertificate &other, const QSslKey &other_key)
    {
        certificate = other;
        key = other_key;
    }
    // Why start() failed, naming the port, for a test's failure message.
    QString failure() const { return failure_text; }
    // "https://127.0.0.1:<port>" and CONTENT_ROOT: serve() the tree at content_path(...).
    QString base_url() const;

    void serve(const QByteArray &path, const Route &route);
    void serve(const QByteArray &path, const QByteArray &body, int status = 200);
    void clear_routes();

    QList<Request> requests() const;
    int request_count(const QByteArray &path) const;
    void clear_requests();

    // Off by default: every answer closes its connection. On, a whole answer (Respond) keeps
    // it open for the client's next request, as real content servers do.
    void set_keep_alive(bool on) { keep_alive = on; }
    // Connections accepted since start.
    int connection_count() const { return connections; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void answer(QSslSocket *socket, const Request &request);

    QHash<QByteArray, Route> routes;
    QList<Request> recorded;
    QSslCertificate certificate;
    QSslKey key;
    QString failure_text;
    bool keep_alive = false;
    int connections = 0;
};

Q_DECLARE_METATYPE(TestServer::Route)
