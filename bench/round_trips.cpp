#include "round_trips.h"

#include "system_tool.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QtEndian>

#include <map>

namespace round_trips {

namespace {

struct Connection {
    int round_trips = 0;
    bool client_spoke = false; // since the server last sent something
    bool closing = false;      // a FIN or RST was seen; the rest is teardown
};

// Link-layer header length and where the EtherType-like protocol field is, per pcap link type.
bool link_layout(quint32 link_type, int *header, int *protocol_at)
{
    switch (link_type) {
    case 1: // Ethernet, what tcpdump gives for the loopback device
        *header = 14;
        *protocol_at = 12;
        return true;
    case 113: // Linux cooked capture ("any")
        *header = 16;
        *protocol_at = 14;
        return true;
    case 276: // Linux cooked capture v2
        *header = 20;
        *protocol_at = 0;
        return true;
    default:
        return false;
    }
}

} // namespace

QString unavailable_reason(bool private_network)
{
    if (!private_network)
        return QStringLiteral("not in a network namespace of its own (run as root), so the "
                              "loopback may carry other programs' traffic");
    if (system_tool_path(QStringLiteral("tcpdump")).isEmpty())
        return QStringLiteral("tcpdump is not installed");
    return QString();
}

QVector<int> count(const QString &pcap_file, quint16 server_port, QString *error)
{
    QFile file(pcap_file);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(pcap_file);
        return {};
    }
    const QByteArray data = file.readAll();
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    if (data.size() < 24) {
        *error = QStringLiteral("the capture is empty");
        return {};
    }
    // The file's own byte order, microsecond or nanosecond timestamps alike.
    const quint32 magic = qFromLittleEndian<quint32>(bytes);
    const bool little = magic == 0xa1b2c3d4u || magic == 0xa1b23c4du;
    if (!little && qFromBigEndian<quint32>(bytes) != 0xa1b2c3d4u &&
        qFromBigEndian<quint32>(bytes) != 0xa1b23c4du) {
        *error = QStringLiteral("not a pcap file");
        return {};
    }
    const auto u32 = [&](qsizetype at) {
        return little ? qFromLittleEndian<quint32>(bytes + at)
                      : qFromBigEndian<quint32>(bytes + at);
    };
    const auto be16 = [&](qsizetype at) { return qFromBigEndian<quint16>(bytes + at); };
    int link_header = 0, protocol_at = 0;
    if (!link_layout(u32(20), &link_header, &protocol_at)) {
        *error = QStringLiteral("link type %1 is not read here").arg(u32(20));
        return {};
    }

    QVector<Connection> connections;       // in the order they began
    std::map<quint16, int> by_client_port; // the latest connection from each port
    for (qsizetype at = 24; at + 16 <= data.size();) {
        const qsizetype captured = u32(at + 8);
        const qsizetype packet = at + 16;
        at = packet + captured;
        if (at > data.size())
            break;
        if (captured < link_header + 20)
            continue;
        const quint16 protocol = be16(packet + protocol_at);
        qsizetype ip = packet + link_header, tcp = 0;
        qint64 ip_payload = 0;
        if (protocol == 0x0800 && bytes[ip + 9] == 6) {
            const int ip_header = (bytes[ip] & 0x0f) * 4;
            tcp = ip + ip_header;
            ip_payload = be16(ip + 2) - ip_header;
        } else if (protocol == 0x86dd && captured >= link_header + 40 && bytes[ip + 6] == 6) {
            tcp = ip + 40;
            ip_payload = be16(ip + 4);
        } else {
            continue;
        }
        if (tcp + 14 > packet + captured)
            continue;
        const quint16 source = be16(tcp), destination = be16(tcp + 2);
        const int tcp_header = (bytes[tcp + 12] >> 4) * 4;
        const uchar flags = bytes[tcp + 13];
        // Sizes come from the IP header, so a capture of headers only counts them all the same.
        const bool syn = flags & 0x02, fin = flags & 0x01, rst = flags & 0x04;
        const bool carries = syn || ip_payload - tcp_header > 0;
        const bool from_client = destination == server_port;
        if (!from_client && source != server_port)
            continue;
        const quint16 client_port = from_client ? source : destination;
        const auto found = by_client_port.find(client_port);
        if (found == by_client_port.end() ||
            (syn && from_client && connections[found->second].closing)) {
            // A new connection, or a client port used again for one.
            by_client_port[client_port] = connections.size();
            connections.append(Connection());
        }
        Connection &connection = connections[by_client_port[client_port]];
        if (connection.closing)
            continue;
        if (fin || rst) {
            connection.closing = true;
            continue;
        }
        if (!carries)
            continue;
        if (from_client) {
            connection.client_spoke = true;
        } else if (connection.client_spoke) {
            ++connection.round_trips;
            connection.client_spoke = false;
        }
    }

    QVector<int> counts;
    for (const Connection &connection : connections)
        counts << connection.round_trips;
    return counts;
}

Capture::Capture(const QString &pcap_file, quint16 server_port) : file(pcap_file), port(server_port)
{
    tcpdump = new QProcess;
    // Headers only: the sizes are read from them. Without immediate mode the kernel hands
    // packets over in blocks, and what is still in a block when tcpdump stops is lost.
    tcpdump->start(system_tool_path(QStringLiteral("tcpdump")),
                   {QStringLiteral("-i"), QStringLiteral("lo"), QStringLiteral("--immediate-mode"),
                    QStringLiteral("-U"), QStringLiteral("-s"), QStringLiteral("128"),
                    QStringLiteral("-w"), pcap_file, QStringLiteral("tcp port %1").arg(port)});
    // tcpdump says "listening on lo" on stderr once the capture runs.
    tcpdump->setReadChannel(QProcess::StandardError);
    QByteArray said;
    while (tcpdump->waitForReadyRead(5000)) {
        said += tcpdump->readAllStandardError();
        if (said.contains("listening on"))
            return;
    }
    error = QStringLiteral("tcpdump did not start: %1").arg(QString::fromUtf8(said.trimmed()));
}

Capture::~Capture()
{
    if (tcpdump->state() != QProcess::NotRunning) {
        tcpdump->terminate();
        tcpdump->waitForFinished(5000);
    }
    delete tcpdump;
}

QVector<int> Capture::stop()
{
    if (!error.isEmpty())
        return {};
    // Time to take in the last packets, then SIGTERM: tcpdump writes what it holds and exits.
    QThread::msleep(300);
    tcpdump->terminate();
    if (!tcpdump->waitForFinished(10000)) {
        error = QStringLiteral("tcpdump did not stop");
        return {};
    }
    return count(file, port, &error);
}

} // namespace round_trips
