#include "updater/local_chunks.h"

#include "core/content_chunks.h"

#include <QCryptographicHash>
#include <QFile>

namespace local_chunks {

QHash<QString, qint64> find(const QString &path, const QSet<QString> &wanted,
                            const std::atomic<bool> &stop)
{
    QHash<QString, qint64> found;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return found;
    qint64 offset = 0;
    content_chunks::cut(file, [&](const QByteArray &chunk) {
        if (stop.load())
            return false;
        const QString sha256 = QString::fromLatin1(
            QCryptographicHash::hash(chunk, QCryptographicHash::Sha256).toHex());
        if (wanted.contains(sha256) && !found.contains(sha256))
            found.insert(sha256, offset);
        offset += chunk.size();
        return true;
    });
    return found;
}

} // namespace local_chunks
