// Figures for the update engine, each beside the standard tool doing the same work:
//   decoding an archive (extract_first_stream against bzip2 -dc), hashing (against md5sum),
//   fetching (curl) and a whole update run from a loopback server with its peak memory,
//   for a small and a large file. Run by hand:  bench_updater [--size-mib N]   (default 128)

#include "core/file_digest.h"
#include "fixture_files.h"
#include "game_dir.h"
#include "measure.h"
#include "roles.h"
#include "test_tls.h"
#include "updater/extraction.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

QTextStream out(stdout);

void report(const char *stage, const QString &what, qint64 bytes, qint64 nanoseconds)
{
    out << QString("%1 %2 %3 s %4 MB/s")
               .arg(QString(stage), -9)
               .arg(what, -46)
               .arg(nanoseconds / 1e9, 7, 'f', 2)
               .arg(measure::mb_per_s(bytes, nanoseconds), 7, 'f', 1)
        << Qt::endl;
}

// Runs a standard tool to completion and returns its wall time, or -1 if it failed.
qint64 time_tool(const QString &program, const QStringList &arguments,
                 const QString &stdout_file = QString())
{
    QProcess process;
    if (!stdout_file.isEmpty())
        process.setStandardOutputFile(stdout_file);
    else
        process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return -1;
    return clock.nsecsElapsed();
}

void write_manifest(const QString &dir, const QString &md5)
{
    const QJsonObject manifest{{"game-version", "bench"},
                               {"launcher-version", "2.0.0"},
                               {"files", QJsonObject{{"game.dat", QJsonObject{{"hash", md5}}}}}};
    QFile file(dir + "/manifest.json");
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(manifest).toJson());
}

// The machine is shared, so each contender runs ROUNDS times, in turn with the other, and the
// best time counts.
constexpr int ROUNDS = 3;

qint64 best(qint64 a, qint64 b)
{
    return a < 0 ? b : (b < 0 ? a : qMin(a, b));
}

qint64 time_extract_archive(const QString &archive, const fixture_files::GameFile &file,
                            const TemporaryGameDir &game)
{
    QFile::remove(game.file("game.dat.bz2"));
    QFile::copy(archive, game.file("game.dat.bz2"));
    QElapsedTimer clock;
    clock.start();
    try {
        extract_first_stream(game.file("game.dat.bz2"), game.file("game.dat"), file.md5);
    } catch (...) {
        return -1;
    }
    return clock.nsecsElapsed();
}

void bench_decode(const QString &archive, const fixture_files::GameFile &file)
{
    TemporaryGameDir game;
    QDir().mkpath(game.path());
    qint64 ours = -1;
    qint64 tool = -1;
    for (int round = 0; round < ROUNDS; ++round) {
        ours = best(ours, time_extract_archive(archive, file, game));
        tool = best(tool, time_tool("bzip2", {"-dc", archive}, game.file("bzip2-output.dat")));
    }
    report("decode", "extract_first_stream (4 KiB chunks, MD5 check)", file.size, ours);
    report("decode", "bzip2 -dc > file", file.size, tool);
}

qint64 time_md5_hex(const QString &plain, const fixture_files::GameFile &file)
{
    QFile input(plain);
    input.open(QIODevice::ReadOnly);
    QElapsedTimer clock;
    clock.start();
    const QString digest = file_digest::md5_hex(input);
    const qint64 nanoseconds = clock.nsecsElapsed();
    return digest == file.md5 ? nanoseconds : -1;
}

void bench_md5(const QString &plain, const fixture_files::GameFile &file)
{
    qint64 ours = -1;
    qint64 tool = -1;
    for (int round = 0; round < ROUNDS; ++round) {
        ours = best(ours, time_md5_hex(plain, file));
        tool = best(tool, time_tool("md5sum", {plain}));
    }
    report("md5", "file_digest::md5_hex (8 KiB reads)", file.size, ours);
    report("md5", "md5sum", file.size, tool);
}

void bench_update(const QString &label, const QString &base_url, qint64 archive_size)
{
    QProcess client;
    client.start(QCoreApplication::applicationFilePath(), {"--update", base_url});
    client.waitForFinished(-1);
    const QStringList fields = QString::fromUtf8(client.readAllStandardOutput()).split(' ');
    if (fields.value(0) != "ok") {
        out << "update " << label << ": " << fields.join(' ') << Qt::endl;
        return;
    }
    const double seconds = fields.value(1).toDouble();
    out << QString("update    %1 file: %2 s (%3 MB/s of archive), peak RSS %4 MB (%5 MB before "
                   "the run)")
               .arg(label, -8)
               .arg(seconds, 0, 'f', 2)
               .arg(archive_size / 1e6 / seconds, 0, 'f', 1)
               .arg(fields.value(4).toDouble() / 1024, 0, 'f', 1)
               .arg(fields.value(3).toDouble() / 1024, 0, 'f', 1)
        << Qt::endl;
}

int run(qint64 size_mib)
{
    QTemporaryDir work;
    const QString www = work.path() + "/www";
    QDir().mkpath(work.path() + "/plain");
    QDir().mkpath(www + "/small");
    QDir().mkpath(www + "/large");

    const QString large_plain = work.path() + "/plain/large.dat";
    const QString small_plain = work.path() + "/plain/small.dat";
    const auto large = fixture_files::write_game_file(large_plain, size_mib * 1024 * 1024);
    const auto small = fixture_files::write_game_file(small_plain, 4 * 1024 * 1024);
    QFile::rename(large_plain + ".bz2", www + "/large/game.dat.bz2");
    QFile::rename(small_plain + ".bz2", www + "/small/game.dat.bz2");
    write_manifest(www + "/large", large.md5);
    write_manifest(www + "/small", small.md5);

    out << QString("game file %1 MiB, archive %2 MB; MB = 10^6 bytes; decode and md5 rates are of "
                   "the game file's bytes, best of %3 rounds")
               .arg(size_mib)
               .arg(large.archive_size / 1e6, 0, 'f', 1)
               .arg(ROUNDS)
        << Qt::endl;
    bench_decode(www + "/large/game.dat.bz2", large);
    bench_md5(large_plain, large);

    QProcess server;
    server.start(QCoreApplication::applicationFilePath(), {"--serve", www});
    if (!server.waitForReadyRead(60000)) {
        out << "the loopback server did not start" << Qt::endl;
        return 1;
    }
    const QString port = QString::fromUtf8(server.readLine()).split(' ').value(1).trimmed();
    const QString base = "https://127.0.0.1:" + port + "/";

    report("fetch", "curl -o /dev/null (archive only)", large.archive_size,
           time_tool("curl", {"-sS", "--cacert", test_tls::ca_dir() + "/ca.pem", "-o", "/dev/null",
                              base + "large/game.dat.bz2"}));
    bench_update("4 MiB", base + "small/", small.archive_size);
    bench_update(QString("%1 MiB").arg(size_mib), base + "large/", large.archive_size);

    server.kill();
    server.waitForFinished();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == "--serve")
        return roles::serve(arguments.value(2));
    if (arguments.value(1) == "--update")
        return roles::update(arguments.value(2));
    qint64 size_mib = 128;
    if (arguments.value(1) == "--size-mib")
        size_mib = arguments.value(2).toLongLong();
    if (size_mib <= 0) {
        std::fprintf(stderr, "usage: bench_updater [--size-mib N]\n");
        return 2;
    }
    return run(size_mib);
}
