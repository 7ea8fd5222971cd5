// Streaming one archive from the content server into the game directory, and the progress text.

#include "bz2_fixtures.h"
#include "core/archive_limits.h"
#include "core/version.h"
#include "failure_cause_text.h"
#include "open_files.h"
#include "release_manifest.h"
#include "test_tls.h"
#include "transfer_timing.h"
#include "updater/download_error.h"
#include "updater/download_status.h"
#include "updater/updater.h"
#include "updater_fixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>

#include <zlib.h>

namespace {

// What a server set up to compress its answers sends: `data` in gzip's format, or in zlib's
// (what HTTP calls "deflate").
QByteArray http_compressed(const QByteArray &data, bool gzip)
{
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 15 + 16 : 15, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

enum class Encoded {
    NotAtAll,   // the server answers as asked
    Gzip,       // encodes anyway
    Deflate,    // likewise, in zlib's format
    GzipBomb,   // a small gzip answer that decodes to far more than the listed file
    GzipCut,    // a gzip answer missing its end
    OtherCoding // a coding this side does not read
};

// Everything a test needs to know about how one download_file call ended.
struct Download {
    // The defaults describe a call that returned normally. The other fields mean something only
    // when threw is true, because Unknown is also the cause of some real failures.
    bool threw = false;
    int code = 0;
    QString message;
    FailureCause cause = FailureCause::Unknown;
};

// Turns the exception into a value, so a test can go on to check the disk and the request log
// after a failure. Exceptions of other types pass through and fail the test. Tests that are not
// about the size bound leave listed_size at -1.
Download download(Updater &updater, const QString &name, qint64 listed_size = -1)
{
    Download result;
    try {
        updater.download_file(name, listed_size);
    } catch (const DownloadError &error) {
        result.threw = true;
        result.code = error.code();
        // Decoded as UTF-8 so that names such as Straße_ø.dat.bz2 compare equal to the expected
        // message.
        result.message = QString::fromUtf8(error.what());
        result.cause = error.cause();
    }
    return result;
}

} // namespace

Q_DECLARE_METATYPE(Encoded)

class DownloadTest : public QObject, private UpdaterFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs init and cleanup around each data row, not just around each test function.
    // Request counts therefore start at zero, and no file is carried over from one row to the
    // next.
    void init();
    void cleanup();

    void status_text_data();
    void status_text();
    void archive_is_streamed_to_disk_data();
    void archive_is_streamed_to_disk();
    void names_reach_the_server_as_the_same_file_data();
    void names_reach_the_server_as_the_same_file();
    void base_url_text_is_kept_as_configured();
    void archive_that_cannot_be_created_data();
    void archive_that_cannot_be_created();
    void failed_reply_leaves_nothing_data();
    void failed_reply_leaves_nothing();
    void slow_transfer_that_keeps_delivering_is_not_cut();
    void archive_is_bounded_by_the_listed_size_data();
    void archive_is_bounded_by_the_listed_size();
    void stall_shows_what_arrived();
    void archives_are_asked_for_as_they_are_data();
    void archives_are_asked_for_as_they_are();

private:
};

void DownloadTest::initTestCase()
{
    // The server is reached over https, so its test CA has to be trusted before the first
    // transfer.
    test_tls::trust_test_ca();
}

void DownloadTest::init()
{
    set_up_fixture(WithUpdater::Yes, GameFolder::Made);
}

void DownloadTest::cleanup()
{
    tear_down_fixture();
}

