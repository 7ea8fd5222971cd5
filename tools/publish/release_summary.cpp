/*
 * Works out what a publish changed and renders it twice, as text for a person and as JSON for a
 * script. compare() fills the four key lists; the other fields are set from outside, and must be
 * set before text() or to_json(), which only read them. Both take their total from upload_bytes(),
 * so the two forms agree.
 */
#include "release_summary.h"

#include "core/content_names.h"
#include "progress_line.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString bytes_text(qint64 bytes)
{
    return QStringLiteral("%1 bytes (%2)").arg(bytes).arg(megabytes(bytes));
}

QString count_text(int count, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

QJsonArray json_list(const QStringList &items)
{
    return QJsonArray::fromStringList(items);
}

} // namespace

void ReleaseSummary::compare(const QMap<QString, QString> &previous,
                             const QMap<QString, QString> &current)
{
    added.clear();
    changed.clear();
    removed.clear();
    unchanged.clear();
    // QMap iterates in key order, which is what leaves the lists sorted. For example, a=1, b=2
    // before and b=3, c=4 now gives c added, b changed and a removed.
    for (auto it = current.constBegin(); it != current.constEnd(); ++it) {
        if (!previous.contains(it.key()))
            added << it.key();
        else if (previous.value(it.key()) != it.value())
            changed << it.key();
        else
            unchanged << it.key();
    }
    // Keys found only in the previous manifest never come up in the first loop, so they need a
    // pass of their own.
    for (auto it = previous.constBegin(); it != previous.constEnd(); ++it) {
        if (!current.contains(it.key()))
            removed << it.key();
    }
}

qint64 ReleaseSummary::upload_bytes() const
{
    qint64 total = 0;
    for (const Upload &file : upload)
        total += file.bytes;
    return total;
}

QString ReleaseSummary::text() const
{
    QString text = QStringLiteral("Published game %1, launcher %2, %3\n")
                       .arg(game_version, launcher_version,
                            is_signed ? QStringLiteral("signed") : QStringLiteral("unsigned"));
    const std::pair<const char *, const QStringList *> lists[] = {
        {"added", &added}, {"changed", &changed}, {"removed", &removed}};
    // Padding the word to 8 columns lines the keys up. The key goes in last, so a percent sign in
    // it is not taken for a place marker.
    for (const auto &list : lists) {
        for (const QString &key : *list.second)
            text += QStringLiteral("  %1 %2\n").arg(QLatin1String(list.first), -8).arg(key);
    }
    text += QStringLiteral("%1 added, %2 changed, %3 removed, %4 unchanged\n")
                .arg(added.size())
                .arg(changed.size())
                .arg(removed.size())
                .arg(unchanged.size());

    // Archives are only counted, while other files are named in their upload order. Two archives
    // followed by x and y read "2 archives, then x, then y".
    int archives = 0;
    QStringList last;
    for (const Upload &file : upload) {
        if (content_names::is_archive(file.file))
            ++archives;
        else
            last << file.file;
    }
    QStringList order;
    if (archives > 0)
        order << count_text(archives, "archive", "archives");
    order << last;
    text += QStringLiteral("Upload %1, %2, in this order: %3\n")
                .arg(count_text(upload.size(), "file", "files"), bytes_text(upload_bytes()),
                     order.join(QStringLiteral(", then ")));
    // These bytes are already part of the upload total above and must not be added to it.
    if (chunked)
        text += QStringLiteral("New chunks: %1, %2, among the files to upload\n")
                    .arg(new_chunks)
                    .arg(bytes_text(new_chunk_bytes));
    // Deleting waits for the new manifest because the one still on the server may list these
    // files.
    if (!deleted.isEmpty())
        text += QStringLiteral("Then, once the manifest is up, delete from the server: %1\n")
                    .arg(deleted.join(QStringLiteral(", ")));
    else if (!removed.isEmpty())
        text += QStringLiteral("The archives of removed files stay in the output folder "
                               "(--prune removes them)\n");
    if (!deleted_folders.isEmpty())
        text += QStringLiteral("then the folders left empty, in this order: %1\n")
                    .arg(deleted_folders.join(QStringLiteral(", ")));
    return text;
}

QByteArray ReleaseSummary::to_json() const
{
    QJsonArray uploads;
    // The array keeps the upload order, which scripts must follow. A double holds whole numbers
    // exactly up to 2^53, about 9 petabytes.
    for (const Upload &file : upload)
        uploads.append(QJsonObject{{QStringLiteral("file"), file.file},
                                   {QStringLiteral("bytes"), double(file.bytes)}});
    // Each key is written even when its list is empty, so a reader need not test for it.
    // QJsonObject sorts its keys, so the order here does not show in the output.
    const QJsonObject json{
        {QStringLiteral("game-version"), game_version},
        {QStringLiteral("launcher-version"), launcher_version},
        {QStringLiteral("signed"), is_signed},
        {QStringLiteral("added"), json_list(added)},
        {QStringLiteral("changed"), json_list(changed)},
        {QStringLiteral("removed"), json_list(removed)},
        {QStringLiteral("unchanged"), json_list(unchanged)},
        {QStringLiteral("upload"), uploads},
        {QStringLiteral("upload-bytes"), double(upload_bytes())},
        {QStringLiteral("delete"), json_list(deleted)},
        {QStringLiteral("delete-folders"), json_list(deleted_folders)},
        {QStringLiteral("new-chunks"), new_chunks},
        {QStringLiteral("new-chunk-bytes"), double(new_chunk_bytes)},
    };
    return QJsonDocument(json).toJson();
}
