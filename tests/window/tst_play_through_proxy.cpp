// Play behind a proxy, on the real window: a real squid on loopback, set up the way players'
// systems name it (the usual environment variables), that lets the launcher through, refuses
// it, or asks for a login.
//
// Qt never asks for a proxy to a loopback address, so the content server goes by a name of its
// own, CONTENT_HOST, with a certificate for that name from a CA made here; only squid knows
// where the name leads (its hosts file), as only the proxy can reach the server on a network
// behind one.

#include "bz2_fixtures.h"
#include "loopback_settings.h"
#include "message_box_watcher.h"
#include "release_manifest.h"
#include "updater/proxy_settings.h"
#include "updater_fixture.h"
#include "window/launcher_window.h"

#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSslConfiguration>
#include <QSslKey>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <unistd.h>

namespace {

const QByteArray GAME_SCRIPT = "#!/bin/sh\necho ran > ran.txt\n";
const QStringList PROXY_VARIABLES = {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY",
                                     "all_proxy",   "ALL_PROXY",   "no_proxy",   "NO_PROXY"};

enum class Access { Allowed, Denied, LoginRequired };

const QString CONTENT_HOST = QStringLiteral("content.wobbleton.test");

// Runs openssl with `arguments` in `folder`; true when it succeeded.
bool openssl(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start("openssl", arguments);
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

// A CA of this test's own, trusted by the process, and a server certificate for CONTENT_HOST.
struct NamedCertificate {
    bool make()
    {
        const QString dir = folder.path();
        const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                "-nodes"};
        QFile extensions(folder.filePath("server.ext"));
        if (!extensions.open(QIODevice::WriteOnly))
            return false;
        extensions.write("subjectAltName=DNS:" + CONTENT_HOST.toUtf8() + "\n");
        extensions.close();
        if (!openssl(dir, QStringList{"req", "-x509"} + ec +
                              QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "30",
                                          "-subj", "/CN=Proxy Test CA"}) ||
            !openssl(dir, QStringList{"req"} + ec +
                              QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj",
                                          "/CN=" + CONTENT_HOST}) ||
            !openssl(dir, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                           "-CAcreateserial", "-days", "30", "-extfile", "server.ext", "-out",
                           "server.pem"}))
            return false;
        QFile cert_file(folder.filePath("server.pem")), key_file(folder.filePath("server.key"));
        if (!cert_file.open(QIODevice::ReadOnly) || !key_file.open(QIODevice::ReadOnly))
            return false;
        certificate = QSslCertificate(cert_file.readAll(), QSsl::Pem);
        key = QSslKey(key_file.readAll(), QSsl::Ec, QSsl::Pem);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates(QSslCertificate::fromPath(folder.filePath("ca.pem")));
        QSslConfiguration::setDefaultConfiguration(configuration);
        return !certificate.isNull() && !key.isNull();
    }

    QTemporaryDir folder;
    QSslCertificate certificate;
    QSslKey key;
};

