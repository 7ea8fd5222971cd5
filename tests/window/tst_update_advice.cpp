// What the player reads after a failed Play, on the real window: the box's error stays the
// table's code and message, and the advice under it follows what really happened.

#include "bz2_fixtures.h"
#include "file_size_limit.h"
#include "loopback_settings.h"
#include "message_box_watcher.h"
#include "private_mounts.h"
#include "release_manifest.h"
#include "test_tls.h"
#include "updater_fixture.h"
#include "window/launcher_window.h"

#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSslKey>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

enum class Fault {
    NotOnServer,       // 404
    Forbidden,         // 403
    ServerFailed,      // 503
    CutMidArchive,     // the connection ends half-way through the archive
    RefusedDuringPlay, // the server goes away between the manifest and the archive
    Stalled,           // part of the archive, then silence
    Damaged,           // the whole archive arrives, and it is not bzip2
    DiskFull,          // every write past 16 kB fails
    FolderNotWritable, // first install below a folder this user cannot write
};

// A certificate that no authority this computer trusts has signed, made for 127.0.0.1 now.
bool make_untrusted_certificate(const QString &folder, QSslCertificate &certificate, QSslKey &key)
{
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt",
                              "ec_paramgen_curve:prime256v1", "-nodes", "-days", "30", "-subj",
                              "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                              folder + "/key.pem", "-out", folder + "/cert.pem"});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return false;
    QFile cert_file(folder + "/cert.pem"), key_file(folder + "/key.pem");
    if (!cert_file.open(QIODevice::ReadOnly) || !key_file.open(QIODevice::ReadOnly))
        return false;
    certificate = QSslCertificate(cert_file.readAll(), QSsl::Pem);
    key = QSslKey(key_file.readAll(), QSsl::Ec, QSsl::Pem);
    return !certificate.isNull() && !key.isNull();
}

} // namespace

Q_DECLARE_METATYPE(Fault)

class UpdateAdviceTest : public QObject, private UpdaterFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void failed_update_names_its_cause_data();
    void failed_update_names_its_cause();
    void untrusted_server_certificate_is_named();

private:
    std::unique_ptr<LauncherWindow> make_window();

    QString mounted;
};

void UpdateAdviceTest::initTestCase()
{
    test_tls::trust_test_ca();
    QVERIFY(QFontDatabase::addApplicationFont(":/ttf/assets/Impress.ttf") >= 0);
}

void UpdateAdviceTest::init()
{
    set_up_fixture(WithUpdater::No, GameFolder::NotMade);
}

void UpdateAdviceTest::cleanup()
{
    server.reset();
    if (!mounted.isEmpty())
        private_mounts::unmount(mounted);
    mounted.clear();
    tear_down_fixture();
}

std::unique_ptr<LauncherWindow> UpdateAdviceTest::make_window()
{
    auto window = std::make_unique<LauncherWindow>(loopback_settings(server->base_url()));
    QSignalSpy ready(window.get(), SIGNAL(ready()));
    if (!ready.wait(30000))
        qWarning("the window's check at start-up did not end");
    window->show();
    return window;
}

void UpdateAdviceTest::failed_update_names_its_cause_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("advice");
    QTest::addColumn<bool>("studio"); // whether the advice may send the player to the studio

    const QString cut = "904: Couldn't extract archive: a.dat.bz2";
    QTest::newRow("404") << Fault::NotOnServer << cut << "server does not have this file" << true;
    QTest::newRow("403") << Fault::Forbidden << cut << "server does not have this file" << true;
    QTest::newRow("503") << Fault::ServerFailed << cut << "server ran into a problem" << false;
    QTest::newRow("connection cut mid-archive")
        << Fault::CutMidArchive << cut << "connection to the game's server was lost" << false;
    QTest::newRow("server gone before the archive")
        << Fault::RefusedDuringPlay << cut << "connection to the game's server was lost" << false;
    QTest::newRow("stalled") << Fault::Stalled << cut << "connection to the server stalled"
                             << false;
    QTest::newRow("damaged archive")
        << Fault::Damaged << cut << "arrived whole but damaged" << true;
    QTest::newRow("disk full") << Fault::DiskFull << cut << "The disk is full" << false;
    QTest::newRow("first install, folder of another user")
        << Fault::FolderNotWritable << "902: Couldn't open file for write: a.dat.bz2"
        << "cannot be written to" << false;
}

