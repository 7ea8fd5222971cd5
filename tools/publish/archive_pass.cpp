/*
 * Runs one job per game file to decide whether its present archive can stay or must be made again.
 * A file the last release listed is digested first; if digest and archive both hold, only its
 * chunk list is seen to, otherwise write_archive() compresses it and its chunks are cut
 * afterwards. Jobs share the chunk store, the progress counters and one cancel flag, while each
 * writes its outcome to the slot of its own index. An error raises the flag, which later jobs read
 * on entry and running work is handed to poll.
 */
#include "archive_pass.h"

#include "bz2_codec.h"
#include "chunk_writer.h"
#include "progress_line.h"

#include "core/content_chunks.h"
#include "core/content_names.h"
#include "core/file_digest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <atomic>

namespace {

// Tests presence only: a regular file of at least one byte counts, and its content is not read. An
// empty file counts as missing, so it is written again.
bool has_archive(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

// MD5 and length of a file, and with `sha256` set its SHA-256 too, in one read.
QString md5_of_file(const QString &path, qint64 &size, QString &error, QString *sha256 = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return QString();
    }
    if (!sha256) {
        const QString md5_hex = file_digest::md5_hex(file);
        // The position after digesting is how many bytes were read, so size and digest describe
        // the same content even if the file grew since the tree was listed.
        size = file.pos();
        return md5_hex;
    }
    const file_digest::Digests digests = file_digest::md5_and_sha256_hex(file);
    size = file.pos();
    *sha256 = digests.sha256_hex;
    return digests.md5_hex;
}

// The archive goes to a temporary name and is renamed into place only once complete, so a
// server never hands out half an archive.
QString write_archive(const GameFile &file, const QString &target, WorkCounters &counters,
                      const std::atomic<bool> &cancelled, FileResult &result)
{
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return QStringLiteral("cannot create the folder for %1").arg(target);
    QFile in(file.absolute);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read: %1").arg(in.errorString());
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(target, out.errorString());
    const bz2_codec::Outcome outcome = bz2_codec::compress(in, out, counters.bytes_done, cancelled);
    if (!outcome.ok) {
        out.cancelWriting();
        result.cancelled = outcome.cancelled;
        return QStringLiteral("compression failed: %1").arg(outcome.error);
    }
    // A digest already present was taken by the job before compressing. If the two reads disagree,
    // the file changed in between, and cancelling leaves whatever stood at the target untouched. A
    // new file has no earlier digest and skips this test.
    if (!result.md5_hex.isEmpty() && outcome.md5_hex != result.md5_hex) {
        out.cancelWriting();
        return QStringLiteral("the file changed while it was being published");
    }
    result.md5_hex = outcome.md5_hex;
    result.sha256_hex = outcome.sha256_hex;
    result.size = outcome.size;
    if (!out.commit())
        return QStringLiteral("cannot write %1: %2").arg(target, out.errorString());
    return QString();
}

} // namespace

ArchivePass write_archives(const GameTree &tree, const ArchivePassOptions &options)
{
    const int count = tree.files.size();
    ArchivePass pass;
    // Sized before the threads start and not resized while they run, so each job can fill its own
    // element without a lock.
    pass.results.resize(count);
    ChunkStore chunk_store(options.output_dir);
    WorkCounters counters;
    std::atomic<bool> cancelled{false};

    // A big file gets its chunk list: that of the last release when the file is as it was and
    // its chunks are all in the tree, otherwise cut afresh.
    const auto add_chunks = [&](FileResult &result, const GameFile &file, bool unchanged) {
        if (!options.chunks || result.size < content_chunks::MIN_FILE_BYTES)
            return;
        const auto listed = options.previous_chunks.constFind(file.key);
        if (unchanged && listed != options.previous_chunks.constEnd() &&
            chunk_store.holds_all(*listed)) {
            result.chunks = *listed;
            return;
        }
        const ChunkStore::FileChunks cut =
            chunk_store.write(file.absolute, result.md5_hex, cancelled);
        if (!cut.error.isEmpty()) {
            result.error = cut.error;
            // Raised here as well because an unchanged file returns from the job right after
            // add_chunks(), before the check at the job's end that raises the flag for other
            // errors.
            cancelled = true;
            return;
        }
        result.chunks = cut.chunks;
        result.new_chunks = cut.written;
        result.new_chunk_bytes = cut.written_bytes;
    };

    const auto job = [&](int index) {
        const GameFile &file = tree.files[index];
        FileResult &result = pass.results[index];
        if (cancelled.load()) {
            result.cancelled = true;
            return;
        }
        const QString target =
            options.output_dir + QLatin1Char('/') + content_names::archive_of(file.key);
        // Only files that the last release had need a digest up front; new ones get theirs
        // while they are compressed.
        if (options.previous_hashes.contains(file.key)) {
            result.md5_hex = md5_of_file(file.absolute, result.size, result.error,
                                         options.sha256 ? &result.sha256_hex : nullptr);
            // A matching digest is not enough: with the archive gone, the file goes on to
            // write_archive(), which checks its own digest against this one. After a failed read
            // the digest is empty and the error keeps the file from being compressed.
            if (result.error.isEmpty() &&
                result.md5_hex == options.previous_hashes.value(file.key) && has_archive(target)) {
                add_chunks(result, file, true);
                counters.bytes_done += file.size;
                ++counters.files_done;
                return;
            }
        }
        if (result.error.isEmpty())
            result.error = write_archive(file, target, counters, cancelled, result);
        result.compressed = result.error.isEmpty();
        if (result.compressed)
            add_chunks(result, file, false);
        if (!result.error.isEmpty())
            cancelled = true;
        ++counters.files_done;
    };
    ProgressLine progress(QStringLiteral("Publishing"), count, tree.total_bytes);
    run_parallel(count, options.jobs, job, progress, counters);
    pass.cancelled = cancelled.load();
    return pass;
}
