// The manifest request and the check of local files against it.

#include "bz2_fixtures.h"
#include "core/constants.h"
#include "core/version.h"
#include "process_memory.h"
#include "release_manifest.h"
#include "test_tls.h"
#include "transfer_timing.h"
#include "updater/updater.h"
#include "updater_checks.h"
#include "updater_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// An entry listed with `hash` as it is, whether or not it is a digest of anything.
ManifestEntry entry(const QString &key, const QString &hash, const QString &path = QString())
{
    ManifestEntry listed;
    listed.key = key;
    listed.hash = hash;
    listed.path = path;
    return listed;
}

enum class Body {
    AtLimit,          // a good manifest padded with blanks to exactly the limit
    OverLimit,        // the same, one byte longer
    Endless,          // a good manifest, then blanks for as long as anyone reads
    NestedPastParser, // arrays nested deeper than the JSON parser goes
    NestedToParser,   // nested exactly as deep as it goes, as the "files" value
};

// A manifest nested `depth` levels in all: the top-level object holds "files", an array of
// arrays down to the bottom.
QByteArray nested_manifest(int depth)
{
    return R"({"game-version":"9","files":)" + QByteArray("[").repeated(depth - 1) +
           QByteArray("]").repeated(depth - 1) + "}";
}

} // namespace

Q_DECLARE_METATYPE(Body)

class ManifestTest : public QObject, private UpdaterFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void request_goes_below_base_url_with_user_agent();
    void versions_data();
    void versions();
    void failed_fetch_keeps_queue_and_clears_versions_data();
    void failed_fetch_keeps_queue_and_clears_versions();
    void slow_transfer_that_keeps_delivering_is_not_cut();
    void trickle_is_cut_at_the_deadline_data();
    void trickle_is_cut_at_the_deadline();
    void pinned_key_fetches_the_signature_like_the_manifest_data();
    void pinned_key_fetches_the_signature_like_the_manifest();
    void body_is_read_up_to_a_bound_data();
    void body_is_read_up_to_a_bound();
    void files_member_data();
    void files_member();
    void queue_follows_code_unit_order();
    void many_files_queue_in_key_order_with_their_listed_content();
    void local_file_check_data();
    void local_file_check();
    void path_is_created_even_for_current_files();
    void unsafe_entries_are_skipped_data();
    void unsafe_entries_are_skipped();
    void key_whose_archive_is_another_key_fails_once();
    void folders_a_release_makes_are_bounded_over_every_check();
    void links_out_of_the_game_directory_are_not_followed_data();
    void links_out_of_the_game_directory_are_not_followed();
    void constructing_touches_nothing();

private:
    // Serves `data` as the manifest and has the updater fetch it.
    void load_manifest(const QByteArray &data)
    {
        server->serve(content_path("manifest.json"), data);
        updater->fetch_manifest(MANIFEST_FILE);
    }
};

void ManifestTest::initTestCase()
{
    test_tls::trust_test_ca();
}

void ManifestTest::init()
{
    set_up_fixture(WithUpdater::Yes, GameFolder::NotMade);
    QCOMPARE(updater->install_directory(), game->path());
}

void ManifestTest::cleanup()
{
    tear_down_fixture();
}

void ManifestTest::request_goes_below_base_url_with_user_agent()
{
    server->serve(content_path("manifest.json"), manifest_text({}));
    updater->fetch_manifest(MANIFEST_FILE);

    const auto requests = server->requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, QByteArray("GET"));
    QCOMPARE(requests[0].path, content_path("manifest.json"));
    QCOMPARE(requests[0].headers.value("user-agent"),
             QByteArray("WT-Launcher/" WT_LAUNCHER_VERSION));
}

void ManifestTest::versions_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("game_version");
    QTest::addColumn<QString>("launcher_version");

    QTest::newRow("both strings")
        << QByteArray(R"({"game-version":"1.4","launcher-version":")" WT_LAUNCHER_VERSION R"("})")
        << "1.4" << LAUNCHER_VERSION;
    QTest::newRow("no launcher version") << QByteArray(R"({"game-version":"1.4"})") << "1.4"
                                         << "";
    QTest::newRow("game version a number")
        << QByteArray(R"({"game-version":7,"launcher-version":")" WT_LAUNCHER_VERSION R"(.1"})")
        << "" << LAUNCHER_VERSION + ".1";
    QTest::newRow("null and object")
        << QByteArray(R"({"game-version":null,"launcher-version":{"v":"2"}})") << ""
        << "";
    QTest::newRow("unknown keys ignored")
        << QByteArray(R"({"motd":"hi","launcher-version":"v)" WT_LAUNCHER_VERSION
                      R"( ","game-version":"1"})")
        << "1"
        << "v" + LAUNCHER_VERSION + " ";
}

