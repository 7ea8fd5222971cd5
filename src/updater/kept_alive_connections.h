#pragma once

#include <QElapsedTimer>
#include <QHttp2Configuration>

#include <memory>

class QNetworkAccessManager;
class QNetworkRequest;

// The connections of updates with several archives in flight: one network access manager for
// the manifest and every archive, so that connections stay alive from the manifest to the last
// archive of a Play and TLS is negotiated once per connection, with HTTP/2 allowed where the
// server offers it.
class KeptAliveConnections {
public:
    // `streams`: how many archives may arrive at once over one HTTP/2 connection.
    explicit KeptAliveConnections(int streams);
    ~KeptAliveConnections();

    QNetworkAccessManager &manager() { return *access; }
    // Allows HTTP/2 on `request`, with receive windows that bound what piles up in memory ahead
    // of the disk.
    void prepare(QNetworkRequest &request) const;

    // An answer has begun, over HTTP/2 or not: the protocol the server speaks.
    void note_answer(bool over_http2);
    // Whether a recent answer told the protocol. Until one has, Qt keeps every request made
    // meanwhile on the first connection, and when the server cuts that one short they all fail
    // with it though they were never sent; so only one request may go out then. An idle
    // connection is closed after a while, and a new one starts unknown again.
    bool protocol_known() const;
    bool speaks_http2() const { return http2; }

private:
    std::unique_ptr<QNetworkAccessManager> access;
    QHttp2Configuration http2_configuration;
    QElapsedTimer last_answer;
    bool http2 = false;
};
