// Signed releases, end to end below the window: wt-publish signs with a key made by its keygen,
// nginx serves the tree on loopback, and the launcher's Updater with the public key pinned
// installs it, or refuses everything that is not exactly what the studio signed.

#include "content_server.h"
#include "core/constants.h"
#include "core/manifest.h"
#include "downloads_in_flight.h"
#include "game_dir.h"
#include "publish_fixture.h"
#include "test_tls.h"
#include "updater/updater.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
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
    SignatureCrLf,              // the signature uploaded in text mode, its line ending CR LF
    ReplayedOlderRelease,       // an older release, validly signed, served after a newer one
    NoPublishedTime,            // signed, but without "published"
    NoReleaseNumber,            // signed, but without "release"
    FileWithoutSha256,          // signed, but one file lists MD5 only
};

// Request lines as nginx logs them, once it has answered each. Archives fetched several at a
// time are answered, and logged, in any order: then they are compared in sorted order.
QStringList in_log_order(QStringList requests)
{
    if (downloads_overlap_under_test()) {
        const auto archives =
            std::stable_partition(requests.begin(), requests.end(),
                                  [](const QString &request) { return !request.endsWith(".bz2"); });
        std::sort(archives, requests.end());
    }
    return requests;
}

QStringList pending(const Updater &updater)
{
    QStringList keys;
    for (const QString &key : updater.pending_files())
        keys << key;
    return keys;
}

QString settings_file()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/launcher.ini";
}

QString sha256_hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// What stands where the release history would be written.
enum class InTheWay {
    FolderForHistory,      // a folder named launcher.ini
    FileForSettingsFolder, // a file in the settings folder's place
    LinkOutside,           // launcher.ini a link to a file of the player's own
};

} // namespace

Q_DECLARE_METATYPE(Tamper)
Q_DECLARE_METATYPE(InTheWay)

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
    void releases_are_ordered_by_number_whatever_their_time();
    void history_is_kept_per_key();
    void wrong_clock_is_refused_and_a_wrong_time_recovered_from();
    void history_that_cannot_be_written_refuses_newer_releases_data();
    void history_that_cannot_be_written_refuses_newer_releases();

private:
    void publish_signed(const QString &content_dir);
    // Rewrites the served manifest through `edit` and signs the result with the studio's key,
    // as only someone holding that key could.
    void resign_manifest(const std::function<void(QJsonObject &)> &edit,
                         const KeyPair *key = nullptr);
    // Re-signs the served release as number `release`, published at `time`; the game version
    // the launcher shows if it accepts it, or an empty one.
    QString fetch_release(Updater &updater, qint64 release,
                          const QDateTime &time = QDateTime::currentDateTimeUtc(),
                          const KeyPair *key = nullptr);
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
    QFile::remove(settings_file());
}

void SignedReleaseTest::cleanup()
{
    game.reset();
}

void SignedReleaseTest::publish_signed(const QString &content_dir)
{
    const ToolRun run =
        publish(source, content_dir, {"--sign-key", studio_key.secret_key, "--unchecked-clock"});
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));
}

void SignedReleaseTest::resign_manifest(const std::function<void(QJsonObject &)> &edit,
                                        const KeyPair *key)
{
    QJsonObject manifest = QJsonDocument::fromJson(read_file(served("manifest.json"))).object();
    edit(manifest);
    const QByteArray text = QJsonDocument(manifest).toJson();
    write_file(served("manifest.json"), text);
    write_file(served("manifest.json.sig"), sign_with((key ? *key : studio_key).secret_key, text));
}

QString SignedReleaseTest::fetch_release(Updater &updater, qint64 release, const QDateTime &time,
                                         const KeyPair *key)
{
    resign_manifest(
        [&](QJsonObject &manifest) {
            manifest["published"] = Manifest::time_text(time);
            manifest["release"] = double(release);
        },
        key);
    updater.fetch_manifest(MANIFEST_FILE);
    return updater.game_version();
}

void SignedReleaseTest::signed_release_installs_and_is_fetched_with_its_signature()
{
    Updater updater{QUrl(server->base_url())};
    updater.set_downloads_in_flight(downloads_in_flight_under_test());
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
    QStringList expected{content_get("manifest.json"), content_get("manifest.json.sig")};
    for (const QString &key : release.keys())
        expected << content_get(key + ".bz2");
    QTRY_COMPARE_WITH_TIMEOUT(in_log_order(server->requests().mid(served_before)),
                              in_log_order(expected), LOG_WAIT_MS);
    // The server offers HTTP/2, and the launcher keeps to HTTP/1.1 however many archives are in
    // flight: Qt's HTTP/2 fails the requests in flight when a server ends a connection at its
    // request limit.
    const QStringList versions = server->http_versions().mid(served_before);
    QCOMPARE(versions, QStringList(QVector<QString>(release.size() + 2, "HTTP/1.1").toList()));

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
        QStringList({content_get("manifest.json"), content_get("manifest.json.sig"),
                     content_get(changed + ".bz2")}),
        LOG_WAIT_MS);
}