void ManifestTest::versions()
{
    QFETCH(QByteArray, body);
    server->serve(content_path("manifest.json"), body);
    updater->fetch_manifest(MANIFEST_FILE);
    QTEST(updater->game_version(), "game_version");
    QTEST(updater->launcher_version(), "launcher_version");
}

enum class FetchFault { NotFoundPage, NotJson, JsonArray, Stall, CutMidBody, NobodyListening };

Q_DECLARE_METATYPE(FetchFault)

void ManifestTest::failed_fetch_keeps_queue_and_clears_versions_data()
{
    QTest::addColumn<FetchFault>("kind");
    QTest::newRow("404 with html body") << FetchFault::NotFoundPage;
    QTest::newRow("200 with a body that is not json") << FetchFault::NotJson;
    QTest::newRow("200 with a json array") << FetchFault::JsonArray;
    QTest::newRow("stall without an answer") << FetchFault::Stall;
    QTest::newRow("cut mid-body") << FetchFault::CutMidBody;
    QTest::newRow("nobody listening") << FetchFault::NobodyListening;
}

void ManifestTest::failed_fetch_keeps_queue_and_clears_versions()
{
    QFETCH(FetchFault, kind);

    // Given a queue and versions from a good manifest...
    server->serve(content_path("manifest.json"),
                  manifest_text({entry("a.dat", "0123"), entry("b.dat", "4567")}));
    updater->fetch_manifest(MANIFEST_FILE);
    QCOMPARE(queue_of(*updater), (std::vector<QString>{"a.dat", "b.dat"}));
    QCOMPARE(updater->game_version(), QString("1.4"));

    // ...when the next fetch fails...
    const QByteArray good = manifest_text({entry("c.dat", "89ab")});
    TestServer::Route route;
    route.body = good;
    switch (kind) {
    case FetchFault::NotFoundPage:
        server->clear_routes();
        break;
    case FetchFault::NotJson:
        route.body = "<html>maintenance</html>";
        break;
    case FetchFault::JsonArray:
        route.body = R"([{"game-version":"9","files":{}}])";
        break;
    case FetchFault::Stall:
        route.behaviour = TestServer::Behaviour::Stall;
        // The manifest gives up at its own, shorter time-out, not at the archives' one.
        updater->set_transfer_timeout(600000);
        updater->set_manifest_timeout(transfer_timing::SILENCE_MS);
        break;
    case FetchFault::CutMidBody:
        route.behaviour = TestServer::Behaviour::CutMidBody;
        route.partial_bytes = good.size() / 2;
        break;
    case FetchFault::NobodyListening:
        server->close();
        break;
    }
    if (kind != FetchFault::NotFoundPage && kind != FetchFault::NobodyListening)
        server->serve(content_path("manifest.json"), route);

    QElapsedTimer clock;
    clock.start();
    updater->fetch_manifest(MANIFEST_FILE);

    // ...nothing of the earlier versions shows, and the queue is what the good manifest left.
    QCOMPARE(updater->game_version(), QString());
    QCOMPARE(updater->launcher_version(), QString());
    QCOMPARE(queue_of(*updater), (std::vector<QString>{"a.dat", "b.dat"}));
    QVERIFY(!game->exists("c.dat"));
    if (kind == FetchFault::Stall)
        QVERIFY2(clock.elapsed() < 20000, "a stalled request must end at the inactivity time-out");
}

void ManifestTest::slow_transfer_that_keeps_delivering_is_not_cut()
{
    // Given a manifest that arrives in small pieces over about three time-outs' worth of time...
    TestServer::Route route;
    route.body = manifest_text({entry("a.dat", "0123")});
    route.behaviour = TestServer::Behaviour::Trickle;
    route.chunk_bytes = qMax(1, route.body.size() / transfer_timing::TRICKLE_CHUNKS);
    route.interval_ms = transfer_timing::TRICKLE_INTERVAL_MS;
    server->serve(content_path("manifest.json"), route);
    updater->set_manifest_timeout(transfer_timing::SILENCE_MS);

    updater->fetch_manifest(MANIFEST_FILE);

    // ...it is read whole, because data never stopped flowing for a whole time-out.
    QCOMPARE(updater->game_version(), QString("1.4"));
    QCOMPARE(queue_of(*updater), (std::vector<QString>{"a.dat"}));
}

