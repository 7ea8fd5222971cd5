#pragma once

#include "core/manifest.h"

#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>

// The chunks of the content tree below OUTPUT_DIR/chunks, shared by every file and release of the
// tree: each chunk is written once, by whichever file of a publish meets it first.
class ChunkStore {
public:
    explicit ChunkStore(const QString &output_dir) : output_dir(output_dir) {}

    struct FileChunks {
        QVector<ChunkRef> chunks;
        // Chunk archives this file wrote, below the output folder, and their bytes.
        QStringList written;
        qint64 written_bytes = 0;
        QString error;
    };

    // Cuts the file at `path` with the launcher's rule and writes the archive of every chunk the
    // tree does not hold yet, each renamed into place only once complete. `expected_md5`, when
    // given, is the digest the rest of the publish took of the file: a file that changes while
    // it is cut is refused rather than published as two contents.
    FileChunks write(const QString &path, const QString &expected_md5,
                     const std::atomic<bool> &cancelled);

    // True when every chunk of `chunks` has its archive in the tree, so a file left as it was
    // keeps its list without being cut again.
    bool holds_all(const QVector<ChunkRef> &chunks) const;

    // The chunk archives in the tree that none of `used` names (below the output folder).
    QStringList unused(const QSet<QString> &used) const;

private:
    // True when this call is the one to write the chunk: it is neither in the tree nor being
    // written by another file of this publish.
    bool claim(const QString &archive);

    const QString output_dir;
    QMutex claims_lock;
    QSet<QString> claimed;
};