// A squid of its own on a free loopback port, for as long as it lives, logging every request.
class Squid {
public:
    explicit Squid(Access access)
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        port = probe.serverPort();
        probe.close();
        // Run as root, squid works as the "proxy" user, which must reach its files.
        QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                 QFileDevice::WriteOther | QFileDevice::ExeOther);
        QStringList lines = {
            QString("http_port 127.0.0.1:%1").arg(port),
            "pid_filename " + file("squid.pid"),
            "access_log stdio:" + file("access.log"),
            "cache_log " + file("cache.log"),
            "cache_store_log none",
            "cache deny all",
            "coredump_dir " + folder.path(),
            "netdb_filename none",
            "shutdown_lifetime 0 seconds",
            "hosts_file " + file("hosts"),
        };
        QFile hosts(file("hosts"));
        hosts.open(QIODevice::WriteOnly);
        hosts.write("127.0.0.1 " + CONTENT_HOST.toUtf8() + "\n");
        hosts.close();
        hosts.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadOther);
        if (geteuid() == 0)
            lines << "cache_effective_user proxy";
        switch (access) {
        case Access::Allowed:
            lines << "http_access allow localhost";
            break;
        case Access::Denied:
            break;
        case Access::LoginRequired: {
            QProcess openssl;
            openssl.start("openssl", {"passwd", "-apr1", "secret"});
            openssl.waitForFinished(10000);
            QFile passwords(file("passwords"));
            passwords.open(QIODevice::WriteOnly);
            passwords.write("player:" + openssl.readAllStandardOutput());
            passwords.close();
            passwords.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadOther);
            lines << "auth_param basic program /usr/lib/squid/basic_ncsa_auth " + file("passwords")
                  << "acl logged_in proxy_auth REQUIRED"
                  << "http_access allow logged_in";
            break;
        }
        }
        lines << "http_access deny all";
        QFile config(file("squid.conf"));
        config.open(QIODevice::WriteOnly);
        config.write(lines.join('\n').toUtf8() + '\n');
        config.close();
        QFile::setPermissions(config.fileName(), QFileDevice::ReadOwner | QFileDevice::ReadOther);

        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program(), {"-N", "-f", config.fileName()});
        ready = process.waitForStarted(10000) &&
                QTest::qWaitFor(
                    [this] {
                        if (process.state() != QProcess::Running)
                            return true;
                        QTcpSocket socket;
                        socket.connectToHost(QHostAddress::LocalHost, port);
                        return socket.waitForConnected(200);
                    },
                    20000) &&
                process.state() == QProcess::Running;
    }
    ~Squid()
    {
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(5000);
    }

    static QString program()
    {
        return QStandardPaths::findExecutable("squid", {"/usr/sbin", "/usr/local/sbin"});
    }
    QString url() const { return QString("http://127.0.0.1:%1").arg(port); }
    QString log()
    {
        QFile file_log(file("access.log"));
        file_log.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file_log.readAll()) + process.readAll();
    }

    bool ready = false;

private:
    QString file(const QString &name) const { return folder.filePath(name); }

    // Squid's configuration takes paths without blanks.
    QTemporaryDir folder{QDir::tempPath() + "/wt-squid-XXXXXX"};
    QProcess process;
    quint16 port = 0;
};

} // namespace

Q_DECLARE_METATYPE(Access)

class PlayThroughProxyTest : public QObject, private UpdaterFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void installs_through_a_proxy_that_lets_it_through_data();
    void installs_through_a_proxy_that_lets_it_through();
    void proxy_in_the_way_is_named_data();
    void proxy_in_the_way_is_named();

private:
    // The launcher window once its check at start-up has ended.
    std::unique_ptr<LauncherWindow> make_window();

    NamedCertificate named;
};

void PlayThroughProxyTest::initTestCase()
{
    if (Squid::program().isEmpty())
        QSKIP("no squid (scripts/install-deps.sh installs it)");
    QVERIFY(named.make());
    QVERIFY(QFontDatabase::addApplicationFont(":/ttf/assets/Impress.ttf") >= 0);
    proxy_settings::use_system_configuration();
}

void PlayThroughProxyTest::init()
{
    for (const QString &name : PROXY_VARIABLES)
        qunsetenv(qPrintable(name));
    set_up_fixture(WithUpdater::No, GameFolder::NotMade);
    server->use_certificate(named.certificate, named.key);
}

void PlayThroughProxyTest::cleanup()
{
    for (const QString &name : PROXY_VARIABLES)
        qunsetenv(qPrintable(name));
    tear_down_fixture();
}

std::unique_ptr<LauncherWindow> PlayThroughProxyTest::make_window()
{
    auto window = std::make_unique<LauncherWindow>(loopback_settings(
        QString("https://%1:%2%3").arg(CONTENT_HOST).arg(server->serverPort()).arg(CONTENT_ROOT)));
    QSignalSpy ready(window.get(), SIGNAL(ready()));
    if (!ready.wait(30000))
        qWarning("the window's check at start-up did not end");
    window->show();
    return window;
}

