#pragma once

#include <QSslConfiguration>

class QNetworkReply;
class QNetworkRequest;

// The TLS settings that every request of one Updater shares. One archive at a time, each request
// has a network access manager and a connection of its own; with several in flight, the update's
// one manager opens a few connections and keeps them. Either way what passes from one request to
// the next is the TLS session the server handed out, so that the next new connection resumes it
// instead of going through a full handshake (certificate chain sent, verified and signed for
// again), and the configuration itself, copied from the process default once instead of once per
// manager.
class TlsSession {
public:
    // Takes the process's default configuration as it is now: the launcher trusts its extra CA
    // before it makes an Updater.
    TlsSession();

    // Gives `request` the shared configuration with the latest session.
    void apply_to(QNetworkRequest &request) const;

    // Keeps the session that `reply`'s connection received. A reply that never got one (the
    // server was unreachable, or issues no session tickets) leaves the last one in place; a
    // session the server no longer accepts costs one full handshake, which then yields a new one.
    void keep_from(const QNetworkReply &reply);

private:
    QSslConfiguration configuration;
};
