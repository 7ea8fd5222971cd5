#include "publisher.h"

#include "release_time.h"

#include "bz2_codec.h"
#include "chunk_writer.h"
#include "game_tree.h"
#include "progress_line.h"
#include "release_counter.h"
#include "release_keys.h"
#include "release_summary.h"

#include "core/content_chunks.h"
#include "core/content_names.h"
#include "core/file_digest.h"
#include "core/manifest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QSet>

#include <cstdio>

namespace {

const QString SIGNATURE_NAME = content_names::signature_of(QLatin1String(Manifest::FILE_NAME));

void say(const QString &text)
{
    std::fprintf(stderr, "wt-publish: %s\n", qPrintable(text));
}

QString archive_path(const QString &output_dir, const QString &key)
{
    return output_dir + QLatin1Char('/') + content_names::archive_of(key);
}

// One folder inside the other would publish the archives as game files, or put them in the game.
QString nesting_problem(const QString &game_dir, const QString &output_dir)
{
    const QString game = QFileInfo(game_dir).canonicalFilePath();
    QString output = QFileInfo(output_dir).canonicalFilePath();
    if (output.isEmpty())
        output = QDir::cleanPath(QFileInfo(output_dir).absoluteFilePath());
    if (game == output || output.startsWith(game + QLatin1Char('/')))
        return QStringLiteral("the output folder must not lie inside the game folder");
    if (game.startsWith(output + QLatin1Char('/')))
        return QStringLiteral("the game folder must not lie inside the output folder");
    return QString();
}

struct FileResult {
    QString md5_hex;
    qint64 size = 0;    // of the content the digest was taken of
    QString sha256_hex; // signed releases only
    bool compressed = false;
    bool cancelled = false; // another file failed first
    QString error;
    QVector<ChunkRef> chunks; // with --chunks, for a file big enough to be cut
    QStringList new_chunks;   // chunk archives this publish wrote for it
    qint64 new_chunk_bytes = 0;
};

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

// The "hash" of every entry of an earlier manifest, or nothing when there is none or it cannot
// be read: publishing then simply compresses everything again.
QMap<QString, QString> previous_hashes(const QString &manifest_path)
{
    QMap<QString, QString> hashes;
    QFile file(manifest_path);
    if (!file.open(QIODevice::ReadOnly))
        return hashes;
    for (const ManifestEntry &entry : Manifest::parse(file.readAll()).files) {
        if (file_digest::is_md5_hex(entry.hash))
            hashes.insert(entry.key, entry.hash.toLower());
    }
    return hashes;
}

// The chunk list of every entry of an earlier manifest that has one.
QMap<QString, QVector<ChunkRef>> previous_chunks(const QString &manifest_path)
{
    QMap<QString, QVector<ChunkRef>> chunks;
    QFile file(manifest_path);
    if (!file.open(QIODevice::ReadOnly))
        return chunks;
    for (const ManifestEntry &entry : Manifest::parse(file.readAll()).files) {
        if (!entry.chunks.isEmpty())
            chunks.insert(entry.key, entry.chunks);
    }
    return chunks;
}

// Archives that the new manifest no longer lists, chunks it no longer uses, and the folders they
// leave empty. Returns the archives removed; the folders go to `removed_folders`, deepest first,
// as a server must remove them too.
QStringList prune_archives(const QString &output_dir, const QMap<QString, QString> &keys,
                           const QSet<QString> &used_chunks, QStringList &removed_folders)
{
    QStringList removed;
    QDir output(output_dir);
    QDirIterator it(output_dir, {content_names::archive_filter()}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    QStringList stale;
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = output.relativeFilePath(path);
        if (content_chunks::is_archive_name(relative)
                ? !used_chunks.contains(relative)
                : !keys.contains(content_names::key_of_archive(relative)))
            stale << relative;
    }
    for (const QString &relative : stale) {
        if (!output.remove(relative)) {
            say(QStringLiteral("cannot remove stale archive %1").arg(relative));
            continue;
        }
        removed << relative;
        // Up to the first folder that still holds something.
        for (QString folder = QFileInfo(relative).path(); folder != QLatin1String(".");
             folder = QFileInfo(folder).path()) {
            if (!output.rmdir(folder))
                break;
            removed_folders << folder;
        }
    }
    return removed;
}

// The release already in the output folder, if there is one.
Manifest previous_manifest(const QString &manifest_path)
{
    QFile file(manifest_path);
    if (!file.open(QIODevice::ReadOnly))
        return Manifest();
    return Manifest::parse(file.readAll());
}

// The part of a path that did not exist before a publish made it: removed again when the
// publish fails, so a refused or failed first release leaves no empty output folder behind.
// Everything below it was written by this run alone.
class CreatedFolder {
public:
    explicit CreatedFolder(const QString &path)
    {
        for (QString folder = path; !QFileInfo::exists(folder);) {
            top = folder;
            const QString parent = QFileInfo(folder).path();
            if (parent == folder)
                break;
            folder = parent;
        }
    }
    void remove() const
    {
        if (!top.isEmpty())
            QDir(top).removeRecursively();
    }

private:
    QString top; // empty: the folder was there already
};

bool write_file_atomically(const QString &path, const QByteArray &text)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        say(QStringLiteral("cannot write %1: %2").arg(path, out.errorString()));
        return false;
    }
    return true;
}