void DownloadTest::status_text_data()
{
    QTest::addColumn<qint64>("bytes_read");
    QTest::addColumn<qint64>("bytes_total");
    QTest::addColumn<QString>("status");

    // The total picks the unit for both numbers: 2048 is at least 1024, so kB is used, and 1536 /
    // 1024 gives 1.5. A zero decimal is dropped, hence 2 and not 2.0.
    QTest::newRow("kB with a half")
        << qint64(1536) << qint64(2048) << "Updating file 1 of 3 - 1.5/2kB";
    // 524288 bytes alone would be 512 kB, but the 3 MB total sets the unit, so they show as 0.5.
    QTest::newRow("MB") << qint64(524288) << qint64(3145728) << "Updating file 1 of 3 - 0.5/3MB";
    QTest::newRow("just below a kB")
        << qint64(1000) << qint64(1023) << "Updating file 1 of 3 - 1000/1023B";
    // 1000 / 1024 is about 0.98, which rounds to 1 at one decimal, so the text can look complete
    // shortly before the end.
    QTest::newRow("exactly a kB") << qint64(1000) << qint64(1024) << "Updating file 1 of 3 - 1/1kB";
    // The unit is chosen before rounding: 1048575 is one byte short of a MB, stays in kB, and
    // 1023.999 then rounds to 1024.
    QTest::newRow("just below a MB")
        << qint64(1048575) << qint64(1048575) << "Updating file 1 of 3 - 1024/1024kB";
    QTest::newRow("exactly a MB") << qint64(1048576) << qint64(1048576)
                                  << "Updating file 1 of 3 - 1/1MB";
    // The half is that of the last shown decimal: 52428 / 1048576 is just under 0.05, so it
    // becomes 0 and not 0.1.
    QTest::newRow("just below a half rounds down")
        << qint64(52428) << qint64(1048576) << "Updating file 1 of 3 - 0/1MB";
    // A total of zero is a known total and keeps the slash. A total of -1 means unknown and drops
    // it, as in the rows below.
    QTest::newRow("nothing yet") << qint64(0) << qint64(0) << "Updating file 1 of 3 - 0/0B";
    QTest::newRow("total unknown shows what arrived")
        << qint64(500) << qint64(-1) << "Updating file 1 of 3 - 500B";
    QTest::newRow("total unknown, nothing yet")
        << qint64(0) << qint64(-1) << "Updating file 1 of 3 - 0B";
    // With no total, the bytes read pick the unit: 1234567 / 1048576 is about 1.18, shown as
    // 1.2MB.
    QTest::newRow("total unknown, unit from what arrived")
        << qint64(1234567) << qint64(-1) << "Updating file 1 of 3 - 1.2MB";
    QTest::newRow("total unknown, kB")
        << qint64(2560) << qint64(-1) << "Updating file 1 of 3 - 2.5kB";
}

void DownloadTest::status_text()
{
    QFETCH(qint64, bytes_read);
    QFETCH(qint64, bytes_total);
    QTEST(download_status(1, 3, bytes_read, bytes_total), "status");
}

void DownloadTest::archive_is_streamed_to_disk_data()
{
    QTest::addColumn<bool>("announce_length");

    QTest::newRow("length announced") << true;
    QTest::newRow("no length, as some proxies send") << false;
}

void DownloadTest::archive_is_streamed_to_disk()
{
    QFETCH(bool, announce_length);
    // Given an archive several times larger than the reply's read buffer...
    const QByteArray archive = bz2_fixtures::noise(600 * 1024);
    TestServer::Route route;
    route.body = archive;
    route.announce_length = announce_length;
    // In a few slow pieces, so that reports come while the total is still unknown.
    route.behaviour = TestServer::Behaviour::Trickle;
    route.chunk_bytes = 200 * 1024;
    route.interval_ms = 150;
    server->serve(content_path("data/b.dat.bz2"), route);
    game->write("data/placeholder", "");
    QSignalSpy progress(updater.get(), SIGNAL(download_progress(qint64, qint64, QString)));

    const Download result = download(*updater, "data/b.dat.bz2");

    // ...it is fetched below the base URL with our User-Agent and lands whole on disk, closed.
    QVERIFY(!result.threw);
    const auto requests = server->requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].path, content_path("data/b.dat.bz2"));
    QCOMPARE(requests[0].headers.value("user-agent"),
             QByteArray("WT-Launcher/" WT_LAUNCHER_VERSION));
    QVERIFY(game->read("data/b.dat.bz2") == archive);
    QVERIFY(!open_files::is_open(game->file("data/b.dat.bz2")));
    // The file is named before anything has arrived, and no text shows a made-up total; Qt
    // reports the total once the transfer has ended.
    const QString file = QString("Updating file %1 of %2 - ")
                             .arg(updater->current_file_index())
                             .arg(updater->current_file_count());
    QVERIFY(progress.size() >= 2);
    QCOMPARE(progress.first()[2].toString(), file + "0B");
    QCOMPARE(progress.last()[0].toLongLong(), qint64(archive.size()));
    QCOMPARE(progress.last()[1].toLongLong(), qint64(archive.size()));
    QCOMPARE(progress.last()[2].toString(), file + "600/600kB");
    int without_total = 0;
    for (const auto &report : progress) {
        const QString text = report[2].toString();
        QVERIFY2(!text.contains(QRegularExpression("-1|e\\+")), qPrintable(text));
        if (report[1].toLongLong() < 0 && report[0].toLongLong() > 0) {
            ++without_total;
            QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(file) + "[0-9.]+k?B$")
                         .match(text)
                         .hasMatch(),
                     qPrintable(text));
        }
    }
    if (!announce_length)
        QVERIFY(without_total > 0);
}

