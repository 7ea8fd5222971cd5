/*
 * Extends Qt's default TLS configuration, which later connections start from, so this has to run
 * before the first one; a failed load leaves the default unchanged.
 */
#include "app/extra_ca.h"

#include <QSslCertificate>
#include <QSslConfiguration>

bool trust_extra_ca()
{
    const QString path = QStringLiteral(WT_EXTRA_CA_FILE_VALUE);
    if (path.isEmpty())
        return true;
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(path);
    if (certificates.isEmpty())
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
}