void UpdateAdviceTest::failed_update_names_its_cause()
{
    QFETCH(Fault, fault);
    QFETCH(QString, error);
    QFETCH(QString, advice);
    QFETCH(bool, studio);

    // Given a release of one file, and one thing that goes wrong with it...
    const QByteArray content = bz2_fixtures::noise(256 * 1024, 11);
    server->serve(content_path("manifest.json"),
                  manifest_text({listed_file("a.dat", content, ".")}));
    TestServer::Route archive;
    archive.body = bz2_fixtures::compress(content);
    std::unique_ptr<FileSizeLimit> full_disk;
    switch (fault) {
    case Fault::NotOnServer:
        archive = {};
        archive.status = 404;
        archive.body = "<html><body>404 Not Found</body></html>";
        break;
    case Fault::Forbidden:
        archive = {};
        archive.status = 403;
        archive.body = "<html><body>403 Forbidden</body></html>";
        break;
    case Fault::ServerFailed:
        archive = {};
        archive.status = 503;
        archive.body = "<html><body>503 Service Unavailable</body></html>";
        break;
    case Fault::CutMidArchive:
        archive.behaviour = TestServer::Behaviour::CutMidBody;
        archive.partial_bytes = archive.body.size() / 2;
        break;
    case Fault::RefusedDuringPlay: {
        // The manifest comes slowly, so the server can go while Play reads it.
        TestServer::Route slow;
        slow.body = manifest_text({listed_file("a.dat", content, ".")});
        slow.behaviour = TestServer::Behaviour::Trickle;
        slow.chunk_bytes = slow.body.size() / 3 + 1;
        slow.interval_ms = 150;
        server->serve(content_path("manifest.json"), slow);
        break;
    }
    case Fault::Stalled:
        archive.behaviour = TestServer::Behaviour::StallAfterHeaders;
        archive.partial_bytes = archive.body.size() / 2;
        break;
    case Fault::Damaged:
        archive.body = bz2_fixtures::not_bzip2();
        break;
    case Fault::DiskFull:
        full_disk = std::make_unique<FileSizeLimit>(16 * 1024);
        QVERIFY(full_disk->applied);
        break;
    case Fault::FolderNotWritable:
        // The folder above the game folder is there, and this user cannot write in it.
        if (!private_mounts::available())
            QSKIP(private_mounts::why_not());
        mounted = QFileInfo(game->path()).path();
        QVERIFY(private_mounts::mount_tmpfs(mounted, 1024 * 1024));
        QVERIFY(private_mounts::remount_read_only(mounted));
        break;
    }
    server->serve(content_path("a.dat.bz2"), archive);
    auto window = make_window();
    QTimer server_goes;
    if (fault == Fault::RefusedDuringPlay) {
        QObject::connect(&server_goes, &QTimer::timeout, [this] {
            if (server->request_count(content_path("manifest.json")) >= 2)
                server->close(); // the connection under way finishes; new ones are refused
        });
        server_goes.start(5);
    }

    // ...Play fails with the error of the table, and the advice says what happened, blaming the
    // studio only for what may be the studio's doing.
    MessageBoxWatcher box;
    window->findChild<QPushButton *>("push_button_play")->click();
    QCOMPARE(box.shown.size(), 1);
    QCOMPARE(box.shown[0].text, error);
    const QString shown = box.shown[0].advice;
    QVERIFY2(shown.contains(advice), qPrintable(shown));
    QVERIFY2(studio || !shown.contains("studio"), qPrintable(shown));
    QCOMPARE(shown.count(QLatin1Char('.')), 1);
}

void UpdateAdviceTest::untrusted_server_certificate_is_named()
{
    // Given a server whose certificate this computer does not trust, and no game yet...
    QTemporaryDir folder;
    QSslCertificate certificate;
    QSslKey key;
    QVERIFY(make_untrusted_certificate(folder.path(), certificate, key));
    server->use_certificate(certificate, key);
    server->serve(content_path("manifest.json"), manifest_text({}));
    auto window = make_window();

    // ...the notice beside Play and the box after Play name the certificate, not the
    // player's internet connection.
    auto *notice = window->findChild<QLabel *>("label_notice");
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->text(), QString("Secure connection failed: the game is not installed yet"));
    MessageBoxWatcher box;
    window->findChild<QPushButton *>("push_button_play")->click();
    QCOMPARE(box.shown.size(), 1);
    QVERIFY2(box.shown[0].advice.contains("certificate is not from an authority this computer "
                                          "trusts"),
             qPrintable(box.shown[0].advice));
    QVERIFY(!box.shown[0].advice.contains("internet connection"));
}

int main(int argc, char *argv[])
{
    private_mounts::enter(argc, argv);
    QApplication application(argc, argv);
    UpdateAdviceTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_update_advice.moc"
