#pragma once

#include <QString>
#include <QVector>

class QProcess;

// Round trips per connection, counted from a packet capture of the loopback traffic to and from
// the content server's port. A round trip is a flight of the client's segments that carry
// something (the SYN, or payload) answered by a flight of the server's (the SYN-ACK, or
// payload); bare ACKs do not count, and neither does anything from the first FIN or RST of the
// connection on, so the connection's teardown is left out on both sides. One connection per
// request: the TCP handshake, the TLS handshake and the request with its answer.
namespace round_trips {

// Why no capture can be taken here, or empty when it can: tcpdump must be installed, and the
// benchmark must run in a network namespace of its own (as root), where the loopback carries
// its traffic alone.
QString unavailable_reason(bool private_network);

class Capture {
public:
    // Starts tcpdump writing to `pcap_file` and waits until it listens.
    Capture(const QString &pcap_file, quint16 port);
    ~Capture();
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

    QString failure() const { return error; }
    // Stops the capture and counts each connection's round trips, in the order the connections
    // began; empty with failure() set when the capture could not be read.
    QVector<int> stop();

private:
    QString file;
    quint16 port;
    QProcess *tcpdump = nullptr;
    QString error;
};

// The round trips of each TCP connection in the pcap file `pcap_file` whose server side is
// `server_port`, in the order the connections began; empty with `error` set when the file
// cannot be read.
QVector<int> count(const QString &pcap_file, quint16 server_port, QString *error);

} // namespace round_trips
