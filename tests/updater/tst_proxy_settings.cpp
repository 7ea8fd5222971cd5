// Which proxy the launcher takes for a content server from the usual environment variables.

#include "updater/proxy_settings.h"

#include <QtTest>

class ProxySettingsTest : public QObject {
    Q_OBJECT

private slots:
    void proxy_from_the_environment_data();
    void proxy_from_the_environment();
};

void ProxySettingsTest::proxy_from_the_environment_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("proxy"); // "host:port user", or "none"

    const QString content = "https://cdn.wobbleton.example/win32/manifest.json";
    QTest::newRow("https_proxy") << QStringList{"https_proxy=http://proxy.school:3128"} << content
                                 << "proxy.school:3128 ";
    QTest::newRow("HTTPS_PROXY, no scheme")
        << QStringList{"HTTPS_PROXY=proxy.office:8080"} << content << "proxy.office:8080 ";
    QTest::newRow("lower case first")
        << QStringList{"HTTPS_PROXY=upper:1", "https_proxy=lower:2"} << content << "lower:2 ";
    QTest::newRow("http_proxy for https too")
        << QStringList{"http_proxy=http://only.http:81"} << content << "only.http:81 ";
    QTest::newRow("port left out")
        << QStringList{"https_proxy=http://proxy.school"} << content << "proxy.school:80 ";
    QTest::newRow("login in the variable")
        << QStringList{"https_proxy=http://player:s%40cret@proxy.school:3128"} << content
        << "proxy.school:3128 player";
    QTest::newRow("nothing set") << QStringList{} << content << "none";
    QTest::newRow("no_proxy names the host")
        << QStringList{"https_proxy=proxy:1", "no_proxy=cdn.wobbleton.example"} << content
        << "none";
    QTest::newRow("no_proxy names a parent domain")
        << QStringList{"https_proxy=proxy:1", "NO_PROXY=.wobbleton.example"} << content << "none";
    QTest::newRow("no_proxy names another domain")
        << QStringList{"https_proxy=proxy:1", "no_proxy=bobbleton.example,example.org"} << content
        << "proxy:1 ";
    QTest::newRow("no_proxy suffix is not a parent")
        << QStringList{"https_proxy=proxy:1", "no_proxy=bleton.example"} << content << "proxy:1 ";
    QTest::newRow("no_proxy *") << QStringList{"https_proxy=proxy:1", "no_proxy=*"} << content
                                << "none";
    QTest::newRow("no_proxy with another port")
        << QStringList{"https_proxy=proxy:1", "no_proxy=cdn.wobbleton.example:8443"} << content
        << "proxy:1 ";
}

void ProxySettingsTest::proxy_from_the_environment()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, url);
    QFETCH(QString, proxy);
    QProcessEnvironment variables;
    for (const QString &setting : environment)
        variables.insert(setting.section('=', 0, 0), setting.section('=', 1));

    const QList<QNetworkProxy> proxies =
        proxy_settings::use_for(QNetworkProxyQuery(QUrl(url)), variables);

    QVERIFY(!proxies.isEmpty());
    const QNetworkProxy &first = proxies.first();
#ifdef Q_OS_WIN
    QSKIP("Windows takes its proxy from the system alone");
#endif
    if (proxy == "none") {
        // Without a variable the system's configuration decides, which on a test machine is
        // none either.
        QCOMPARE(first.type(), QNetworkProxy::NoProxy);
        return;
    }
    QCOMPARE(first.type(), QNetworkProxy::HttpProxy);
    QCOMPARE(QString("%1:%2 %3").arg(first.hostName()).arg(first.port()).arg(first.user()), proxy);
    if (!first.user().isEmpty())
        QCOMPARE(first.password(), QString("s@cret"));
}

QTEST_GUILESS_MAIN(ProxySettingsTest)
#include "tst_proxy_settings.moc"