void PlayThroughProxyTest::installs_through_a_proxy_that_lets_it_through_data()
{
    QTest::addColumn<Access>("access");
    QTest::addColumn<QString>("variable");
    QTest::addColumn<bool>("with_login"); // the user name and password in the variable

    QTest::newRow("https_proxy") << Access::Allowed << "https_proxy" << false;
    QTest::newRow("HTTPS_PROXY") << Access::Allowed << "HTTPS_PROXY" << false;
    QTest::newRow("http_proxy only") << Access::Allowed << "http_proxy" << false;
    QTest::newRow("login in the variable") << Access::LoginRequired << "https_proxy" << true;
}

void PlayThroughProxyTest::installs_through_a_proxy_that_lets_it_through()
{
    QFETCH(Access, access);
    QFETCH(QString, variable);
    QFETCH(bool, with_login);

    // Given a proxy named in the environment, and a release of the game...
    Squid squid(access);
    QVERIFY2(squid.ready, qPrintable(squid.log()));
    QString proxy = squid.url();
    if (with_login)
        proxy.replace("http://", "http://player:secret@");
    qputenv(qPrintable(variable), proxy.toUtf8());
    server->serve(content_path("manifest.json"),
                  manifest_text({listed_file("wobbleton.exe", GAME_SCRIPT, ".")}));
    server->serve(content_path("wobbleton.exe.bz2"), bz2_fixtures::compress(GAME_SCRIPT));

    // ...the window reads the versions and Play installs and starts the game, through the proxy.
    auto window = make_window();
    QVERIFY(!window->findChild<QLabel *>("label_notice")->isVisible());
    window->findChild<QPushButton *>("push_button_play")->click();
    QVERIFY(game->exists("ran.txt"));
    const QString log = squid.log();
    const QString tunnel = QString("CONNECT %1:%2").arg(CONTENT_HOST).arg(server->serverPort());
    QVERIFY2(log.count(tunnel) >= 3, qPrintable(log)); // the manifest twice, then the archive
}

void PlayThroughProxyTest::proxy_in_the_way_is_named_data()
{
    QTest::addColumn<Access>("access");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("advice");

    QTest::newRow("refuses") << Access::Denied << true << "refused or dropped the connection";
    QTest::newRow("asks for a login")
        << Access::LoginRequired << true << "asks for a login the launcher cannot give";
    QTest::newRow("not there") << Access::Allowed << false << "refused or dropped the connection";
}

void PlayThroughProxyTest::proxy_in_the_way_is_named()
{
    QFETCH(Access, access);
    QFETCH(bool, listening);
    QFETCH(QString, advice);

    // Given a proxy that does not let the launcher through, and no game installed yet...
    QString proxy;
    {
        auto squid = std::make_unique<Squid>(access);
        QVERIFY2(squid->ready, qPrintable(squid->log()));
        proxy = squid->url();
        if (listening) {
            qputenv("https_proxy", proxy.toUtf8());
            server->serve(content_path("manifest.json"), manifest_text({}));
            auto window = make_window();
            // ...the notice beside Play and the box after Play name the proxy, not the
            // player's internet connection.
            auto *notice = window->findChild<QLabel *>("label_notice");
            QCOMPARE(notice->text(), QString("Proxy in the way: the game is not installed yet"));
            MessageBoxWatcher boxes;
            window->findChild<QPushButton *>("push_button_play")->click();
            QCOMPARE(boxes.shown.size(), 1);
            const QString advice_seen = boxes.shown[0].advice;
            QVERIFY2(advice_seen.contains(advice), qPrintable(advice_seen));
            QVERIFY(!advice_seen.contains("internet connection"));
            QVERIFY(squid->log().contains("CONNECT"));
            return;
        }
    }
    // The proxy's port, with nobody listening there any more.
    qputenv("https_proxy", proxy.toUtf8());
    server->serve(content_path("manifest.json"), manifest_text({}));
    auto window = make_window();
    QCOMPARE(window->findChild<QLabel *>("label_notice")->text(),
             QString("Proxy in the way: the game is not installed yet"));
}

QTEST_MAIN(PlayThroughProxyTest)
#include "tst_play_through_proxy.moc"
