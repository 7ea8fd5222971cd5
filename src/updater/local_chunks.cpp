#include "updater/local_chunks.h"

#include "core/content_chunks.h"

#include <QCryptographicHash>
#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <QVector>
#include <QtConcurrent>

#include <algorithm>

namespace {

QString sha256_hex(const QByteArray &chunk)
{
    return QString::fromLatin1(QCryptographicHash::hash(chunk, QCryptographicHash::Sha256).toHex());
}

} // namespace

namespace local_chunks {

QHash<QString, qint64> find(const QString &path, const QSet<QString> &wanted,
                            const std::atomic<bool> &stop)
{
    QHash<QString, qint64> found;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return found;
    // Cutting runs at about the speed of memory, SHA-256 several times slower: the chunks are
    // cut on this thread and digested a batch at a time on every core, in a pool of the scan's
    // own so that it never waits for threads that themselves wait.
    const int threads = std::max(1, QThread::idealThreadCount());
    QThreadPool helpers;
    helpers.setMaxThreadCount(threads);
    QVector<QByteArray> batch;
    QVector<qint64> offsets;
    qint64 offset = 0;
    const auto digest_batch = [&] {
        QVector<QFuture<QString>> digests;
        for (const QByteArray &chunk : batch)
            digests.append(QtConcurrent::run(&helpers, sha256_hex, chunk));
        for (int i = 0; i < digests.size(); ++i) {
            const QString digest = digests[i].result();
            if (wanted.contains(digest) && !found.contains(digest))
                found.insert(digest, offsets[i]);
        }
        batch.clear();
        offsets.clear();
    };
    content_chunks::cut(file, [&](const QByteArray &chunk) {
        if (stop.load())
            return false;
        batch.append(chunk);
        offsets.append(offset);
        offset += chunk.size();
        if (batch.size() >= 2 * threads)
            digest_batch();
        return true;
    });
    if (!stop.load())
        digest_batch();
    return found;
}

} // namespace local_chunks