void DownloadTest::names_reach_the_server_as_the_same_file_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("request_path");

    QTest::newRow("hash sign") << "a#1.dat.bz2" << content_path("a%231.dat.bz2");
    QTest::newRow("percent sign") << "b%41.dat.bz2" << content_path("b%2541.dat.bz2");
    QTest::newRow("question mark") << "c?x=1.dat.bz2" << content_path("c%3Fx%3D1.dat.bz2");
    QTest::newRow("blanks") << "two  words .dat.bz2" << content_path("two%20%20words%20.dat.bz2");
    QTest::newRow("non-ascii in folder and file")
        << QString::fromUtf8("Kärtchen/Straße_ø.dat.bz2")
        << content_path("K%C3%A4rtchen/Stra%C3%9Fe_%C3%B8.dat.bz2");
    QTest::newRow("separator kept, segments encoded")
        << "data/#/%25.dat.bz2" << content_path("data/%23/%2525.dat.bz2");
}

void DownloadTest::names_reach_the_server_as_the_same_file()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, request_path);
    // Given the archive served only at the encoded path, and a decoy where the name read as URL
    // text would lead...
    const QByteArray archive = bz2_fixtures::compress("the named file");
    server->serve(request_path, archive);
    server->serve(content_path("bA.dat.bz2"), "decoy");
    game->write(QFileInfo(name).path() + "/placeholder", "");

    const Download result = download(*updater, name);

    // ...the one request names exactly that file, and its archive lands under the name itself.
    QVERIFY(!result.threw);
    QCOMPARE(server->requests().size(), 1);
    QCOMPARE(server->requests()[0].path, request_path);
    QCOMPARE(QByteArray::fromPercentEncoding(request_path), content_path(name.toUtf8()));
    QVERIFY(game->read(name) == archive);
}

void DownloadTest::base_url_text_is_kept_as_configured()
{
    // Given a base URL whose own text is already encoded, "%23" and "%20" included...
    const QString base =
        QString("https://127.0.0.1:%1/studio%20files/v%232/win32/").arg(server->serverPort());
    // Decoding and encoding the base anew could turn %23 into a bare hash sign and cut the path
    // there. The folder is not passed to this second Updater, yet its result is read from the same
    // game folder below.
    Updater with_base{QUrl(base, QUrl::TolerantMode)};
    // The body is not bzip2 data. download_file stores the bytes as they come and does not unpack
    // them.
    server->serve("/studio%20files/v%232/win32/a%231.dat.bz2", "archive");

    const Download result = download(with_base, "a#1.dat.bz2");

    // ...the request keeps that text as it is and appends the encoded name.
    QVERIFY(!result.threw);
    QCOMPARE(server->requests().size(), 1);
    QCOMPARE(server->requests()[0].path, QByteArray("/studio%20files/v%232/win32/a%231.dat.bz2"));
    QCOMPARE(game->read("a#1.dat.bz2"), QByteArray("archive"));
}

void DownloadTest::archive_that_cannot_be_created_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("directory missing") << "data/b.dat.bz2"
                                       << "Couldn't open file for write: b.dat.bz2";
    QTest::newRow("a directory in its place") << "c.dat.bz2"
                                              << "Couldn't open file for write: c.dat.bz2";
    QTest::newRow("non-ascii name unchanged")
        << QString::fromUtf8("Kärtchen/Straße_ø.dat.bz2")
        << QString::fromUtf8("Couldn't open file for write: Straße_ø.dat.bz2");
    QTest::newRow("folder is a link out of the game folder")
        << "lnk/b.dat.bz2"
        << "Couldn't open file for write: b.dat.bz2";
    QTest::newRow("archive name is a link to a file outside")
        << "l.dat.bz2"
        << "Couldn't open file for write: l.dat.bz2";
    // Opening a dangling link for writing would create its target, here outside/later, so a check
    // that the target exists would not catch this case.
    QTest::newRow("archive name is a link to nothing yet")
        << "d.dat.bz2"
        << "Couldn't open file for write: d.dat.bz2";
}