void ManifestTest::trickle_is_cut_at_the_deadline_data()
{
    QTest::addColumn<bool>("signature_trickles"); // else the manifest does

    QTest::newRow("manifest at 8 bytes a second") << false;
    QTest::newRow("signature at 8 bytes a second") << true;
}

void ManifestTest::trickle_is_cut_at_the_deadline()
{
    QFETCH(bool, signature_trickles);
    // Given a document sent 8 bytes a second, which would take 100 s to arrive, never silent for
    // as long as the inactivity time-out...
    TestServer::Route trickle;
    trickle.body = QByteArray(800, ' ');
    trickle.behaviour = TestServer::Behaviour::Trickle;
    trickle.chunk_bytes = 8;
    trickle.interval_ms = 1000;
    trickle.body.prepend(manifest_text({entry("a.dat", "0123")}));
    if (signature_trickles) {
        updater->set_release_public_key(QByteArray(32, 'k').toBase64());
        server->serve(content_path("manifest.json"), manifest_text({entry("a.dat", "0123")}));
        server->serve(content_path("manifest.json.sig"), trickle);
    } else {
        server->serve(content_path("manifest.json"), trickle);
    }
    updater->set_manifest_timeout(5000);
    updater->set_manifest_deadline(2000);

    QElapsedTimer clock;
    clock.start();
    const bool fetched = updater->fetch_manifest(MANIFEST_FILE);

    // ...the check gives up at its deadline, as after any failed fetch.
    qInfo("gave up after %lld ms", clock.elapsed());
    QVERIFY(!fetched);
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(updater->game_version(), QString());
    QCOMPARE(server->request_count(content_path("manifest.json.sig")), signature_trickles ? 1 : 0);
}

enum class SignatureFault { NotServed, Stall, CutMidBody };

Q_DECLARE_METATYPE(SignatureFault)

void ManifestTest::pinned_key_fetches_the_signature_like_the_manifest_data()
{
    QTest::addColumn<SignatureFault>("fault");
    QTest::newRow("signature 404") << SignatureFault::NotServed;
    QTest::newRow("signature stalls") << SignatureFault::Stall;
    QTest::newRow("signature cut mid-body") << SignatureFault::CutMidBody;
}

void ManifestTest::pinned_key_fetches_the_signature_like_the_manifest()
{
    QFETCH(SignatureFault, fault);

    // Given a launcher with a key pinned, a good manifest, and a signature that does not arrive,
    updater->set_release_public_key(QByteArray(32, 'k').toBase64());
    updater->set_transfer_timeout(transfer_timing::SILENCE_MS);
    updater->set_manifest_timeout(transfer_timing::SILENCE_MS);
    server->serve(content_path("manifest.json"), manifest_text({entry("a.dat", "0123", ".")}));
    TestServer::Route signature;
    signature.body = QByteArray(64, 's').toBase64() + "\n";
    signature.behaviour = fault == SignatureFault::Stall ? TestServer::Behaviour::Stall
                                                         : TestServer::Behaviour::CutMidBody;
    signature.partial_bytes = signature.body.size() / 2;
    if (fault != SignatureFault::NotServed)
        server->serve(content_path("manifest.json.sig"), signature);

    // when it fetches the manifest,
    updater->fetch_manifest(MANIFEST_FILE);

    // the signature is asked for right after it, the same way (same headers, same time-out),
    const auto requests = server->requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].path, content_path("manifest.json"));
    QCOMPARE(requests[1].path, content_path("manifest.json.sig"));
    QCOMPARE(requests[1].method, requests[0].method);
    QCOMPARE(requests[1].headers, requests[0].headers);
    QCOMPARE(requests[1].headers.value("user-agent"),
             QByteArray("WT-Launcher/" WT_LAUNCHER_VERSION));
    // and without it the manifest counts as not fetched: no versions, nothing queued or made.
    QCOMPARE(updater->game_version(), QString());
    QCOMPARE(updater->launcher_version(), QString());
    QCOMPARE(queue_of(*updater), std::vector<QString>());
    QVERIFY(!QFileInfo::exists(game->path()));
}

