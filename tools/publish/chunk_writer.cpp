/*
 * Keeps compressed chunks under names derived from the SHA-256 of their content, so equal content
 * in different files shares one archive. write() cuts a file, hashes each piece and asks claim()
 * whether this call has to store it; if so, write_chunk_archive() compresses it into place.
 * Threads calling write() share the set of claimed names, which a mutex guards. holds_all() and
 * unused() go by the files on disk and do not look at claims.
 */
#include "chunk_writer.h"

#include "bz2_codec.h"

#include "core/content_chunks.h"
#include "core/content_names.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

bool has_archive(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

QString write_chunk_archive(const QByteArray &content, const QString &target,
                            const std::atomic<bool> &cancelled, qint64 &bytes)
{
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return QStringLiteral("cannot create the folder for %1").arg(target);
    QBuffer in;
    in.setData(content);
    in.open(QIODevice::ReadOnly);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(target, out.errorString());
    // The publish's progress counts the bytes of whole files; chunks are a second pass over them.
    std::atomic<qint64> uncounted{0};
    const bz2_codec::Outcome outcome = bz2_codec::compress(in, out, uncounted, cancelled);
    if (!outcome.ok) {
        out.cancelWriting();
        return QStringLiteral("compression of a chunk failed: %1").arg(outcome.error);
    }
    // Taken before commit(), which closes the file.
    bytes = out.size();
    if (!out.commit())
        return QStringLiteral("cannot write %1: %2").arg(target, out.errorString());
    return QString();
}

} // namespace

bool ChunkStore::claim(const QString &archive)
{
    // The look-up and the insert share one lock; otherwise two threads meeting the same chunk
    // could both find it absent and both write it. The set is needed beside the disk test because
    // an archive still being written is not yet under its final name.
    QMutexLocker locker(&claims_lock);
    if (claimed.contains(archive) || has_archive(output_dir + QLatin1Char('/') + archive))
        return false;
    claimed.insert(archive);
    return true;
}

ChunkStore::FileChunks ChunkStore::write(const QString &path, const QString &expected_md5,
                                         const std::atomic<bool> &cancelled)
{
    FileChunks result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("cannot read: %1").arg(file.errorString());
        return result;
    }
    QCryptographicHash md5(QCryptographicHash::Md5);
    const bool whole = content_chunks::cut(file, [&](const QByteArray &content) {
        if (cancelled.load())
            return false;
        md5.addData(content);
        const QString sha256 = QString::fromLatin1(
            QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
        // Listed before the claim, because the file needs the chunk whoever writes it. Pieces A,
        // B, A give three entries but at most two new archives.
        result.chunks.append({sha256, content.size()});
        const QString archive = content_chunks::archive_name(sha256);
        if (!claim(archive))
            return true;
        qint64 bytes = 0;
        result.error =
            write_chunk_archive(content, output_dir + QLatin1Char('/') + archive, cancelled, bytes);
        if (!result.error.isEmpty())
            return false;
        result.written << archive;
        result.written_bytes += bytes;
        return true;
    });
    // An error set inside the callback is kept. Without one, an incomplete cut is put down to the
    // cancel flag if it is raised, and otherwise to reading.
    if (result.error.isEmpty() && !whole)
        result.error = cancelled.load() ? QStringLiteral("cancelled")
                                        : QStringLiteral("read error: %1").arg(file.errorString());
    // The running MD5 covers the pieces in file order, so it is the digest of the whole file as
    // cut. On a mismatch the archives already written stay, each still true to the hash in its
    // name.
    if (result.error.isEmpty() && !expected_md5.isEmpty() &&
        QString::fromLatin1(md5.result().toHex()) != expected_md5)
        result.error = QStringLiteral("the file changed while it was being published");
    return result;
}

bool ChunkStore::holds_all(const QVector<ChunkRef> &chunks) const
{
    for (const ChunkRef &chunk : chunks) {
        if (!has_archive(output_dir + QLatin1Char('/') +
                         content_chunks::archive_name(chunk.sha256)))
            return false;
    }
    return true;
}

QStringList ChunkStore::unused(const QSet<QString> &used) const
{
    QStringList stale;
    const QDir output(output_dir);
    QDirIterator it(output_dir + QLatin1Char('/') + QLatin1String(content_chunks::FOLDER),
                    {content_names::archive_filter()}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    // Paths are made relative to the output folder, the form `used` must have for the comparison
    // to work. Sorting afterwards gives a fixed order, which directory iteration does not promise.
    while (it.hasNext()) {
        const QString relative = output.relativeFilePath(it.next());
        if (!used.contains(relative))
            stale << relative;
    }
    stale.sort();
    return stale;
}