bool write_manifest(const QString &path, const QByteArray &text)
{
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == text)
        return true; // unchanged: keep its date, so caches that revalidate see no change
    return write_file_atomically(path, text);
}

} // namespace

int publish(const PublishOptions &options)
{
    if (!QFileInfo(options.game_dir).isDir()) {
        say(QStringLiteral("game folder %1 does not exist").arg(options.game_dir));
        return 1;
    }
    const QString nesting = nesting_problem(options.game_dir, options.output_dir);
    if (!nesting.isEmpty()) {
        say(nesting);
        return 1;
    }

    const GameTree tree = scan_game_tree(options.game_dir);
    if (!tree.refusals.isEmpty()) {
        say(QStringLiteral("refusing to publish %1; the launcher would skip or mishandle:")
                .arg(options.game_dir));
        for (const QString &refusal : tree.refusals)
            std::fprintf(stderr, "  %s\n", qPrintable(refusal));
        return 1;
    }

    // The tree's chunks live below chunks/ under names of this form; a game file whose archive
    // took one would be pruned as a chunk, or overwrite one.
    for (const GameFile &file : tree.files) {
        if (content_chunks::is_archive_name(content_names::archive_of(file.key))) {
            say(QStringLiteral("refusing to publish %1: its archive would lie among the chunks")
                    .arg(file.key));
            return 1;
        }
    }

    const QString output_dir = QDir::cleanPath(QDir(options.output_dir).absolutePath());
    const QString manifest_path = output_dir + QLatin1Char('/') + Manifest::FILE_NAME;
    const QString signature_path = content_names::signature_of(manifest_path);
    const QMap<QString, QString> previous = previous_hashes(manifest_path);
    const QMap<QString, QVector<ChunkRef>> chunks_before = previous_chunks(manifest_path);
    ChunkStore chunk_store(output_dir);

    // Every refusal comes before anything is written, so a refused run leaves no trace.
    const bool signing = !options.sign_key.isEmpty();
    const bool drops_signature = !signing && QFileInfo::exists(signature_path);
    if (drops_signature && !options.allow_unsigned) {
        say(QStringLiteral("%1 holds a signed release (%2): an unsigned manifest beside that "
                           "signature would make every launcher with the key pinned refuse the "
                           "release. Sign it with --sign-key, or give --unsigned to publish "
                           "unsigned and remove the signature")
                .arg(options.output_dir, SIGNATURE_NAME));
        return 1;
    }
    release_keys::SecretKey sign_key;
    QDateTime published;
    qint64 release = 0;
    if (signing) {
        QString error;
        if (!sign_key.load(options.sign_key, error)) {
            say(error);
            return 1;
        }
        const Manifest previous_release = previous_manifest(manifest_path);
        // The time must not run ahead of the world's, nor go back behind the last release's
        // without the reference telling which clock was wrong.
        QString warning;
        published =
            release_time::choose(options.release_time, previous_release.published, error, warning);
        if (!published.isValid()) {
            say(error);
            return 1;
        }
        if (!warning.isEmpty())
            say(warning);
        release = release_counter::next(output_dir, previous_release.release, error);
        if (release <= 0) {
            say(error);
            return 1;
        }
    }

    const CreatedFolder created(output_dir);
    if (!QDir().mkpath(output_dir)) {
        say(QStringLiteral("cannot create output folder %1").arg(options.output_dir));
        return 1;
    }

    const int count = tree.files.size();
    QVector<FileResult> results(count);
    WorkCounters counters;
    std::atomic<bool> cancelled{false};

    // With --chunks, a big file gets its chunk list: that of the last release when the file is
    // as it was and its chunks are all in the tree, otherwise cut afresh.
    const auto add_chunks = [&](FileResult &result, const GameFile &file, bool unchanged) {
        if (!options.chunks || result.size < content_chunks::MIN_FILE_BYTES)
            return;
        const auto listed = chunks_before.constFind(file.key);
        if (unchanged && listed != chunks_before.constEnd() && chunk_store.holds_all(*listed)) {
            result.chunks = *listed;
            return;
        }
        const ChunkStore::FileChunks cut =
            chunk_store.write(file.absolute, result.md5_hex, cancelled);
        if (!cut.error.isEmpty()) {
            result.error = cut.error;
            cancelled = true;
            return;
        }
        result.chunks = cut.chunks;
        result.new_chunks = cut.written;
        result.new_chunk_bytes = cut.written_bytes;
    };

    const auto job = [&](int index) {
        const GameFile &file = tree.files[index];
        FileResult &result = results[index];
        if (cancelled.load()) {
            result.cancelled = true;
            return;
        }
        const QString target = archive_path(output_dir, file.key);
        // Only files that the last release had need a digest up front; new ones get theirs
        // while they are compressed.
        if (previous.contains(file.key)) {
            result.md5_hex = md5_of_file(file.absolute, result.size, result.error,
                                         signing ? &result.sha256_hex : nullptr);
            if (result.error.isEmpty() && result.md5_hex == previous.value(file.key) &&
                has_archive(target)) {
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

    Manifest manifest;
    QMap<QString, QString> published_keys;
    manifest.game_version = options.game_version;
    manifest.launcher_version = options.launcher_version;
    bool failed = false;
    for (int i = 0; i < count; ++i) {
        const FileResult &result = results[i];
        if (!result.error.isEmpty() && !result.cancelled) {
            say(QStringLiteral("%1: %2").arg(tree.files[i].key, result.error));
            failed = true;
        }
        const QString &key = tree.files[i].key;
        ManifestEntry entry{key,  result.md5_hex, Manifest::folder_of(key),
                            true, result.size,    signing ? result.sha256_hex : QString()};
        entry.chunks = result.chunks;
        manifest.files.append(entry);
        published_keys.insert(key, result.md5_hex);
    }
    if (failed || cancelled.load()) {
        created.remove();
        say(QStringLiteral("nothing published: the manifest was left as it was"));
        return 1;
    }

    // Last, so the manifest only ever names archives that are complete on disk. Its signature
    // goes first: a launcher that sees the new signature beside the old manifest refuses both
    // and tries again at the next Play, but never meets a new manifest without its signature.
    manifest.published = published;
    manifest.release = release;
    const QByteArray manifest_text = manifest.to_json();
    // The counter first: a publish stopped after it skips a number, which launchers never mind;
    // one stopped before it would hand the same number out twice.
    if (signing) {
        QString error;
        if (!release_counter::store(output_dir, release, error)) {
            say(error);
            created.remove();
            return 1;
        }
    }
    if (signing && !write_file_atomically(signature_path, sign_key.sign(manifest_text))) {
        created.remove();
        return 1;
    }
    // The signature goes before the manifest is replaced: launchers with a key refuse the old
    // manifest without it as they will the new one, but none ever sees the new one signed by
    // a signature of another.
    if (drops_signature && !QFile::remove(signature_path)) {
        say(QStringLiteral("cannot remove the signature %1 of the last release; nothing "
                           "published")
                .arg(signature_path));
        return 1;
    }
    if (!write_manifest(manifest_path, manifest_text)) {
        created.remove();
        return 1;
    }

    ReleaseSummary summary;
    summary.game_version = options.game_version;
    summary.launcher_version = options.launcher_version;
    summary.is_signed = signing;
    summary.compare(previous, published_keys);
    // Chunks before the archives and the manifest that name them; each new one once.
    QSet<QString> used_chunks;
    for (const FileResult &result : results) {
        for (const QString &chunk : result.new_chunks)
            summary.upload.append({chunk, QFileInfo(output_dir + '/' + chunk).size()});
        summary.new_chunks += result.new_chunks.size();
        summary.new_chunk_bytes += result.new_chunk_bytes;
        for (const ChunkRef &chunk : result.chunks)
            used_chunks.insert(content_chunks::archive_name(chunk.sha256));
    }
    summary.chunked = options.chunks;
    // An unchanged file whose archive had to be made again needs uploading too.
    for (int i = 0; i < count; ++i) {
        if (results[i].compressed) {
            const QString archive = content_names::archive_of(tree.files[i].key);
            summary.upload.append({archive, QFileInfo(output_dir + '/' + archive).size()});
        }
    }
    if (signing)
        summary.upload.append({SIGNATURE_NAME, QFileInfo(signature_path).size()});
    summary.upload.append({Manifest::FILE_NAME, manifest_text.size()});
    if (options.prune) {
        summary.deleted =
            prune_archives(output_dir, published_keys, used_chunks, summary.deleted_folders);
        summary.deleted.sort(); // the folder's order is the file system's
    }
    if (drops_signature)
        summary.deleted.append(SIGNATURE_NAME);

    std::fputs(summary.text().toUtf8().constData(), stdout);
    std::fflush(stdout);
    if (!options.summary_json.isEmpty()) {
        QSaveFile json(options.summary_json);
        const QByteArray text = summary.to_json();
        if (!json.open(QIODevice::WriteOnly) || json.write(text) != text.size() || !json.commit()) {
            say(QStringLiteral("published, but cannot write the summary %1: %2")
                    .arg(options.summary_json, json.errorString()));
            return 1;
        }
    }
    return 0;
}
