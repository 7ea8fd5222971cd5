// Each request has a connection of its own, but the TLS session travels from one to the next:
// against nginx, only the first request of an Updater pays for a full handshake.

#include "bz2_fixtures.h"
#include "content_server.h"
#include "core/constants.h"
#include "game_dir.h"
#include "release_manifest.h"
#include "test_tls.h"
#include "updater/updater.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A content tree of `files` (name -> content), manifest and archives, as nginx serves it.
void write_content(const QString &dir, const QMap<QString, QByteArray> &files)
{
    QVector<ManifestEntry> listed;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        listed.append(listed_file(it.key(), it.value()));
        QFile archive(dir + "/" + it.key() + ".bz2");
        QVERIFY(archive.open(QIODevice::WriteOnly));
        archive.write(bz2_fixtures::compress(it.value()));
    }
    QFile manifest(dir + "/manifest.json");
    QVERIFY(manifest.open(QIODevice::WriteOnly));
    manifest.write(manifest_text(listed, "1"));
}

} // namespace

class TlsSessionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { test_tls::trust_test_ca(); }
    void later_requests_resume_the_first_session();
};

void TlsSessionTest::later_requests_resume_the_first_session()
{
    // Given nginx serving three files and an empty game folder,
    QTemporaryDir work;
    const QString content = work.filePath("content");
    QVERIFY(QDir().mkpath(content));
    const QMap<QString, QByteArray> files{{"a.dat", bz2_fixtures::noise(3000, 1)},
                                          {"b.dat", bz2_fixtures::noise(5000, 2)},
                                          {"c.dat", "small"}};
    write_content(content, files);
    ContentServer server(content, work.path());
    QVERIFY2(server.running(), qPrintable(server.failure()));
    TemporaryGameDir game;
    QVERIFY(QDir().mkpath(game.path()));

    // when one Updater fetches the manifest and the three archives, one connection each,
    Updater updater{QUrl(server.base_url())};
    QSignalSpy errors(&updater, SIGNAL(download_error(int, QString)));
    updater.fetch_manifest(MANIFEST_FILE);
    QVERIFY(updater.update_files());
    QCOMPARE(errors.count(), 0);
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        QCOMPARE(game.read(it.key()), it.value());

    // only the manifest's connection made a full handshake; every archive's resumed its session.
    QCOMPARE(server.requests().size(), 4);
    QCOMPARE(server.resumed_sessions(), QList<bool>({false, true, true, true}));

    // A second Updater starts from the process's configuration again: sessions are its own.
    Updater second{QUrl(server.base_url())};
    second.fetch_manifest(MANIFEST_FILE);
    QCOMPARE(server.resumed_sessions().mid(4), QList<bool>({false}));
}

QTEST_GUILESS_MAIN(TlsSessionTest)
#include "tst_tls_session.moc"