void ManifestTest::body_is_read_up_to_a_bound_data()
{
    QTest::addColumn<Body>("body");
    QTest::addColumn<QString>("game_version");
    QTest::addColumn<QStringList>("queue_after");

    const QStringList unchanged{"a.dat", "b.dat"};
    QTest::newRow("exactly the limit is read") << Body::AtLimit << "1.4" << QStringList{"c.dat"};
    QTest::newRow("a byte over the limit fails") << Body::OverLimit << "" << unchanged;
    QTest::newRow("endless body fails") << Body::Endless << "" << unchanged;
    // Qt's parser refuses documents nested deeper than 1024 levels as a whole, at once.
    QTest::newRow("nested past the parser fails") << Body::NestedPastParser << "" << unchanged;
    QTest::newRow("nested as deep as the parser goes")
        << Body::NestedToParser << "9" << QStringList{};
}

void ManifestTest::body_is_read_up_to_a_bound()
{
    QFETCH(Body, body);

    // Given a queue from a good manifest...
    load_manifest(manifest_text({entry("a.dat", "0123"), entry("b.dat", "4567")}));
    QCOMPARE(queue_of(*updater), (std::vector<QString>{"a.dat", "b.dat"}));

    // ...and a next manifest that is huge, endless or deeply nested...
    const QByteArray good = manifest_text({entry("c.dat", "89ab")});
    TestServer::Route route;
    switch (body) {
    case Body::AtLimit:
        route.body = good + QByteArray(int(MANIFEST_LIMIT_BYTES - good.size()), ' ');
        break;
    case Body::OverLimit:
        route.body = good + QByteArray(int(MANIFEST_LIMIT_BYTES - good.size() + 1), ' ');
        break;
    case Body::Endless:
        route.body = good;
        route.behaviour = TestServer::Behaviour::Flood;
        route.flood_bytes = 8 * MANIFEST_LIMIT_BYTES; // "endless", but a test must end
        break;
    case Body::NestedPastParser:
        route.body = nested_manifest(100000);
        break;
    case Body::NestedToParser:
        route.body = nested_manifest(1024);
        break;
    }
    server->serve(content_path("manifest.json"), route);
    route.body.clear();
    const qint64 resident_before = process_memory::resident_bytes();
    qint64 resident_peak = resident_before;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&resident_peak] {
        resident_peak = qMax(resident_peak, process_memory::resident_bytes());
    });
    sampler.start(2);

    updater->fetch_manifest(MANIFEST_FILE);

    // ...is read only up to the limit, and read as a whole only if it is within it.
    QTEST(updater->game_version(), "game_version");
    QFETCH(QStringList, queue_after);
    QCOMPARE(queue_of(*updater), std::vector<QString>(queue_after.begin(), queue_after.end()));
    if (body == Body::Endless) {
        const qint64 growth = resident_peak - resident_before;
        QVERIFY2(growth < 3 * MANIFEST_LIMIT_BYTES,
                 qPrintable(QString("grew by %1 MiB while reading").arg(growth >> 20)));
    }
}

void ManifestTest::files_member_data()
{
    QTest::addColumn<QByteArray>("second_manifest");
    QTest::addColumn<QStringList>("queue_after");

    QTest::newRow("absent keeps the queue")
        << QByteArray(R"({"game-version":"1"})") << QStringList{"a.dat", "b.dat"};
    QTest::newRow("empty object empties it") << QByteArray(R"({"files":{}})") << QStringList{};
    QTest::newRow("array empties it") << QByteArray(R"({"files":["a.dat"]})") << QStringList{};
    QTest::newRow("string empties it") << QByteArray(R"({"files":"a.dat"})") << QStringList{};
    QTest::newRow("entry that is not an object is queued")
        << QByteArray(R"({"files":{"c.dat":"d41d8cd98f00b204e9800998ecf8427e"}})")
        << QStringList{"c.dat"};
}

void ManifestTest::files_member()
{
    QFETCH(QByteArray, second_manifest);
    QFETCH(QStringList, queue_after);

    load_manifest(manifest_text({entry("a.dat", "0123"), entry("b.dat", "4567")}));
    load_manifest(second_manifest);

    QCOMPARE(queue_of(*updater), (std::vector<QString>(queue_after.begin(), queue_after.end())));
}

