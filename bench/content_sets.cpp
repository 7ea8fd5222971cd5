/*
 * Generates the published trees that the benchmark updates from. Each make function only plans
 * keys, sizes and kinds; publish then makes the folders, writes the files and archives in
 * parallel, and gathers hashes and sizes into the manifest, the md5 list and the returned set.
 * Sizes and seeds follow from a file's place in the plan, so the same arguments give the same plan
 * again.
 */
#include "content_sets.h"
#include "core/constants.h"

#include "fixture_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent>

#include <stdexcept>

namespace content_sets {

namespace {

using fixture_files::Kind;

struct PlannedFile {
    QString key;
    qint64 size = 0;
    Kind kind = Kind::Mixed;
};

// Writes every file and its archive (on all cores: bzip2 compression is the slow part), then
// the manifest, with "path" naming each file's folder so that the launcher makes it.
ContentSet publish(const QString &www, const QString &work, const QString &name,
                   const QList<PlannedFile> &planned_files)
{
    ContentSet set;
    set.name = name;
    set.content_dir = www + "/" + name;
    set.plain_dir = work + "/" + name + "/plain";
    set.md5_list = work + "/" + name + "/md5.txt";
    for (const PlannedFile &planned : planned_files) {
        // For a key without a folder, path() gives a single dot, which mkpath accepts as the
        // folder itself. All folders exist before the parallel jobs start.
        const QString folder = QFileInfo(planned.key).path();
        QDir().mkpath(set.content_dir + "/" + folder);
        QDir().mkpath(set.plain_dir + "/" + folder);
    }

    // planned points into the caller's list, which stays unchanged until publish returns; made is
    // filled in by the job itself.
    struct Job {
        const PlannedFile *planned;
        quint32 seed;
        fixture_files::GameFile made;
    };
    QVector<Job> jobs;
    // Each file gets its own seed from its place in the plan: the first 7919, the second 15838.
    // The arithmetic is unsigned, so a long plan wraps round without harm.
    for (int i = 0; i < planned_files.size(); ++i)
        jobs << Job{&planned_files[i], 7919u * static_cast<quint32>(i + 1), {}};
    // Each job writes its own result and its own pair of files and only reads the shared set, so
    // no lock is needed. The call returns when all jobs are done; the sums are made afterwards, on
    // one thread.
    QtConcurrent::blockingMap(jobs, [&set](Job &job) {
        job.made = fixture_files::write_game_file(set.plain_dir + "/" + job.planned->key,
                                                  set.content_dir + "/" + job.planned->key + ".bz2",
                                                  job.planned->size, job.planned->kind, job.seed);
    });

    QJsonObject files;
    QByteArray md5_lines;
    for (const Job &job : jobs) {
        const QString folder = QFileInfo(job.planned->key).path();
        files.insert(job.planned->key,
                     QJsonObject{{"hash", job.made.md5}, {"path", folder == "." ? "" : folder}});
        md5_lines += job.made.md5.toLatin1() + "  " + job.planned->key.toUtf8() + "\n";
        set.bytes += job.made.size;
        set.archive_bytes += job.made.archive_size;
    }
    // QJsonObject keeps its keys sorted, so this order is the manifest's and not that of the plan.
    set.keys = files.keys();

    QFile manifest(set.content_dir + "/manifest.json");
    QFile md5_list(set.md5_list);
    if (!manifest.open(QIODevice::WriteOnly) || !md5_list.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the benchmark manifest");
    manifest.write(QJsonDocument(QJsonObject{{"game-version", "bench"},
                                             {"launcher-version", LAUNCHER_VERSION},
                                             {"files", files}})
                       .toJson());
    md5_list.write(md5_lines);
    return set;
}

} // namespace

ContentSet make_small_files(const QString &www, const QString &work, int count, int size)
{
    QList<PlannedFile> planned_files;
    // 200 files share a folder: index 399 becomes d001/f00399.dat. Odd indexes are text and even
    // ones noise.
    for (int i = 0; i < count; ++i)
        planned_files << PlannedFile{
            QString("d%1/f%2.dat").arg(i / 200, 3, 10, QChar('0')).arg(i, 5, 10, QChar('0')), size,
            i % 2 ? Kind::Text : Kind::Noise};
    return publish(www, work, QString("small-%1").arg(count), planned_files);
}

ContentSet make_game(const QString &www, const QString &work, int total_mib)
{
    // Shares of the files and of the bytes, after the game's own folders; scaled to total_mib.
    struct Group {
        const char *folder;
        int count;
        qint64 smallest, largest; // bytes at a scale of 1
        Kind kind;
    };
    // The counts add up to 2,000 files. None is a multiple of 37, which the spread of sizes below
    // relies on.
    const Group groups[] = {{"scripts", 900, 1 << 10, 24 << 10, Kind::Text},
                            {"config", 300, 200, 4 << 10, Kind::Text},
                            {"textures", 450, 32 << 10, 512 << 10, Kind::Noise},
                            {"sounds", 200, 64 << 10, 768 << 10, Kind::Noise},
                            {"models", 140, 512 << 10, 2 << 20, Kind::Mixed},
                            {"packs", 10, 4 << 20, 8 << 20, Kind::Mixed}};
    QList<PlannedFile> planned_files;
    qint64 planned = 0;
    for (const Group &group : groups) {
        for (int i = 0; i < group.count; ++i) {
            // Sizes spread evenly between the group's bounds, in a shuffled order.
            const int step = (i * 37) % group.count;
            // As 37 is prime and does not divide the count, step takes each value from 0 to count
            // - 1 once. For packs, i = 3 gives 111 % 10 = 1, so 4 MiB + 4 MiB * 1 / 9, about 4.4
            // MiB. qMax keeps a group of one file from dividing by zero.
            const qint64 size =
                group.smallest + (group.largest - group.smallest) * step / qMax(1, group.count - 1);
            planned_files << PlannedFile{QString("data/%1/%2-%3.dat")
                                             .arg(group.folder)
                                             .arg(group.folder)
                                             .arg(i, 4, 10, QChar('0')),
                                         size, group.kind};
            planned += size;
        }
    }
    // Small files keep their size, since their count is what matters; the large ones scale.
    const double scale = double(qint64(total_mib) << 20) / planned;
    for (PlannedFile &planned : planned_files) {
        // The scale comes from all bytes but is applied only above 64 KiB, so the total comes near
        // total_mib without meeting it. A scaled file does not fall below that bound: at a scale
        // of 0.5, 100 KiB becomes 64 KiB and not 50.
        if (planned.size > (64 << 10))
            planned.size = qMax<qint64>(64 << 10, qint64(planned.size * scale));
    }
    return publish(www, work, "game", planned_files);
}

ContentSet make_full_game(const QString &www, const QString &work)
{
    struct Group {
        const char *folder;
        int count;
        qint64 smallest, largest;
        Kind kind;
    };
    const Group groups[] = {{"scripts", 1200, 1 << 10, 24 << 10, Kind::Text},
                            {"config", 300, 1 << 10, 8 << 10, Kind::Text},
                            {"textures", 350, 32 << 10, 256 << 10, Kind::Noise},
                            {"sounds", 150, 64 << 10, 256 << 10, Kind::Noise},
                            {"models", 80, 1 << 20, 8 << 20, Kind::Mixed},
                            {"packs", 20, 2 << 20, 8 << 20, Kind::Mixed},
                            {"worlds", 2, 58 << 20, 62 << 20, Kind::Mixed}};
    QList<PlannedFile> planned_files;
    for (const Group &group : groups) {
        // Sizes are spread as in make_game, but not scaled afterwards. Of the two worlds, i = 0
        // gets step 0 and 58 MiB, and i = 1 gets 37 % 2 = 1 and 62 MiB.
        for (int i = 0; i < group.count; ++i) {
            // Sizes spread evenly between the group's bounds, in a shuffled order.
            const int step = (i * 37) % group.count;
            planned_files << PlannedFile{QString("data/%1/%2-%3.dat")
                                             .arg(group.folder)
                                             .arg(group.folder)
                                             .arg(i, 4, 10, QChar('0')),
                                         group.smallest + (group.largest - group.smallest) * step /
                                                              qMax(1, group.count - 1),
                                         group.kind};
        }
    }
    return publish(www, work, "full-game", planned_files);
}

ContentSet make_large(const QString &www, const QString &work, int mib)
{
    // The size is widened before the shift, so 2048 MiB and more do not overflow an int.
    return publish(www, work, "large", {PlannedFile{"large.dat", qint64(mib) << 20, Kind::Mixed}});
}

} // namespace content_sets