void DownloadTest::archive_that_cannot_be_created()
{
    QFETCH(QString, name);
    QVERIFY(QDir().mkpath(game->file("c.dat.bz2")));
    // Links inside the game folder that lead out of it, to a folder and to a player's file.
    const QString outside = game->root() + "/outside";
    const QByteArray victim = "not part of the game";
    QVERIFY(QDir().mkpath(outside));
    QFile victim_file(outside + "/victim");
    QVERIFY(victim_file.open(QIODevice::WriteOnly) && victim_file.write(victim) == victim.size());
    victim_file.close();
    QVERIFY(QFile::link(outside, game->file("lnk")));
    QVERIFY(QFile::link(outside + "/victim", game->file("l.dat.bz2")));
    QVERIFY(QFile::link(outside + "/later", game->file("d.dat.bz2")));
    server->serve(content_path("data/b.dat.bz2"), "bytes");

    const Download result = download(*updater, name);

    QVERIFY(result.threw);
    QCOMPARE(result.code, 902);
    QTEST(result.message, "message");
    QVERIFY(server->requests().isEmpty());
    QVERIFY(!open_files::is_open(game->file(name)));
    QVERIFY(!game->exists("data"));
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"victim"});
    QVERIFY(victim_file.open(QIODevice::ReadOnly));
    QCOMPARE(victim_file.readAll(), victim);
}

enum class Server { Serves, NobodyListening };

Q_DECLARE_METATYPE(Server)

void DownloadTest::failed_reply_leaves_nothing_data()
{
    QTest::addColumn<Server>("server_state");
    QTest::addColumn<TestServer::Route>("route");
    QTest::addColumn<FailureCause>("cause");

    const QByteArray archive = bz2_fixtures::compress(bz2_fixtures::noise(20000));
    TestServer::Route route;

    route.status = 404;
    route.content_type = "text/html";
    route.body = "<html><body><h1>404 Not Found</h1></body></html>\n";
    QTest::newRow("404 with html body") << Server::Serves << route << FailureCause::NotOnServer;

    route = {};
    route.status = 302;
    route.body = "<html>Moved to the mirror</html>";
    QTest::newRow("redirect not followed") << Server::Serves << route << FailureCause::NotOnServer;

    route.status = 403;
    QTest::newRow("403 forbidden") << Server::Serves << route << FailureCause::NotOnServer;

    route.status = 503;
    route.body = "<html>Service Unavailable</html>";
    QTest::newRow("503 server failed") << Server::Serves << route << FailureCause::ServerFailed;

    route = {};
    route.body = archive;
    route.behaviour = TestServer::Behaviour::CutMidBody;
    route.partial_bytes = 5000;
    QTest::newRow("connection cut mid-body")
        << Server::Serves << route << FailureCause::ConnectionLost;

    route.behaviour = TestServer::Behaviour::StallAfterHeaders;
    QTest::newRow("stall after headers") << Server::Serves << route << FailureCause::Stalled;

    route.behaviour = TestServer::Behaviour::Stall;
    QTest::newRow("stall without an answer") << Server::Serves << route << FailureCause::Stalled;

    QTest::newRow("nobody listening")
        << Server::NobodyListening << TestServer::Route() << FailureCause::ConnectionLost;
}

void DownloadTest::failed_reply_leaves_nothing()
{
    QFETCH(Server, server_state);
    QFETCH(TestServer::Route, route);
    QFETCH(FailureCause, cause);

    // Given a longer archive left behind by an earlier run...
    game->write("b.dat.bz2", bz2_fixtures::noise(40000, 3));
    if (server_state == Server::NobodyListening)
        server->close();
    server->serve(content_path("b.dat.bz2"), route);
    updater->set_transfer_timeout(transfer_timing::SILENCE_MS);
    QElapsedTimer clock;
    clock.start();

    const Download result = download(*updater, "b.dat.bz2");

    // ...a reply that fails is the cut archive it always was to the player (904), with the real
    // cause beside it for the advice, and neither the leftover nor what arrived stays.
    QVERIFY(result.threw);
    QCOMPARE(result.code, 904);
    QCOMPARE(result.message, QString("Couldn't extract archive: b.dat.bz2"));
    QCOMPARE(result.cause, cause);
    QVERIFY(!game->exists("b.dat.bz2"));
    QVERIFY(!open_files::is_open(game->file("b.dat.bz2")));
    QVERIFY2(clock.elapsed() < transfer_timing::GIVEN_UP_WITHIN_MS,
             "a silent server must be given up after the time-out");
}

