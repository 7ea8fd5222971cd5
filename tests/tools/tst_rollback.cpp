// Taking a signed release back, end to end below the window: nginx on loopback serves the live
// content tree, and a launcher with the studio's key pinned has already installed the newer
// release. Serving the older tree again is refused (a launcher never goes back to an older signed
// release); publishing the older game folder into the live tree as a new release is installed,
// and fetches only the files that differ from what the player has.

#include "content_server.h"
#include "core/constants.h"
#include "game_dir.h"
#include "publish_fixture.h"
#include "test_tls.h"
#include "updater/updater.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace publish_fixture;

namespace {

// nginx logs a request once it has answered it, which may be just after the client has read the
// answer.
constexpr int LOG_WAIT_MS = 5000;

ToolRun publish_release(const QString &game, const QString &content, const QString &version,
                        const KeyPair &key)
{
    return run_tool({"--game-version", version, "--launcher-version", LAUNCHER_VERSION, "--prune",
                     "--sign-key", key.secret_key, "--unchecked-clock", game, content});
}

void copy_tree(const QString &from, const QString &to)
{
    for (const QString &relative : files_below(from))
        write_file(to + "/" + relative, read_file(from + "/" + relative));
}

} // namespace

class RollbackTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { test_tls::trust_test_ca(); }
    void older_release_comes_back_only_as_a_new_release();
};

void RollbackTest::older_release_comes_back_only_as_a_new_release()
{
    // Given release 1.4.2 and release 1.5.0 (one file changed, one added, one removed), published
    // one after the other into the live tree, with a copy of the tree as 1.4.2 left it,
    QTemporaryDir work;
    const KeyPair key = make_key_pair(work.filePath("key"));
    const QString old_game = work.filePath("game-1.4.2"), new_game = work.filePath("game-1.5.0");
    const QString live = work.filePath("live"), old_tree = work.filePath("tree-1.4.2");
    const QMap<QString, QByteArray> old_files = game_files();
    QMap<QString, QByteArray> new_files = old_files;
    new_files["config/settings.ini"] = "[sound]\nvolume=30\n";
    new_files["data/new.dat"] = "added in 1.5.0\n";
    new_files.remove("data/maps/harbour.map");
    write_tree(old_game, old_files);
    write_tree(new_game, new_files);

    ToolRun run = publish_release(old_game, live, "1.4.2", key);
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));
    copy_tree(live, old_tree);
    ContentServer server(live, work.filePath("live-server"));
    QVERIFY2(server.running(), qPrintable(server.failure()));

    // and a launcher that installed 1.4.2 and then 1.5.0,
    TemporaryGameDir game;
    Updater updater{QUrl(server.base_url())};
    updater.set_release_public_key(key.public_line());
    QSignalSpy errors(&updater, SIGNAL(download_error(int, QString)));
    updater.fetch_manifest(MANIFEST_FILE);
    QVERIFY(updater.update_files());
    run = publish_release(new_game, live, "1.5.0", key);
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));
    updater.fetch_manifest(MANIFEST_FILE);
    QCOMPARE(updater.game_version(), QString("1.5.0"));
    QVERIFY(updater.update_files());
    QCOMPARE(errors.count(), 0);
    // The file 1.5.0 dropped stays on the disk, as every file the manifest does not list does.
    QStringList both_releases = old_files.keys() + QStringList{"data/new.dat"};
    both_releases.sort();
    QCOMPARE(files_below(game.path()), both_releases);
    QCOMPARE(game.read("data/maps/harbour.map"), old_files.value("data/maps/harbour.map"));
    QCOMPARE(game.read("config/settings.ini"), new_files.value("config/settings.ini"));

    // when the studio serves the older tree again, the launcher refuses it: "Unknown", nothing
    // queued, nothing fetched beyond the manifest and its signature;
    {
        ContentServer old_server(old_tree, work.filePath("old-server"));
        QVERIFY2(old_server.running(), qPrintable(old_server.failure()));
        Updater returning{QUrl(old_server.base_url())};
        returning.set_release_public_key(key.public_line());
        returning.fetch_manifest(MANIFEST_FILE);
        QCOMPARE(returning.game_version(), QString());
        QVERIFY(returning.pending_files().empty());
        QTRY_COMPARE_WITH_TIMEOUT(
            old_server.requests(),
            QStringList({content_get("manifest.json"), content_get("manifest.json.sig")}),
            LOG_WAIT_MS);
    }

    // when it publishes the older game folder into the live tree as a new release instead,
    run = publish_release(old_game, live, "1.4.2", key);
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));
    QCOMPARE(run_tool({"--check", "--public-key", key.public_key, live}).exit_code, 0);
    const int served_before = server.requests().size();
    updater.fetch_manifest(MANIFEST_FILE);
    QCOMPARE(updater.game_version(), QString("1.4.2"));
    QVERIFY(updater.update_files());
    QCOMPARE(errors.count(), 0);

    // the launcher takes it and fetches the one file that differs from what it has: the file
    // 1.5.0 dropped is still on the disk with 1.4.2's content, and the file 1.5.0 added stays.
    QTRY_COMPARE_WITH_TIMEOUT(
        server.requests().mid(served_before),
        QStringList({content_get("manifest.json"), content_get("manifest.json.sig"),
                     content_get("config/settings.ini.bz2")}),
        LOG_WAIT_MS);
    QCOMPARE(files_below(game.path()), both_releases);
    for (auto it = old_files.constBegin(); it != old_files.constEnd(); ++it)
        QVERIFY2(game.read(it.key()) == it.value(), qPrintable(it.key()));
    QCOMPARE(game.read("data/new.dat"), new_files.value("data/new.dat"));
}

QTEST_GUILESS_MAIN(RollbackTest)
#include "tst_rollback.moc"