void ManifestTest::queue_follows_code_unit_order()
{
    server->serve(content_path("manifest.json"),
                  manifest_text({entry("b.dat", "1"), entry("a.dat", "2"), entry("Z.dat", "3"),
                                 entry("data/B.dat", "4", "data")}));
    updater->fetch_manifest(MANIFEST_FILE);
    QCOMPARE(queue_of(*updater), (std::vector<QString>{"Z.dat", "a.dat", "b.dat", "data/B.dat"}));
}

void ManifestTest::many_files_queue_in_key_order_with_their_listed_content()
{
    // Given a few hundred listed files in a few folders, current, changed or missing in turn,
    // some of them many read blocks long so that they are still being read while others end...
    enum Local { Current, Changed, Missing };
    QVector<ManifestEntry> files;
    std::vector<QString> changed_or_missing;
    QMap<QString, QByteArray> listed;
    for (int i = 0; i < 360; ++i) {
        const QString folder = QStringLiteral("pack%1").arg(i % 6);
        const QString key = folder + QStringLiteral("/file%1.dat").arg(i);
        const QByteArray content = bz2_fixtures::noise(i % 9 == 0 ? 100000 + i : i, i + 1);
        files.append(listed_file(key, content, folder, content.size()));
        listed.insert(key, content);
        const Local local = static_cast<Local>(i % 3);
        switch (local) {
        case Current:
            game->write(key, content);
            break;
        case Changed: {
            QByteArray other = content;
            other[other.size() / 2] = char(other[other.size() / 2] ^ 1);
            game->write(key, other);
            changed_or_missing.push_back(key);
            break;
        }
        case Missing:
            changed_or_missing.push_back(key);
            break;
        }
        if (local != Current)
            server->serve(content_path(key.toUtf8() + ".bz2"), bz2_fixtures::compress(content));
    }
    std::sort(changed_or_missing.begin(), changed_or_missing.end());

    load_manifest(manifest_text(files));

    // ...exactly the changed and missing keys are queued, each once, in ascending key order...
    QCOMPARE(queue_of(*updater), changed_or_missing);
    // ...each with what the manifest lists for it, or its download would not be installed.
    QVERIFY(updater->update_files());
    for (auto it = listed.cbegin(); it != listed.cend(); ++it)
        QVERIFY2(game->read(it.key()) == it.value(), qPrintable(it.key()));
}

// What lies in the game folder at the key before the check.
enum class LocalFile { Missing, File, Folder };
Q_DECLARE_METATYPE(LocalFile)

void ManifestTest::local_file_check_data()
{
    QTest::addColumn<LocalFile>("local");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("hash");
    QTest::addColumn<bool>("queued");

    const QByteArray content = "village map v2\n";
    const QString digest = bz2_fixtures::md5_hex(content);
    QTest::newRow("missing") << LocalFile::Missing << QByteArray() << digest << true;
    QTest::newRow("matching") << LocalFile::File << content << digest << false;
    QTest::newRow("different content")
        << LocalFile::File << QByteArray("village map v1\n") << digest << true;
    // Hex digits name the same digest in either case.
    QTest::newRow("uppercase hash matches")
        << LocalFile::File << content << digest.toUpper() << false;
    QTest::newRow("empty file, digest of empty input")
        << LocalFile::File << QByteArray() << "d41d8cd98f00b204e9800998ecf8427e" << false;
    QTest::newRow("empty hash") << LocalFile::File << content << "" << true;
    QTest::newRow("larger than one read block")
        << LocalFile::File << bz2_fixtures::noise(8192 * 3 + 17)
        << QString(bz2_fixtures::md5_hex(bz2_fixtures::noise(8192 * 3 + 17))) << false;
    QTest::newRow("cannot be opened for reading")
        << LocalFile::Folder << QByteArray() << digest << true;
}

void ManifestTest::local_file_check()
{
    QFETCH(LocalFile, local);
    QFETCH(QByteArray, content);
    QFETCH(QString, hash);
    QFETCH(bool, queued);

    if (local == LocalFile::File)
        game->write("maps/town.dat", content);
    else if (local == LocalFile::Folder)
        QVERIFY(QDir().mkpath(game->file("maps/town.dat")));

    load_manifest(manifest_text({entry("maps/town.dat", hash, "maps")}));

    QCOMPARE(queue_of(*updater).size(), size_t(queued ? 1 : 0));
    if (local == LocalFile::File)
        QCOMPARE(game->read("maps/town.dat"), content);
}