void DownloadTest::slow_transfer_that_keeps_delivering_is_not_cut()
{
    // Given an archive that arrives over about three time-outs, never pausing for a whole one...
    TestServer::Route route;
    route.chunk_bytes = 1024;
    route.body = bz2_fixtures::noise(transfer_timing::TRICKLE_CHUNKS * route.chunk_bytes);
    route.behaviour = TestServer::Behaviour::Trickle;
    route.interval_ms = transfer_timing::TRICKLE_INTERVAL_MS;
    server->serve(content_path("b.dat.bz2"), route);
    updater->set_transfer_timeout(transfer_timing::SILENCE_MS);

    const Download result = download(*updater, "b.dat.bz2");

    // ...it arrives whole.
    QVERIFY(!result.threw);
    QVERIFY(game->read("b.dat.bz2") == route.body);
}

void DownloadTest::archive_is_bounded_by_the_listed_size_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<qint64>("listed_size");
    QTest::addColumn<bool>("stored");

    // The worst a real encoder does: incompressible content, smallest and largest blocks.
    const QByteArray noise = bz2_fixtures::noise(1024 * 1024, 7);
    // An empty file still compresses to a 14-byte stream, so a listed size of 0 must not give a
    // bound of 0.
    QTest::newRow("empty file") << bz2_fixtures::compress(QByteArray()) << qint64(0) << true;
    QTest::newRow("one byte") << bz2_fixtures::compress("x") << qint64(1) << true;
    QTest::newRow("1 MiB of noise, block size 1")
        << bz2_fixtures::compress(noise, 1) << qint64(noise.size()) << true;
    QTest::newRow("1 MiB of noise, block size 9")
        << bz2_fixtures::compress(noise, 9) << qint64(noise.size()) << true;

    // Both sides of the bound itself: bytes after the stream are allowed up to it.
    const QByteArray content = bz2_fixtures::noise(100000, 8);
    // The bound comes from the unpacked size, the one a caller passes as listed_size, and not from
    // the size of the archive.
    const qint64 bound = archive_limits::largest_archive_bytes(content.size());
    QByteArray at_bound = bz2_fixtures::compress(content);
    // Blanks fill the archive up to the bound. The row can expect success because download_file
    // does not look at what follows the bzip2 stream.
    at_bound += QByteArray(int(bound - at_bound.size()), ' ');
    QTest::newRow("exactly at the bound") << at_bound << qint64(content.size()) << true;
    QTest::newRow("one byte past the bound") << at_bound + ' ' << qint64(content.size()) << false;
    QTest::newRow("far past the bound")
        << at_bound + QByteArray(4 * 1024 * 1024, ' ') << qint64(content.size()) << false;
}

void DownloadTest::archive_is_bounded_by_the_listed_size()
{
    QFETCH(QByteArray, archive);
    QFETCH(qint64, listed_size);
    QFETCH(bool, stored);

    const qint64 bound = archive_limits::largest_archive_bytes(listed_size);
    QVERIFY(bound >= listed_size + listed_size / 100 + 600); // never below libbz2's own promise
    server->serve(content_path("b.dat.bz2"), archive);
    qint64 most_reported = 0;
    connect(updater.get(), &Updater::download_progress, this,
            [&](qint64 bytes_read) { most_reported = std::max(most_reported, bytes_read); });

    const Download result = download(*updater, "b.dat.bz2", listed_size);

    if (stored) {
        QVERIFY(!result.threw);
        QVERIFY(game->read("b.dat.bz2") == archive);
        return;
    }
    // Past the bound it is no archive of the listed file: the bytes stop being stored at the
    // bound, and what was stored goes.
    QVERIFY(result.threw);
    QCOMPARE(result.code, 904);
    QCOMPARE(result.message, QString("Couldn't extract archive: b.dat.bz2"));
    QCOMPARE(result.cause, FailureCause::Damaged);
    QVERIFY(!game->exists("b.dat.bz2"));
    QVERIFY2(most_reported <= bound, qPrintable(QString::number(most_reported)));
}

