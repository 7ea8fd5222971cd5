#pragma once

#include "game_tree.h"

#include "core/manifest.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

// What the archive pass made of one game file.
struct FileResult {
    QString md5_hex;
    qint64 size = 0;    // of the content the digest was taken of
    QString sha256_hex; // signed releases only
    bool compressed = false;
    bool cancelled = false; // another file failed first
    QString error;
    QVector<ChunkRef> chunks; // with chunks on, for a file big enough to be cut
    QStringList new_chunks;   // chunk archives this publish wrote for it
    qint64 new_chunk_bytes = 0;
};

struct ArchivePassOptions {
    QString output_dir;
    int jobs = 1;
    bool chunks = false; // cut big files into the tree's chunk store too
    bool sha256 = false; // a signed release lists every file's SHA-256
    // Of the release already in the output folder: a file whose digest matches and whose
    // archive is there is not compressed again, and keeps its chunks while they are all there.
    QMap<QString, QString> previous_hashes;
    QMap<QString, QVector<ChunkRef>> previous_chunks;
};

struct ArchivePass {
    QVector<FileResult> results; // one per file of the tree, in its order
    bool cancelled = false;      // a file failed, and the others stopped
};

// Writes the archive "<key>.bz2" of every file of `tree` below the output folder that it lacks
// or that no longer matches, on several threads with a progress line; the first failure stops
// the rest. Writes no manifest.
ArchivePass write_archives(const GameTree &tree, const ArchivePassOptions &options);
