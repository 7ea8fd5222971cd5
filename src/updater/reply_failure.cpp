#include "updater/reply_failure.h"

#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QSslError>

namespace {

constexpr char CERTIFICATE_PROBLEM[] = "wt_certificate_problem";

FailureCause certificate_cause(QSslError::SslError error)
{
    switch (error) {
    case QSslError::CertificateExpired:
        return FailureCause::CertificateExpired;
    case QSslError::CertificateNotYetValid:
        return FailureCause::CertificateNotYetValid;
    case QSslError::HostNameMismatch:
        return FailureCause::CertificateWrongName;
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
    case QSslError::InvalidCaCertificate:
        return FailureCause::CertificateUntrusted;
    default:
        return FailureCause::SecureConnectionFailed;
    }
}

// Whether the request went by a proxy, as the application's proxy configuration decides.
bool through_a_proxy(const QNetworkReply &reply)
{
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(reply.url()));
    return !proxies.isEmpty() && proxies.first().type() != QNetworkProxy::NoProxy &&
           proxies.first().type() != QNetworkProxy::DefaultProxy;
}

} // namespace

namespace reply_failure {

void watch(QNetworkReply *reply)
{
    QObject::connect(
        reply, &QNetworkReply::sslErrors, reply, [reply](const QList<QSslError> &errors) {
            if (!errors.isEmpty() && !reply->property(CERTIFICATE_PROBLEM).isValid())
                reply->setProperty(CERTIFICATE_PROBLEM, static_cast<int>(errors.first().error()));
        });
}

FailureCause cause_of(const QNetworkReply &reply)
{
    // An answer from the server says more than the network error Qt derives from it.
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 407)
        return FailureCause::ProxyNeedsLogin;
    if (status >= 500)
        return FailureCause::ServerFailed;
    // A redirect is never followed, so the file is not where the release says it is either.
    if (status >= 300)
        return FailureCause::NotOnServer;

    switch (reply.error()) {
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return FailureCause::Stalled;
    case QNetworkReply::SslHandshakeFailedError: {
        const QVariant problem = reply.property(CERTIFICATE_PROBLEM);
        return problem.isValid()
                   ? certificate_cause(static_cast<QSslError::SslError>(problem.toInt()))
                   : FailureCause::SecureConnectionFailed;
    }
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return FailureCause::ProxyNeedsLogin;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
        return FailureCause::ProxyRefused;
    case QNetworkReply::UnknownNetworkError:
        // Qt reports a proxy that refuses the tunnel, or is not there at all, as this (and
        // names the proxy only in its English text): with a proxy on the way, it is the proxy.
        if (through_a_proxy(reply))
            return FailureCause::ProxyRefused;
        return FailureCause::ConnectionLost;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return FailureCause::ConnectionLost;
    case QNetworkReply::NoError:
        // Finished with neither an error nor a 2xx status: a 1xx or none at all.
        return status == 0 ? FailureCause::ConnectionLost : FailureCause::NotOnServer;
    default:
        return FailureCause::Unknown;
    }
}

} // namespace reply_failure
