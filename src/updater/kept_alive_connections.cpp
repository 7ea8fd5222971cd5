#include "updater/kept_alive_connections.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace {

// Over HTTP/2 the reply's bounded read buffer does not hold the server back: Qt takes in what
// the flow-control windows let through, however far the disk is behind. With Qt's default
// windows one 400 MB archive on loopback piled up 20 to 70 MB in memory; with this window per
// archive 4 to 8 MB, at about the same speed. It still lets one archive take about 160 Mbit/s at
// a 50 ms round trip.
constexpr unsigned HTTP2_WINDOW_PER_ARCHIVE = 1024 * 1024;

// How long an answer's word on the protocol is taken to hold for the connections it came on:
// well inside the time for which a server keeps an idle connection open (nginx: 75 s) and Qt
// keeps one in its cache.
constexpr qint64 PROTOCOL_KNOWN_FOR_MS = 30000;

} // namespace

KeptAliveConnections::KeptAliveConnections(int streams)
    : access(std::make_unique<QNetworkAccessManager>())
{
    http2_configuration.setStreamReceiveWindowSize(HTTP2_WINDOW_PER_ARCHIVE);
    http2_configuration.setSessionReceiveWindowSize(HTTP2_WINDOW_PER_ARCHIVE * unsigned(streams));
}

KeptAliveConnections::~KeptAliveConnections() = default;

void KeptAliveConnections::prepare(QNetworkRequest &request) const
{
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
    request.setHttp2Configuration(http2_configuration);
}

void KeptAliveConnections::note_answer(bool over_http2)
{
    http2 = over_http2;
    last_answer.start();
}

bool KeptAliveConnections::protocol_known() const
{
    return last_answer.isValid() && last_answer.elapsed() < PROTOCOL_KNOWN_FOR_MS;
}
