// Peak memory of the launcher's side of one large manifest: fetched over loopback HTTPS from
// nginx (another process), parsed and checked against an empty game folder, so that every entry
// is queued.
// Prints the manifest's size and the process's peak resident set beside it (VmHWM), before
// the fetch and after, for docs/performance.md.
//
//   bench_manifest_memory [--entries N]     (default 1,000,000)

#include "content_server.h"
#include "core/constants.h"
#include "game_dir.h"
#include "test_tls.h"
#include "updater/updater.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// VmHWM or VmRSS of this process, in bytes.
qint64 status_bytes(const char *field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// One entry per file, all in the game folder's top, without blanks: the most entries that fit
// the launcher's 64 MiB limit (1,000,000 make about 61 MiB). Written line by line, so that making
// it leaves no large buffer behind in this process. Returns its size.
qint64 write_manifest(const QString &path, int entries)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    file.write("{\"files\":{");
    for (int i = 0; i < entries; ++i) {
        const QByteArray key = QByteArray("f") + QByteArray::number(i).rightJustified(7, '0');
        const QByteArray md5 = QCryptographicHash::hash(key, QCryptographicHash::Md5).toHex();
        file.write((i ? ",\"" : "\"") + key + "\":{\"hash\":\"" + md5 + "\",\"path\":\".\"}");
    }
    file.write("},\"game-version\":\"1.4.2\",\"launcher-version\":\"" + LAUNCHER_VERSION.toUtf8() +
               "\"}");
    return file.size();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const int entries = arguments.contains("--entries")
                            ? arguments.value(arguments.indexOf("--entries") + 1).toInt()
                            : 1000000;
    if (entries < 1) {
        std::fprintf(stderr, "usage: bench_manifest_memory [--entries N]\n");
        return 2;
    }
    test_tls::trust_test_ca();
    TemporaryGameDir game;
    QTemporaryDir work;
    if (!QDir().mkpath(work.filePath("content")))
        return 1;
    const qint64 manifest_bytes = write_manifest(work.filePath("content/manifest.json"), entries);
    if (manifest_bytes <= 0)
        return 1;
    ContentServer server(work.filePath("content"), work.path());
    if (!server.running()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.failure()));
        return 1;
    }
    // What making the text took (its sorted key list) is the peak before the fetch.
    const qint64 before = status_bytes("VmHWM:");

    Updater updater{QUrl(server.base_url())};
    // The folders would take longer to make than the rest; the check's memory is the same.
    if (!updater.fetch_manifest(MANIFEST_FILE) ||
        updater.pending_files().size() != static_cast<size_t>(entries)) {
        std::fprintf(stderr, "the manifest was not taken whole\n");
        return 1;
    }
    const qint64 peak = status_bytes("VmHWM:");
    std::printf("manifest of %d entries, %.1f MiB; peak before the fetch %.1f MiB, after %.1f "
                "MiB: %.1f MiB more, %.2f times the manifest\n",
                entries, manifest_bytes / 1048576.0, before / 1048576.0, peak / 1048576.0,
                (peak - before) / 1048576.0, double(peak - before) / double(manifest_bytes));
    return 0;
}
