#include "updater/tls_session.h"

#include <QNetworkReply>
#include <QNetworkRequest>

TlsSession::TlsSession() : configuration(QSslConfiguration::defaultConfiguration())
{
    // Off by default: Qt then neither keeps a session ticket nor offers one.
    configuration.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
}

void TlsSession::apply_to(QNetworkRequest &request) const
{
    request.setSslConfiguration(configuration);
}

void TlsSession::keep_from(const QNetworkReply &reply)
{
    // With TLS 1.3 the ticket arrives after the handshake, so it is taken once the reply ended.
    const QByteArray ticket = reply.sslConfiguration().sessionTicket();
    if (!ticket.isEmpty())
        configuration.setSessionTicket(ticket);
}