void DownloadTest::stall_shows_what_arrived()
{
    // Given an archive of 515 kB of which 200 kB arrive at once, then nothing...
    TestServer::Route route;
    route.body = bz2_fixtures::noise(515 * 1024, 9);
    route.behaviour = TestServer::Behaviour::StallAfterHeaders;
    route.partial_bytes = 200 * 1024;
    server->serve(content_path("b.dat.bz2"), route);
    updater->set_transfer_timeout(2000);
    QSignalSpy progress(updater.get(), SIGNAL(download_progress(qint64, qint64, QString)));

    // ...the status shows what arrived while the connection stalls...
    QList<QVariant> shown_during_stall;
    QTimer::singleShot(1200, this, [&] {
        if (!progress.isEmpty())
            shown_during_stall = progress.last();
    });
    const Download result = download(*updater, "b.dat.bz2");

    QCOMPARE(shown_during_stall.size(), 3);
    QCOMPARE(shown_during_stall.at(0).toLongLong(), qint64(200 * 1024));
    QCOMPARE(shown_during_stall.at(1).toLongLong(), qint64(515 * 1024));
    QCOMPARE(shown_during_stall.at(2).toString(), QString("Updating file 0 of 0 - 200/515kB"));
    // ...and once the time-out ends it, the stall is the cause and nothing stays.
    QVERIFY(result.threw);
    QCOMPARE(result.cause, FailureCause::Stalled);
    QVERIFY(!game->exists("b.dat.bz2"));
}

void DownloadTest::archives_are_asked_for_as_they_are_data()
{
    QTest::addColumn<Encoded>("encoded");
    QTest::addColumn<bool>("installed");
    QTest::newRow("answered as asked") << Encoded::NotAtAll << true;
    QTest::newRow("gzip all the same") << Encoded::Gzip << true;
    QTest::newRow("deflate all the same") << Encoded::Deflate << true;
    QTest::newRow("gzip decoding far past the listed file") << Encoded::GzipBomb << false;
    QTest::newRow("gzip cut short") << Encoded::GzipCut << false;
    QTest::newRow("a coding not read here") << Encoded::OtherCoding << false;
}

void DownloadTest::archives_are_asked_for_as_they_are()
{
    QFETCH(Encoded, encoded);
    QFETCH(bool, installed);
    const QByteArray content = bz2_fixtures::noise(300000, 4);
    const QByteArray archive = bz2_fixtures::compress(content);
    TestServer::Route route;
    route.body = archive;
    switch (encoded) {
    case Encoded::NotAtAll:
        break;
    case Encoded::Gzip:
    case Encoded::GzipCut:
        route.body = http_compressed(archive, true);
        route.content_encoding = "gzip";
        if (encoded == Encoded::GzipCut)
            route.body.chop(12);
        break;
    case Encoded::Deflate:
        route.body = http_compressed(archive, false);
        route.content_encoding = "deflate";
        break;
    case Encoded::GzipBomb:
        // 256 MiB of blanks in about 250 kB: Qt's own decoding would have stored all of it.
        route.body = http_compressed(QByteArray(256 * 1024 * 1024, ' '), true);
        route.content_encoding = "gzip";
        break;
    case Encoded::OtherCoding:
        route.content_encoding = "br";
        break;
    }
    server->serve(content_path("maps/town.dat.bz2"), route);
    server->serve(content_path("manifest.json"),
                  manifest_text({listed_file("maps/town.dat", content, "maps", content.size())}));
    QVERIFY(updater->fetch_manifest(MANIFEST_FILE));
    QSignalSpy errors(updater.get(), SIGNAL(download_error(int, QString)));

    QCOMPARE(updater->update_files(), installed);

    // Every request asks for the bytes as they are, the manifest's too.
    const QList<TestServer::Request> requests = server->requests();
    QCOMPARE(requests.size(), 2);
    for (const TestServer::Request &request : requests)
        QCOMPARE(request.headers.value("accept-encoding"), QByteArray("identity"));
    if (installed) {
        QVERIFY(game->read("maps/town.dat") == content);
        QCOMPARE(files_below(game->path()), QStringList{"maps/town.dat"});
    } else {
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors[0][1].toString(), QString("Couldn't extract archive: town.dat.bz2"));
        QCOMPARE(files_below(game->path()), QStringList());
    }
}

// Runs the tests under a QCoreApplication: transfers and timers get their event loop, and no
// display is needed.
QTEST_GUILESS_MAIN(DownloadTest)
#include "tst_download.moc"