void SignedReleaseTest::launcher_without_a_key_never_asks_for_a_signature()
{
    // The signed release's extra fields mean nothing to it, and nothing else goes on the wire.
    Updater updater{QUrl(server->base_url())};
    updater.set_downloads_in_flight(downloads_in_flight_under_test());
    const int served_before = server->requests().size();
    updater.fetch_manifest(MANIFEST_FILE);
    QVERIFY(updater.update_files());

    QStringList expected{content_get("manifest.json")};
    for (const QString &key : release.keys())
        expected << content_get(key + ".bz2");
    QTRY_COMPARE_WITH_TIMEOUT(in_log_order(server->requests().mid(served_before)),
                              in_log_order(expected), LOG_WAIT_MS);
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
    QTest::newRow("signature with CR LF") << Tamper::SignatureCrLf;
    QTest::newRow("older signed release replayed") << Tamper::ReplayedOlderRelease;
    QTest::newRow("no published time") << Tamper::NoPublishedTime;
    QTest::newRow("no release number") << Tamper::NoReleaseNumber;
    QTest::newRow("a file without sha256") << Tamper::FileWithoutSha256;
}

void SignedReleaseTest::refused_release_installs_nothing()
{
    QFETCH(Tamper, tamper);
    Updater updater{QUrl(server->base_url())};
    updater.set_downloads_in_flight(downloads_in_flight_under_test());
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
    case Tamper::SignatureCrLf:
        write_file(served("manifest.json.sig"),
                   read_file(served("manifest.json.sig")).replace("\n", "\r\n"));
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
    case Tamper::NoReleaseNumber:
        resign_manifest([](QJsonObject &manifest) { manifest.remove("release"); });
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
        QStringList({content_get("manifest.json"), content_get("manifest.json.sig")}), LOG_WAIT_MS);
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
    updater.set_downloads_in_flight(downloads_in_flight_under_test());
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
    unsigned_updater.set_downloads_in_flight(downloads_in_flight_under_test());
    unsigned_updater.fetch_manifest(MANIFEST_FILE);
    QVERIFY(!pending(unsigned_updater).contains(key));
}

void SignedReleaseTest::releases_are_ordered_by_number_whatever_their_time()
{
    // Given a release that the studio signed on a machine whose clock was ten years ahead,
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Updater updater{QUrl(server->base_url())};
    updater.set_downloads_in_flight(downloads_in_flight_under_test());
    updater.set_release_public_key(studio_key.public_line());
    QCOMPARE(fetch_release(updater, 2, now.addYears(10)), QString("1.4.2"));

    // the next one, dated right, is taken at once, and again at the next Play;
    QCOMPARE(fetch_release(updater, 3, now), QString("1.4.2"));
    QCOMPARE(fetch_release(updater, 3, now), QString("1.4.2"));
    // a lower number is a replay, however late its date.
    QCOMPARE(fetch_release(updater, 2, now.addYears(10)), QString());
    QCOMPARE(fetch_release(updater, 1, now.addYears(20)), QString());
}

void SignedReleaseTest::history_is_kept_per_key()
{
    // Given a launcher that accepted release 100 signed with the studio's first key,
    Updater old_launcher{QUrl(server->base_url())};
    old_launcher.set_downloads_in_flight(downloads_in_flight_under_test());
    old_launcher.set_release_public_key(studio_key.public_line());
    QCOMPARE(fetch_release(old_launcher, 100), QString("1.4.2"));

    // a launcher built for the rotated key takes that key's first releases,
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Updater new_launcher{QUrl(server->base_url())};
    new_launcher.set_downloads_in_flight(downloads_in_flight_under_test());
    new_launcher.set_release_public_key(other_key.public_line());
    QCOMPARE(fetch_release(new_launcher, 2, now, &other_key), QString("1.4.2"));
    // and keeps rejecting older ones of its own key.
    QCOMPARE(fetch_release(new_launcher, 1, now, &other_key), QString());
    // The first key's history is its own.
    QCOMPARE(fetch_release(old_launcher, 99), QString());
    QCOMPARE(fetch_release(old_launcher, 100), QString("1.4.2"));
}