void ManifestTest::path_is_created_even_for_current_files()
{
    game->write("current.dat", "x");
    load_manifest(manifest_text({entry("current.dat", bz2_fixtures::md5_hex("x"), "data/maps"),
                                 entry("other.dat", "0", "")}));
    QVERIFY(QFileInfo(game->file("data/maps")).isDir());
    QCOMPARE(queue_of(*updater), (std::vector<QString>{"other.dat"}));
}

void ManifestTest::unsafe_entries_are_skipped_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("path");

    QTest::newRow("key climbs out") << "../escape.dat"
                                    << "";
    QTest::newRow("key climbs out through a folder") << "data/../../escape.dat"
                                                     << "data";
    QTest::newRow("absolute key") << "ABSOLUTE/escape.dat"
                                  << "";
    QTest::newRow("path climbs out") << "escape.dat"
                                     << "../outside";
    QTest::newRow("absolute path") << "escape.dat"
                                   << "ABSOLUTE/outside";
    // The file calls would cut the name at the NUL and reach outside.
    QTest::newRow("NUL in the key")
        << QStringLiteral("../../victim.txt%1/../Quillmoor's Wobbleton/win32/x").arg(QChar(0))
        << "data";
    QTest::newRow("NUL in the path") << "escape.dat" << QStringLiteral("data%1/x").arg(QChar(0));
    QTest::newRow("line feed in the key") << "data/a\n.dat"
                                          << "data";
    QTest::newRow("Windows device name") << "data/nul.dat"
                                         << "data";
    QTest::newRow("empty key") << ""
                               << "data";
}

void ManifestTest::unsafe_entries_are_skipped()
{
    QFETCH(QString, key);
    QFETCH(QString, path);
    // Absolute values point into the test's own folder, beside the game directory.
    const QString outside = game->root() + "/outside-target";
    key.replace("ABSOLUTE", outside);
    path.replace("ABSOLUTE", outside);

    load_manifest(manifest_text({entry(key, "0", path), entry("inside.dat", "0", "")}));

    QCOMPARE(queue_of(*updater), (std::vector<QString>{"inside.dat"}));
    QVERIFY(!QFileInfo::exists(outside));
    QVERIFY(!QFileInfo::exists(game->path() + "/../outside"));
    QVERIFY(!QFileInfo::exists(game->path() + "/data"));
}

void ManifestTest::key_whose_archive_is_another_key_fails_once()
{
    // Given a release in which updating "a" would download "a.bz2" over the game file "a.bz2"
    // and then delete it, on a disk that folds case as Windows does ("B" and "b.BZ2")...
    const QByteArray content = "content";
    const QString digest = bz2_fixtures::md5_hex(content);
    for (const char *name : {"0.dat", "a", "a.bz2", "B", "b.BZ2"})
        server->serve(content_path(QByteArray(name) + ".bz2"), bz2_fixtures::compress(content));
    game->write("a.bz2", "the game file a.bz2");
    load_manifest(
        manifest_text({entry("0.dat", digest), entry("a", digest), entry("a.bz2", digest),
                       entry("B", digest), entry("b.BZ2", digest), entry("c.wt-partial", digest)}));
    // (the launcher's own ".wt-partial" name is skipped: it collides with nothing)
    QCOMPARE(queue_of(*updater), (std::vector<QString>{"0.dat", "B", "a", "a.bz2", "b.BZ2"}));
    QSignalSpy errors(updater.get(), SIGNAL(download_error(int, QString)));

    // ...the update does not pass in silence: it stops once, at the first such key, naming it,
    // and the other file is untouched.
    QVERIFY(!updater->update_files());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toInt(), 902);
    QCOMPARE(errors.at(0).at(1).toString(), QString("Couldn't open file for write: B"));
    QCOMPARE(game->read("0.dat"), content);
    QVERIFY(!game->exists("B"));
    QCOMPARE(game->read("a.bz2"), QByteArray("the game file a.bz2"));
    QCOMPARE(server->request_count(content_path("B.bz2")), 0);
}

