#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

// What one publish changed, and what the server must receive for it: printed at the end of every
// publish, and written as JSON for upload scripts, which then need not diff trees themselves.
struct ReleaseSummary {
    struct Upload {
        QString file; // below the output folder, "/" separators
        qint64 bytes = 0;
    };

    QString game_version;
    QString launcher_version;
    bool is_signed = false;
    // Manifest keys against the previous manifest in the output folder, each list sorted.
    QStringList added, changed, removed, unchanged;
    // In the order to upload: archives first, then the signature, the manifest last, so a
    // server never lists a file it cannot hand out yet.
    QVector<Upload> upload;
    // With --chunks: the chunk archives this publish wrote (they are in `upload` as well).
    bool chunked = false;
    int new_chunks = 0;
    qint64 new_chunk_bytes = 0;
    // Files removed from the output folder, to remove from the server as well: the archives and
    // chunks that --prune removed, and the signature of a signed release published over unsigned.
    QStringList deleted;
    // The folders --prune emptied and removed, deepest first, so they can go in this order.
    QStringList deleted_folders;

    // Sorts the release's keys (key -> MD5) against those of the previous manifest.
    void compare(const QMap<QString, QString> &previous, const QMap<QString, QString> &current);
    qint64 upload_bytes() const;
    // The lines printed at the end of a publish.
    QString text() const;
    QByteArray to_json() const;
};
