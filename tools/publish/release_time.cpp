/*
 * Decides which time a signed release carries. choose() first measures this machine's clock
 * against the Date header that reference_time() fetches, then against the time of the previous
 * release. The reference only judges the clock: the time handed back is this machine's own. A
 * refusal at any step is an invalid QDateTime with the error text set. The fetch blocks in a local
 * event loop, so a Qt application object must exist.
 */
#include "release_time.h"

#include "core/manifest.h"
#include "core/version.h"

#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

namespace {

// The transfer timeout aborts a request that stalls this long. The abort also finishes the reply,
// which ends the wait in reference_time().
constexpr int REFERENCE_TIMEOUT_MS = 15000;

// The Date header of a HEAD request to `url`; any status will do, the certificate must verify.
QDateTime reference_time(const release_time::Choice &choice, QString &error)
{
    const QUrl url(choice.reference_url);
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        error = QStringLiteral("--time-reference must be an https:// URL, got '%1'")
                    .arg(choice.reference_url);
        return QDateTime();
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(REFERENCE_TIMEOUT_MS);
    // Qt's default names a browser; a server's log should name the tool that asked.
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("wt-publish/" WT_LAUNCHER_VERSION));
    if (!choice.reference_ca_file.isEmpty()) {
        const QList<QSslCertificate> extra =
            QSslCertificate::fromPath(choice.reference_ca_file, QSsl::Pem);
        // The list is also empty when the file does not exist, so this message covers both cases.
        if (extra.isEmpty()) {
            error = QStringLiteral("%1 holds no PEM certificate").arg(choice.reference_ca_file);
            return QDateTime();
        }
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // setCaCertificates() replaces the whole list, so the default certificates are put back in
        // along with the extra ones.
        tls.setCaCertificates(tls.caCertificates() + extra);
        request.setSslConfiguration(tls);
    }

    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.head(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // head() returns before there is an answer; the loop runs until the reply has finished,
    // whether it succeeded or failed.
    loop.exec();
    const QByteArray date = reply->rawHeader("Date");
    // A 404 counts as an error in Qt but has a status code, and its Date header serves as well. A
    // failed certificate check leaves no status, so it ends up as unreachable.
    const bool answered = reply->error() == QNetworkReply::NoError ||
                          reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    const QString network_error = reply->errorString();
    delete reply;
    if (!answered) {
        error = QStringLiteral("cannot reach the time reference %1: %2")
                    .arg(choice.reference_url, network_error);
        return QDateTime();
    }
    // "Wed, 16 Dec 2026 11:26:01 GMT", the one form HTTP/1.1 servers send.
    QDateTime time = QLocale::c().toDateTime(QString::fromLatin1(date).trimmed(),
                                             QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    // GMT is literal text in the format, so the parsed time is taken as local. This relabels it as
    // UTC without moving the digits; otherwise a machine at UTC+2 would read 11:26 GMT as 09:26
    // UTC.
    time.setTimeSpec(Qt::UTC);
    if (!time.isValid())
        error = QStringLiteral("the time reference %1 sent no Date header that can be read ('%2')")
                    .arg(choice.reference_url, QString::fromLatin1(date));
    return time;
}

} // namespace

namespace release_time {

QDateTime choose(const Choice &choice, const QDateTime &previous, QString &error, QString &warning)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QDateTime reference;
    // A reference URL wins over `unchecked`: when both are given, the clock is still checked.
    if (!choice.reference_url.isEmpty()) {
        reference = reference_time(choice, error);
        if (!reference.isValid())
            return QDateTime();
        // Positive when this machine is ahead. At 12:06:00 against 12:00:00 it is 360 seconds and
        // refused; at 12:05:00 it is 300 and passes. A slow clock gives a negative value and
        // passes here, so only the comparison with the previous release can catch it.
        const qint64 ahead = reference.secsTo(now);
        if (ahead > TOLERANCE_SECONDS) {
            error = QStringLiteral("this machine's clock (%1) is %2 minutes ahead of %3 (%4): a "
                                   "release signed with it would be dated in the future. Set the "
                                   "clock right, then publish again")
                        .arg(Manifest::time_text(now))
                        .arg(ahead / 60)
                        .arg(choice.reference_url, Manifest::time_text(reference));
            return QDateTime();
        }
    } else if (!choice.unchecked) {
        error = QStringLiteral(
            "signing needs a clock checked against a time reference: --time-reference URL "
            "(an HTTPS server whose clock is right, such as your content server), or "
            "--unchecked-clock to take this machine's clock as it is");
        return QDateTime();
    }

    // An equal time is refused too, so published times strictly increase. A first release has no
    // valid previous time and skips this.
    if (previous.isValid() && now <= previous) {
        // The reference shows which of the two clocks was wrong. A release dated past it was
        // signed by a clock ahead of time; the honest time of this one is the way out (see
        // "A release published with a wrong time" in docs/publishing.md).
        if (reference.isValid() && previous > reference.addSecs(TOLERANCE_SECONDS)) {
            // With the reference at 12:00, a previous release dated 12:10 lies past the 12:05
            // limit and is overruled; one dated 12:03 is not, and a clock at 12:01 gets the error
            // below. Without a reference this branch cannot be reached.
            warning = QStringLiteral("the release in the output folder is dated %1, in the future "
                                     "by %2 (%3): it was signed with a wrong clock. This release "
                                     "gets the right time, %4, and the next release number, "
                                     "so launchers that installed the other one take it at once")
                          .arg(Manifest::time_text(previous), choice.reference_url,
                               Manifest::time_text(reference), Manifest::time_text(now));
            return now;
        }
        error = QStringLiteral("the release in the output folder was published at %1, not "
                               "before this one (%2): check this machine's clock")
                    .arg(Manifest::time_text(previous), Manifest::time_text(now));
        return QDateTime();
    }
    return now;
}

} // namespace release_time