void ManifestTest::folders_a_release_makes_are_bounded_over_every_check()
{
    // Given a manifest whose current files each list a folder tree of their own, more folders
    // in all than the checks of a release may make, and after them a missing file in new
    // folders...
    const int entries = MAX_LISTED_FOLDERS / 3 + 100;
    const QByteArray content = "x";
    const QString digest = bz2_fixtures::md5_hex(content);
    QVector<ManifestEntry> files;
    for (int i = 0; i < entries; ++i) {
        const QString key = QStringLiteral("k%1.dat").arg(i, 5, 10, QLatin1Char('0'));
        game->write(key, content);
        files.append(entry(key, digest, QStringLiteral("d%1/e/f").arg(i)));
    }
    files.append(entry("z/y/x/last.dat", digest, "z/y/x"));
    server->serve(content_path("z/y/x/last.dat.bz2"), bz2_fixtures::compress(content));
    const auto folders_made = [&] {
        int folders = 0;
        QDirIterator it(game->path(), QDir::Dirs | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++folders;
        }
        return folders;
    };

    // ...three checks in a row (a start and two Plays) make no more folders together than the
    // bound, and each still checks every file...
    for (int check = 1; check <= 3; ++check) {
        load_manifest(manifest_text(files));
        QCOMPARE(folders_made(), MAX_LISTED_FOLDERS - MAX_LISTED_FOLDERS % 3);
        QCOMPARE(queue_of(*updater), (std::vector<QString>{"z/y/x/last.dat"}));
        QVERIFY(!game->exists("z"));
    }
    // ...and the missing file's folders are made when it is fetched.
    QVERIFY(updater->update_files());
    QCOMPARE(game->read("z/y/x/last.dat"), content);
}

void ManifestTest::links_out_of_the_game_directory_are_not_followed_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("link");        // "lnk": a folder link, "b.dat": a link to the file
    QTest::addColumn<bool>("link_leads_out"); // else to the folder "real" inside the game
    QTest::addColumn<bool>("queued");

    QTest::newRow("path is a link out") << "lnk/b.dat"
                                        << "lnk"
                                        << "lnk" << true << true;
    QTest::newRow("path below a link out") << "lnk/sub/b.dat"
                                           << "lnk/sub"
                                           << "lnk" << true << true;
    QTest::newRow("key is a link to a file outside") << "b.dat"
                                                     << ""
                                                     << "b.dat" << true << true;
    QTest::newRow("link to a folder inside is followed") << "lnk/b.dat"
                                                         << "lnk/sub"
                                                         << "lnk" << false << false;
}

void ManifestTest::links_out_of_the_game_directory_are_not_followed()
{
    QFETCH(QString, key);
    QFETCH(QString, path);
    QFETCH(QString, link);
    QFETCH(bool, link_leads_out);
    QFETCH(bool, queued);

    // Given a link inside the game folder, and behind it a file with the content the manifest
    // lists, so that reading it would take it for current...
    const QByteArray content = "the listed content";
    const QString outside = game->root() + "/outside";
    const QString behind = link_leads_out ? outside : game->file("real");
    QVERIFY(QDir().mkpath(behind));
    QVERIFY(QDir().mkpath(game->path()));
    QFile listed(behind + "/b.dat");
    QVERIFY(listed.open(QIODevice::WriteOnly) && listed.write(content) == content.size());
    listed.close();
    QVERIFY(QFile::link(link == "b.dat" ? behind + "/b.dat" : behind, game->file(link)));

    load_manifest(manifest_text({entry(key, bz2_fixtures::md5_hex(content), path)}));

    // ...nothing is made or read through a link that leads out: its file is queued, so that the
    // update stops at it with 902 instead of quietly leaving it as it is.
    QCOMPARE(queue_of(*updater).size(), size_t(queued ? 1 : 0));
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             link_leads_out ? QStringList{"b.dat"} : QStringList());
    QVERIFY(!QFileInfo::exists(outside + "/sub"));
    if (!link_leads_out)
        QVERIFY(QFileInfo(game->file("real/sub")).isDir());
}

void ManifestTest::constructing_touches_nothing()
{
    QVERIFY(!QFileInfo::exists(game->path()));
    updater.reset();
    QVERIFY(!QFileInfo::exists(game->path()));
    QVERIFY(server->requests().isEmpty());
}

QTEST_GUILESS_MAIN(ManifestTest)
#include "tst_manifest.moc"
