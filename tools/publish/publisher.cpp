#include "publisher.h"

#include "release_time.h"

#include "archive_pass.h"
#include "game_tree.h"
#include "release_counter.h"
#include "release_keys.h"
#include "release_summary.h"

#include "core/content_chunks.h"
#include "core/content_names.h"
#include "core/file_digest.h"
#include "core/manifest.h"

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

// The "hash" of every entry of the last release, or nothing when there is none: publishing then
// simply compresses everything again.
QMap<QString, QString> hashes_of(const Manifest &release)
{
    QMap<QString, QString> hashes;
    for (const ManifestEntry &entry : release.files) {
        const QString hash = entry.hash.text();
        if (file_digest::is_md5_hex(hash))
            hashes.insert(entry.key, hash.toLower());
    }
    return hashes;
}

// The chunk list of every entry of the last release that has one.
QMap<QString, QVector<ChunkRef>> chunks_of(const Manifest &release)
{
    QMap<QString, QVector<ChunkRef>> chunks;
    for (const ManifestEntry &entry : release.files) {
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

// Everything a publish settles before it writes anything: every refusal comes while it is
// gathered, so a refused run leaves no trace.
struct Plan {
    GameTree tree;
    QString output_dir; // absolute and clean
    QString manifest_path;
    QString signature_path;
    Manifest previous; // the release in the output folder; empty when there is none
    bool signing = false;
    bool drops_signature = false; // an unsigned publish over a signed release
    release_keys::SecretKey sign_key;
    QDateTime published;
    qint64 release = 0;
};

// The folders and the game files the launcher could not install faithfully.
bool tree_is_publishable(const PublishOptions &options, GameTree &tree)
{
    if (!QFileInfo(options.game_dir).isDir()) {
        say(QStringLiteral("game folder %1 does not exist").arg(options.game_dir));
        return false;
    }
    const QString nesting = nesting_problem(options.game_dir, options.output_dir);
    if (!nesting.isEmpty()) {
        say(nesting);
        return false;
    }

    tree = scan_game_tree(options.game_dir);
    if (!tree.refusals.isEmpty()) {
        say(QStringLiteral("refusing to publish %1; the launcher would skip or mishandle:")
                .arg(options.game_dir));
        for (const QString &refusal : tree.refusals)
            std::fprintf(stderr, "  %s\n", qPrintable(refusal));
        return false;
    }

    // The tree's chunks live below chunks/ under names of this form; a game file whose archive
    // took one would be pruned as a chunk, or overwrite one.
    for (const GameFile &file : tree.files) {
        if (content_chunks::is_archive_name(content_names::archive_of(file.key))) {
            say(QStringLiteral("refusing to publish %1: its archive would lie among the chunks")
                    .arg(file.key));
            return false;
        }
    }
    return true;
}

// Whether the release may be signed or left unsigned, and for a signed one its key, its
// "published" time and its number, one up from the last.
bool signing_is_settled(const PublishOptions &options, Plan &plan)
{
    plan.signing = !options.sign_key.isEmpty();
    plan.drops_signature = !plan.signing && QFileInfo::exists(plan.signature_path);
    if (plan.drops_signature && !options.allow_unsigned) {
        say(QStringLiteral("%1 holds a signed release (%2): an unsigned manifest beside that "
                           "signature would make every launcher with the key pinned refuse the "
                           "release. Sign it with --sign-key, or give --unsigned to publish "
                           "unsigned and remove the signature")
                .arg(options.output_dir, SIGNATURE_NAME));
        return false;
    }
    if (!plan.signing)
        return true;
    QString error;
    if (!plan.sign_key.load(options.sign_key, error)) {
        say(error);
        return false;
    }
    // The time must not run ahead of the world's, nor go back behind the last release's
    // without the reference telling which clock was wrong.
    QString warning;
    plan.published =
        release_time::choose(options.release_time, plan.previous.published, error, warning);
    if (!plan.published.isValid()) {
        say(error);
        return false;
    }
    if (!warning.isEmpty())
        say(warning);
    plan.release = release_counter::next(plan.output_dir, plan.previous.release, error);
    if (plan.release <= 0) {
        say(error);
        return false;
    }
    return true;
}

bool make_plan(const PublishOptions &options, Plan &plan)
{
    if (!tree_is_publishable(options, plan.tree))
        return false;
    plan.output_dir = QDir::cleanPath(QDir(options.output_dir).absolutePath());
    plan.manifest_path = plan.output_dir + QLatin1Char('/') + Manifest::FILE_NAME;
    plan.signature_path = content_names::signature_of(plan.manifest_path);
    plan.previous = previous_manifest(plan.manifest_path);
    return signing_is_settled(options, plan);
}

// The manifest that lists what the archive pass made; a file that failed is said here.
Manifest manifest_of(const PublishOptions &options, const Plan &plan, const ArchivePass &pass,
                     bool &failed)
{
    Manifest manifest;
    manifest.game_version = options.game_version;
    manifest.launcher_version = options.launcher_version;
    for (int i = 0; i < pass.results.size(); ++i) {
        const FileResult &result = pass.results[i];
        const QString &key = plan.tree.files[i].key;
        if (!result.error.isEmpty() && !result.cancelled) {
            say(QStringLiteral("%1: %2").arg(key, result.error));
            failed = true;
        }
        ManifestEntry entry{key,  result.md5_hex, Manifest::folder_of(key),
                            true, result.size,    plan.signing ? result.sha256_hex : QString()};
        entry.chunks = result.chunks;
        manifest.files.append(entry);
    }
    manifest.published = plan.published;
    manifest.release = plan.release;
    return manifest;
}

// Last, so the manifest only ever names archives that are complete on disk. Its signature goes
// first: a launcher that sees the new signature beside the old manifest refuses both and tries
// again at the next Play, but never meets a new manifest without its signature.
bool release_is_in_place(const Plan &plan, const QByteArray &manifest_text,
                         const CreatedFolder &created)
{
    // The counter first: a publish stopped after it skips a number, which launchers never mind;
    // one stopped before it would hand the same number out twice.
    if (plan.signing) {
        QString error;
        if (!release_counter::store(plan.output_dir, plan.release, error)) {
            say(error);
            created.remove();
            return false;
        }
    }
    if (plan.signing &&
        !write_file_atomically(plan.signature_path, plan.sign_key.sign(manifest_text))) {
        created.remove();
        return false;
    }
    // The signature goes before the manifest is replaced: launchers with a key refuse the old
    // manifest without it as they will the new one, but none ever sees the new one signed by
    // a signature of another.
    if (plan.drops_signature && !QFile::remove(plan.signature_path)) {
        say(QStringLiteral("cannot remove the signature %1 of the last release; nothing "
                           "published")
                .arg(plan.signature_path));
        return false;
    }
    if (!write_manifest(plan.manifest_path, manifest_text)) {
        created.remove();
        return false;
    }
    return true;
}

// What changed and what to upload, in the order a server must take it; with --prune the
// archives nobody lists any more go, and are listed for deletion.
ReleaseSummary summary_of(const PublishOptions &options, const Plan &plan, const ArchivePass &pass,
                          const Manifest &manifest, qint64 manifest_bytes)
{
    QMap<QString, QString> published_keys;
    for (const ManifestEntry &entry : manifest.files)
        published_keys.insert(entry.key, entry.hash.text());

    ReleaseSummary summary;
    summary.game_version = options.game_version;
    summary.launcher_version = options.launcher_version;
    summary.is_signed = plan.signing;
    summary.compare(hashes_of(plan.previous), published_keys);
    // Chunks before the archives and the manifest that name them; each new one once.
    QSet<QString> used_chunks;
    for (const FileResult &result : pass.results) {
        for (const QString &chunk : result.new_chunks)
            summary.upload.append({chunk, QFileInfo(plan.output_dir + '/' + chunk).size()});
        summary.new_chunks += result.new_chunks.size();
        summary.new_chunk_bytes += result.new_chunk_bytes;
        for (const ChunkRef &chunk : result.chunks)
            used_chunks.insert(content_chunks::archive_name(chunk.sha256));
    }
    summary.chunked = options.chunks;
    // An unchanged file whose archive had to be made again needs uploading too.
    for (int i = 0; i < pass.results.size(); ++i) {
        if (pass.results[i].compressed) {
            const QString archive = content_names::archive_of(plan.tree.files[i].key);
            summary.upload.append({archive, QFileInfo(plan.output_dir + '/' + archive).size()});
        }
    }
    if (plan.signing)
        summary.upload.append({SIGNATURE_NAME, QFileInfo(plan.signature_path).size()});
    summary.upload.append({Manifest::FILE_NAME, manifest_bytes});
    if (options.prune) {
        summary.deleted =
            prune_archives(plan.output_dir, published_keys, used_chunks, summary.deleted_folders);
        summary.deleted.sort(); // the folder's order is the file system's
    }
    if (plan.drops_signature)
        summary.deleted.append(SIGNATURE_NAME);
    return summary;
}

int print_summary(const PublishOptions &options, const ReleaseSummary &summary)
{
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

} // namespace

int publish(const PublishOptions &options)
{
    Plan plan;
    if (!make_plan(options, plan))
        return 1;

    const CreatedFolder created(plan.output_dir);
    if (!QDir().mkpath(plan.output_dir)) {
        say(QStringLiteral("cannot create output folder %1").arg(options.output_dir));
        return 1;
    }

    const ArchivePass pass =
        write_archives(plan.tree, {plan.output_dir, options.jobs, options.chunks, plan.signing,
                                   hashes_of(plan.previous), chunks_of(plan.previous)});
    bool failed = false;
    const Manifest manifest = manifest_of(options, plan, pass, failed);
    if (failed || pass.cancelled) {
        created.remove();
        say(QStringLiteral("nothing published: the manifest was left as it was"));
        return 1;
    }

    const QByteArray manifest_text = manifest.to_json();
    if (!release_is_in_place(plan, manifest_text, created))
        return 1;
    return print_summary(options, summary_of(options, plan, pass, manifest, manifest_text.size()));
}
