#pragma once

#include <QString>

// What the machine and the content server do to every contender alike, printed once per run.
namespace bench {

// Whether a TCP connection this process opens has TCP_NODELAY set without asking, as the
// launcher's do once its connect() is linked in: tells which of the two programs this is.
bool connections_send_without_delay();

// The key exchange group that a TLS client of this machine's OpenSSL configuration (the one
// curl, nginx and the launcher's Qt all read) and the content server agree on, as
// `openssl s_client` names it ("X25519, 253 bits"); each new connection of every contender pays
// for it on both sides. Says why when it cannot tell.
QString negotiated_tls_group(quint16 port);

// How many of the launcher's requests resumed a TLS session, from nginx's log, whose lines end
// with the protocol and "r" (resumed) or "." (full handshake).
void report_sessions(const QString &access_log);

} // namespace bench
