// The whole road: a release published by wt-publish, served by nginx on loopback, brings an
// empty game folder up to date through the launcher's Updater, byte for byte.

#include "content_server.h"
#include "core/constants.h"
#include "game_dir.h"
#include "publish_fixture.h"
#include "test_tls.h"
#include "updater/updater.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace publish_fixture;

using Files = QMap<QString, QByteArray>;

class PublishUpdateTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { test_tls::trust_test_ca(); }
    void fresh_install_then_one_changed_file();
    void published_names_install_as_written_data();
    void published_names_install_as_written();
    void more_files_than_a_connection_carries_data();
    void more_files_than_a_connection_carries();
};

void PublishUpdateTest::fresh_install_then_one_changed_file()
{
    // Given a published release served by nginx, and a game folder that does not exist yet,
    QTemporaryDir work;
    const QString game = work.filePath("game"), content = work.filePath("content");
    QMap<QString, QByteArray> files = game_files();
    write_tree(game, files);
    QCOMPARE(publish(game, content).exit_code, 0);
    ContentServer server(content, work.path());
    QVERIFY2(server.running(), qPrintable(server.failure()));

    TemporaryGameDir game_dir;
    QVERIFY(!QFileInfo::exists(game_dir.path()));
    Updater updater{QUrl(server.base_url())};
    QSignalSpy errors(&updater, SIGNAL(download_error(int, QString)));

    // when the launcher updates,
    updater.fetch_manifest(MANIFEST_FILE);
    QCOMPARE(updater.game_version(), QString("1.4.2"));
    QCOMPARE(updater.launcher_version(), LAUNCHER_VERSION);
    QVERIFY(updater.update_files());
    QCOMPARE(errors.count(), 0);

    // every file is there, identical, and no archive is left behind.
    QCOMPARE(files_below(game_dir.path()), files.keys());
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        QVERIFY2(game_dir.read(it.key()) == it.value(), qPrintable(it.key()));

    // Given one changed file, republished,
    const QString changed = "data/text/Grüße/äpfel ünd birnen.txt";
    files[changed] = "nur Birnen\n";
    write_file(game + "/" + changed, files[changed]);
    QCOMPARE(publish(game, content).exit_code, 0);
    const int served_before = server.requests().size();

    // the next update fetches the manifest and that one archive only.
    updater.fetch_manifest(MANIFEST_FILE);
    QVERIFY(updater.update_files());
    QCOMPARE(errors.count(), 0);
    QCOMPARE(server.requests().mid(served_before),
             QStringList({content_get("manifest.json"), content_get(changed + ".bz2")}));
    QCOMPARE(files_below(game_dir.path()), files.keys());
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        QVERIFY2(game_dir.read(it.key()) == it.value(), qPrintable(it.key()));
}

void PublishUpdateTest::published_names_install_as_written_data()
{
    QTest::addColumn<Files>("files");
    // Characters that mean something in URLs, beside the files those names would reach if taken
    // as URL text ("b%41" reads as "bA", "a#1.dat" as "a").
    QTest::newRow("names with URL characters") << Files{
        {"a", "plain a\n"},
        {"a#1.dat", "hash sign\n"},
        {"b%41.dat", "percent sign\n"},
        {"bA.dat", "the decoy\n"},
        {"two  words.dat", "blanks\n"},
        {QString::fromUtf8("Grüße/100% ä #2.txt"), "all of it\n"},
    };
    // At and near the longest the publisher accepts (251 bytes, so that the archive's ".bz2"
    // still fits in 255), where the partial file's plain name would not fit.
    QTest::newRow("longest names") << Files{
        {QString(245, 'a'), "245 bytes\n"},
        {QString(251, 'b'), "251 bytes\n"},
        {"data/" + QString(125, QChar(0x00E9)) + "c", "251 bytes in two-byte characters\n"},
    };
}

void PublishUpdateTest::published_names_install_as_written()
{
    // Given a release of these files, published and served by nginx...
    QFETCH(Files, files);
    QTemporaryDir work;
    const QString game = work.filePath("game"), content = work.filePath("content");
    write_tree(game, files);
    const ToolRun published = publish(game, content);
    QVERIFY2(published.exit_code == 0, qPrintable(published.err));
    ContentServer server(content, work.path());
    QVERIFY2(server.running(), qPrintable(server.failure()));

    // ...a fresh install asks for each file's own archive, gets every file right and leaves
    // nothing else behind.
    TemporaryGameDir game_dir;
    Updater updater{QUrl(server.base_url())};
    QSignalSpy errors(&updater, SIGNAL(download_error(int, QString)));
    updater.fetch_manifest(MANIFEST_FILE);
    QCOMPARE(int(updater.pending_files().size()), files.size());
    QVERIFY(updater.update_files());
    QCOMPARE(errors.count(), 0);
    QCOMPARE(files_below(game_dir.path()), files.keys());
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        QVERIFY2(game_dir.read(it.key()) == it.value(), qPrintable(it.key()));
    QStringList expected{content_get("manifest.json")};
    // QMap orders its keys by UTF-16 code unit, as the launcher orders its fetches.
    for (const QString &key : files.keys())
        expected << content_get(key + ".bz2");
    QCOMPARE(server.requests(), expected);
}

void PublishUpdateTest::more_files_than_a_connection_carries_data()
{
    QTest::addColumn<int>("in_flight");

    QTest::newRow("one at a time") << 1;
    QTest::newRow("six in flight") << 6;
}

void PublishUpdateTest::more_files_than_a_connection_carries()
{
    QFETCH(int, in_flight);

    // Given a release of more files than nginx answers on one connection (1000 requests, then
    // it closes it)...
    QTemporaryDir work;
    const QString game = work.filePath("game"), content = work.filePath("content");
    QMap<QString, QByteArray> files;
    for (int i = 0; i < 1100; ++i)
        files.insert(QString("data/%1.txt").arg(i, 4, 10, QChar('0')), QByteArray::number(i));
    write_tree(game, files);
    QCOMPARE(publish(game, content).exit_code, 0);
    ContentServer server(content, work.path());
    QVERIFY2(server.running(), qPrintable(server.failure()));

    // ...the launcher installs every one of them.
    TemporaryGameDir game_dir;
    Updater updater{QUrl(server.base_url())};
    updater.set_downloads_in_flight(in_flight);
    QSignalSpy errors(&updater, SIGNAL(download_error(int, QString)));
    updater.fetch_manifest(MANIFEST_FILE);
    QVERIFY(updater.update_files());
    QCOMPARE(errors.count(), 0);
    QCOMPARE(files_below(game_dir.path()), files.keys());
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        QVERIFY2(game_dir.read(it.key()) == it.value(), qPrintable(it.key()));
}

QTEST_GUILESS_MAIN(PublishUpdateTest)
#include "tst_publish_update.moc"
