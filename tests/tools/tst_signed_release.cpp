// Signed releases, end to end below the window: wt-publish signs with a key made by its keygen,
// nginx serves the tree on loopback, and the launcher's Updater with the public key pinned
// installs it, or refuses everything that is not exactly what the studio signed.

#include "content_server.h"
#include "core/constants.h"
#include "game_dir.h"
#include "publish_fixture.h"
#include "test_tls.h"
#include "updater/updater.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace publish_fixture;

namespace {

// nginx logs a request once it has answered it, which may be just after the client has read the
// answer.
constexpr int LOG_WAIT_MS = 5000;

enum class Tamper {
    WrongKey,                   // signed by another studio's key
    ManifestByteChanged,        // one byte of the manifest changed after signing
    SignatureOfAnotherManifest, // a genuine signature, of another release
    SignatureMissing,           // the server has no manifest.json.sig (404)
    SignatureTruncated,         // the signature cut short
    ReplayedOlderRelease,       // an older release, validly signed, served after a newer one
    NoPublishedTime,            // signed, but without "published"
    FileWithoutSha256,          // signed, but one file lists MD5 only
};

QStringList pending(const Updater &updater)
{
    QStringList keys;
    for (const QString &key : updater.pending_files())
        keys << key;
    return keys;
}

QString sha256_hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

} // namespace

Q_DECLARE_METATYPE(Tamper)

class SignedReleaseTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signed_release_installs_and_is_fetched_with_its_signature();
    void launcher_without_a_key_never_asks_for_a_signature();
    void refused_release_installs_nothing_data();
    void refused_release_installs_nothing();
    void sha256_decides_when_md5_matches();

private:
    void publish_signed(const QString &content_dir);
    // Rewrites the served manifest through `edit` and signs the result with the studio's key,
    // as only someone holding that key could.
    void resign_manifest(const std::function<void(QJsonObject &)> &edit);
    QString served(const QString &name) const { return content + "/" + name; }

    std::unique_ptr<QTemporaryDir> work;
    std::unique_ptr<ContentServer> server;
    std::unique_ptr<TemporaryGameDir> game;
    KeyPair studio_key, other_key;
    QString source, content;
    QMap<QString, QByteArray> release;
};

void SignedReleaseTest::initTestCase()
{
    test_tls::trust_test_ca();
    work = std::make_unique<QTemporaryDir>();
    studio_key = make_key_pair(work->filePath("studio-key"));
    other_key = make_key_pair(work->filePath("other-key"));
    source = work->filePath("game");
    content = work->filePath("content");
    // The server script wants a tree to serve; each case publishes its own into it.
    write_file(content + "/manifest.json", "{}");
    server = std::make_unique<ContentServer>(content, work->path());
    QVERIFY2(server->running(), qPrintable(server->failure()));
}

void SignedReleaseTest::init()
{
    // Each case starts from an empty content tree, game folder and launcher state.
    QDir(content).removeRecursively();
    QDir(source).removeRecursively();
    QVERIFY(QDir().mkpath(content));
    release = game_files();
    write_tree(source, release);
    publish_signed(content);
    game = std::make_unique<TemporaryGameDir>();
}

void SignedReleaseTest::cleanup()
{
    game.reset();
}

void SignedReleaseTest::publish_signed(const QString &content_dir)
{
    const ToolRun run = publish(source, content_dir, {"--sign-key", studio_key.secret_key});
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));
}

void SignedReleaseTest::resign_manifest(const std::function<void(QJsonObject &)> &edit)
{
    QJsonObject manifest = QJsonDocument::fromJson(read_file(served("manifest.json"))).object();
    edit(manifest);
    const QByteArray text = QJsonDocument(manifest).toJson();
    write_file(served("manifest.json"), text);
    write_file(served("manifest.json.sig"), sign_with(studio_key.secret_key, text));
}

