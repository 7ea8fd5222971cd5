#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>

// The chunks a player's copy of a file already holds. Cut with the publisher's rule, an old copy
// shares every chunk that an edit elsewhere left alone, wherever it moved to.
namespace local_chunks {

// Where in the file at `path` each chunk of `wanted` (SHA-256 digests) begins, for those the file
// holds; each chunk's digest is taken of the bytes read. Reads the file once, in order. Stops
// early, with what it has found, when `stop` is raised; a file that cannot be read holds none.
QHash<QString, qint64> find(const QString &path, const QSet<QString> &wanted,
                            const std::atomic<bool> &stop);

} // namespace local_chunks
