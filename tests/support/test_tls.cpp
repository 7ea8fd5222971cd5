/*
 * Has a script make the test certificates and adds their CA to the process's default TLS
 * configuration; a failure in either step ends the program with qFatal.
 */
#include "test_tls.h"

#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace test_tls {

QString ca_dir()
{
    // The static's initialiser runs the script once per process; later calls return the same path.
    static const QString dir = [] {
        const QString path = QStringLiteral(WT_TEST_CA_DIR);
        const int status = QProcess::execute(
            QStringLiteral("bash"), {QStringLiteral(WT_SOURCE_DIR "/scripts/make-ca.sh"), path});
        if (status != 0)
            qFatal("could not make the test CA in %s", qPrintable(path));
        return path;
    }();
    return dir;
}

void trust_test_ca()
{
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(ca_dir() + "/ca.pem");
    if (ca.isEmpty())
        qFatal("the test CA certificate cannot be read");
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(ca);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace test_tls