void SignedReleaseTest::wrong_clock_is_refused_and_a_wrong_time_recovered_from()
{
    // The steps of "A release published with a wrong time" in docs/publishing.md.
    const QStringList checked{"--sign-key",          studio_key.secret_key,
                              "--time-reference",    server->base_url(),
                              "--time-reference-ca", test_tls::ca_dir() + "/ca.pem"};
    const QStringList unchecked{"--sign-key", studio_key.secret_key, "--unchecked-clock"};
    const QString settings = "config/settings.ini";
    const auto release_with = [&](const QByteArray &volume) {
        write_file(source + "/" + settings, "[sound]\nvolume=" + volume + "\n");
    };
    const auto installed = [&](Updater &launcher) {
        launcher.fetch_manifest(MANIFEST_FILE);
        return launcher.update_files() ? game->read(settings) : QByteArray("not updated");
    };
    Updater player{QUrl(server->base_url())};
    player.set_downloads_in_flight(downloads_in_flight_under_test());
    player.set_release_public_key(studio_key.public_line());

    // A clock that agrees with the reference signs.
    release_with("1");
    ToolRun run = publish(source, content, checked);
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));
    // The reference's log names the tool that asked for its clock.
    QCOMPARE(server->requests().constLast(), "HEAD " + QString(CONTENT_ROOT));
    QCOMPARE(server->user_agents().constLast(), "wt-publish/" + LAUNCHER_VERSION);
    QCOMPARE(installed(player), QByteArray("[sound]\nvolume=1\n"));

    // A clock two days ahead is refused before anything is written,
    const QByteArray served_manifest = read_file(served("manifest.json"));
    release_with("2");
    run = publish(source, content, checked, "+2d");
    QCOMPARE(run.exit_code, 1);
    QVERIFY2(run.err.contains("ahead of " + server->base_url()), qPrintable(run.err));
    QCOMPARE(read_file(served("manifest.json")), served_manifest);
    // but a studio that signs with the clock unchecked sends it out, and launchers install it.
    run = publish(source, content, unchecked, "+2d");
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));
    QCOMPARE(installed(player), QByteArray("[sound]\nvolume=2\n"));

    // Recovery: with the clock set right, the next release gets the right time and the next
    // number; the publisher says why it goes back in time, and a player who installed the
    // wrong one takes it at once.
    release_with("3");
    run = publish(source, content, checked);
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));
    QVERIFY2(run.err.contains("signed with a wrong clock"), qPrintable(run.err));
    QCOMPARE(installed(player), QByteArray("[sound]\nvolume=3\n"));

    // Rolling back to the older game is a new release of its files, with a new number.
    release_with("1");
    run = publish(source, content, checked);
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));
    QCOMPARE(installed(player), QByteArray("[sound]\nvolume=1\n"));
    // One number per signed publish into the tree, init()'s included; the refused one took none.
    QCOMPARE(Manifest::parse(read_file(served("manifest.json"))).release, qint64(5));
}

void SignedReleaseTest::history_that_cannot_be_written_refuses_newer_releases_data()
{
    QTest::addColumn<InTheWay>("in_the_way");
    QTest::newRow("launcher.ini is a folder") << InTheWay::FolderForHistory;
    QTest::newRow("the settings folder is a file") << InTheWay::FileForSettingsFolder;
    QTest::newRow("launcher.ini is a link to a file outside") << InTheWay::LinkOutside;
}

void SignedReleaseTest::history_that_cannot_be_written_refuses_newer_releases()
{
    QFETCH(InTheWay, in_the_way);
    Updater updater{QUrl(server->base_url())};
    updater.set_downloads_in_flight(downloads_in_flight_under_test());
    updater.set_release_public_key(studio_key.public_line());
    QCOMPARE(fetch_release(updater, 1), QString("1.4.2"));

    // Given a settings file that can no longer be written (or only through a link to a file of
    // the player's own, which must never be overwritten),
    const QString folder = QFileInfo(settings_file()).path();
    const QString kept_aside = folder + ".kept";
    const QString outside = work->filePath("profile");
    const QByteArray players_own = "export PATH=$HOME/bin:$PATH\n";
    QDir(kept_aside).removeRecursively();
    switch (in_the_way) {
    case InTheWay::FileForSettingsFolder:
        QVERIFY(QDir().rename(folder, kept_aside));
        write_file(folder, "not a folder");
        break;
    case InTheWay::FolderForHistory:
        QVERIFY(QFile::remove(settings_file()));
        QVERIFY(QDir().mkpath(settings_file()));
        break;
    case InTheWay::LinkOutside:
        write_file(outside, players_own);
        QVERIFY(QFile::remove(settings_file()));
        QVERIFY(QFile::link(outside, settings_file()));
        break;
    }
    const auto restore = [&] {
        if (QFileInfo(folder).isFile())
            QFile::remove(folder);
        if (QFileInfo(settings_file()).isSymLink())
            QFile::remove(settings_file());
        QDir(settings_file()).removeRecursively();
        if (QFileInfo::exists(kept_aside))
            QDir().rename(kept_aside, folder);
    };
    auto restore_on_failure = qScopeGuard(restore);

    // a newer release is refused rather than used without a record that would stop an older one
    // next time, and nothing is written where a link leads,
    QCOMPARE(fetch_release(updater, 2), QString());
    if (in_the_way == InTheWay::LinkOutside) {
        QCOMPARE(read_file(outside), players_own);
        QVERIFY(QFileInfo(settings_file()).isSymLink());
    }
    // and it is used once the record can be kept again.
    restore_on_failure.dismiss();
    restore();
    QCOMPARE(fetch_release(updater, 2), QString("1.4.2"));
}

QTEST_GUILESS_MAIN(SignedReleaseTest)
#include "tst_signed_release.moc"