void SignedReleaseTest::signed_release_installs_and_is_fetched_with_its_signature()
{
    Updater updater{QUrl(server->base_url())};
    updater.set_release_public_key(studio_key.public_line());
    QSignalSpy errors(&updater, SIGNAL(download_error(int, QString)));
    const int served_before = server->requests().size();

    updater.fetch_manifest(MANIFEST_FILE);
    QCOMPARE(updater.game_version(), QString("1.4.2"));
    QCOMPARE(updater.launcher_version(), LAUNCHER_VERSION);
    QVERIFY(updater.update_files());
    QCOMPARE(errors.count(), 0);

    QCOMPARE(files_below(game->path()), release.keys());
    for (auto it = release.constBegin(); it != release.constEnd(); ++it)
        QVERIFY2(game->read(it.key()) == it.value(), qPrintable(it.key()));
    QStringList expected{"GET /win32/manifest.json", "GET /win32/manifest.json.sig"};
    for (const QString &key : release.keys())
        expected << "GET /win32/" + key + ".bz2";
    QTRY_COMPARE_WITH_TIMEOUT(server->requests().mid(served_before), expected, LOG_WAIT_MS);

    // A republished release, one file changed: accepted, and only that file is fetched.
    const QString changed = "config/settings.ini";
    release[changed] = "[sound]\nvolume=30\n";
    write_file(source + "/" + changed, release[changed]);
    publish_signed(content);
    const int served_again = server->requests().size();
    updater.fetch_manifest(MANIFEST_FILE);
    QVERIFY(updater.update_files());
    QCOMPARE(game->read(changed), release[changed]);
    QTRY_COMPARE_WITH_TIMEOUT(
        server->requests().mid(served_again),
        QStringList({"GET /win32/manifest.json", "GET /win32/manifest.json.sig",
                     "GET /win32/" + changed + ".bz2"}),
        LOG_WAIT_MS);
}

void SignedReleaseTest::launcher_without_a_key_never_asks_for_a_signature()
{
    // The signed release's extra fields mean nothing to it, and nothing else goes on the wire.
    Updater updater{QUrl(server->base_url())};
    const int served_before = server->requests().size();
    updater.fetch_manifest(MANIFEST_FILE);
    QVERIFY(updater.update_files());

    QStringList expected{"GET /win32/manifest.json"};
    for (const QString &key : release.keys())
        expected << "GET /win32/" + key + ".bz2";
    QTRY_COMPARE_WITH_TIMEOUT(server->requests().mid(served_before), expected, LOG_WAIT_MS);
    QCOMPARE(files_below(game->path()), release.keys());
}

void SignedReleaseTest::refused_release_installs_nothing_data()
{
    QTest::addColumn<Tamper>("tamper");
    QTest::newRow("signed with another key") << Tamper::WrongKey;
    QTest::newRow("one byte of the manifest changed") << Tamper::ManifestByteChanged;
    QTest::newRow("signature of another manifest") << Tamper::SignatureOfAnotherManifest;
    QTest::newRow("signature missing") << Tamper::SignatureMissing;
    QTest::newRow("signature truncated") << Tamper::SignatureTruncated;
    QTest::newRow("older signed release replayed") << Tamper::ReplayedOlderRelease;
    QTest::newRow("no published time") << Tamper::NoPublishedTime;
    QTest::newRow("a file without sha256") << Tamper::FileWithoutSha256;
}

void SignedReleaseTest::refused_release_installs_nothing()
{
    QFETCH(Tamper, tamper);
    Updater updater{QUrl(server->base_url())};
    updater.set_release_public_key(studio_key.public_line());
    QStringList installed_before; // what an accepted newer release put there, if any

    switch (tamper) {
    case Tamper::WrongKey:
        updater.set_release_public_key(other_key.public_line());
        break;
    case Tamper::ManifestByteChanged: {
        QByteArray text = read_file(served("manifest.json"));
        const int at = text.indexOf("1.4.2");
        QVERIFY(at > 0);
        text[at + 4] = '3';
        write_file(served("manifest.json"), text);
        break;
    }
    case Tamper::SignatureOfAnotherManifest: {
        // The same studio's signature over a release that differs in one file.
        write_file(source + "/empty.dat", "not empty any more");
        const QString other = work->filePath("other-content");
        publish_signed(other);
        QVERIFY(QFile::remove(served("manifest.json.sig")));
        QVERIFY(QFile::copy(other + "/manifest.json.sig", served("manifest.json.sig")));
        break;
    }
    case Tamper::SignatureMissing:
        QVERIFY(QFile::remove(served("manifest.json.sig")));
        break;
    case Tamper::SignatureTruncated:
        write_file(served("manifest.json.sig"), read_file(served("manifest.json.sig")).left(40));
        break;
    case Tamper::ReplayedOlderRelease: {
        // Given the launcher accepted and installed a newer release,
        const QByteArray old_manifest = read_file(served("manifest.json"));
        const QByteArray old_signature = read_file(served("manifest.json.sig"));
        write_file(source + "/config/settings.ini", "[sound]\nvolume=10\n");
        publish_signed(content);
        updater.fetch_manifest(MANIFEST_FILE);
        QCOMPARE(updater.game_version(), QString("1.4.2"));
        QVERIFY(updater.update_files());
        installed_before = files_below(game->path());
        QCOMPARE(installed_before, release.keys());
        QCOMPARE(game->read("config/settings.ini"), QByteArray("[sound]\nvolume=10\n"));
        // then the server goes back to the older one, archives included.
        write_file(source + "/config/settings.ini", release["config/settings.ini"]);
        const QString older = work->filePath("older-content");
        QDir(older).removeRecursively();
        QVERIFY(QDir().mkpath(older));
        QVERIFY(publish(source, older).exit_code == 0);
        write_file(served("config/settings.ini.bz2"),
                   read_file(older + "/config/settings.ini.bz2"));
        write_file(served("manifest.json"), old_manifest);
        write_file(served("manifest.json.sig"), old_signature);
        break;
    }
    case Tamper::NoPublishedTime:
        resign_manifest([](QJsonObject &manifest) { manifest.remove("published"); });
        break;
    case Tamper::FileWithoutSha256:
        resign_manifest([](QJsonObject &manifest) {
            QJsonObject files = manifest["files"].toObject();
            QJsonObject entry = files["wobbleton.exe"].toObject();
            entry.remove("sha256");
            files["wobbleton.exe"] = entry;
            manifest["files"] = files;
        });
        break;
    }

    // When the launcher fetches the release and runs an update,
    const int served_before = server->requests().size();
    updater.fetch_manifest(MANIFEST_FILE);

    // it is handled as a failed fetch: no versions ("Unknown"), nothing queued, and no archive
    // requested or file written.
    QCOMPARE(updater.game_version(), QString());
    QCOMPARE(updater.launcher_version(), QString());
    QCOMPARE(pending(updater), QStringList());
    QSignalSpy errors(&updater, SIGNAL(download_error(int, QString)));
    QVERIFY(updater.update_files());
    QCOMPARE(errors.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(
        server->requests().mid(served_before),
        QStringList({"GET /win32/manifest.json", "GET /win32/manifest.json.sig"}), LOG_WAIT_MS);
    QCOMPARE(files_below(game->path()), installed_before);
    if (tamper == Tamper::ReplayedOlderRelease)
        QCOMPARE(game->read("config/settings.ini"), QByteArray("[sound]\nvolume=10\n"));
}

void SignedReleaseTest::sha256_decides_when_md5_matches()
{
    // No MD5 collision is made here; instead the studio's own signed manifest lists for one file
    // the MD5 its archive decodes to but the SHA-256 of other bytes. That is what a colliding
    // archive looks like to the launcher: MD5 passes, SHA-256 alone must refuse it.
    const QString key = "config/settings.ini";
    resign_manifest([&](QJsonObject &manifest) {
        QJsonObject files = manifest["files"].toObject();
        QJsonObject entry = files[key].toObject();
        entry["sha256"] = sha256_hex("[sound]\nvolume=0\n");
        files[key] = entry;
        manifest["files"] = files;
    });
    Updater updater{QUrl(server->base_url())};
    updater.set_release_public_key(studio_key.public_line());
    QSignalSpy errors(&updater, SIGNAL(download_error(int, QString)));

    updater.fetch_manifest(MANIFEST_FILE);
    QCOMPARE(updater.game_version(), QString("1.4.2"));
    QVERIFY(pending(updater).contains(key));
    QVERIFY(!updater.update_files());

    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors[0][0].toInt(), 904);
    QCOMPARE(errors[0][1].toString(), QString("Couldn't extract archive: settings.ini.bz2"));
    QVERIFY2(!game->exists(key), "the refused bytes stayed in the game folder");

    // The same bytes already on disk are not current either: MD5 matches, SHA-256 does not.
    game->write(key, release[key]);
    updater.fetch_manifest(MANIFEST_FILE);
    QVERIFY(pending(updater).contains(key));
    // A launcher without a key knows only MD5 and takes the file as it is.
    Updater unsigned_updater{QUrl(server->base_url())};
    unsigned_updater.fetch_manifest(MANIFEST_FILE);
    QVERIFY(!pending(unsigned_updater).contains(key));
}

QTEST_GUILESS_MAIN(SignedReleaseTest)
#include "tst_signed_release.moc"
