#include "updater/chunk_assembly.h"

#include "core/archive_limits.h"
#include "core/constants.h"
#include "core/content_chunks.h"
#include "core/content_names.h"
#include "core/game_paths.h"
#include "native/native_file.h"
#include "updater/disk_space.h"
#include "updater/download_error.h"
#include "updater/kept_chunks.h"
#include "updater/on_disk_path.h"
#include "updater/updater.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QThread>
#include <QThreadPool>
#include <QVector>
#include <QtConcurrent>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

namespace {

// The partial file, deleted unless it took the target's place.
class Partial {
public:
    explicit Partial(std::string path) : path(std::move(path)) {}
    Partial(const Partial &) = delete;
    Partial &operator=(const Partial &) = delete;
    ~Partial()
    {
        if (file)
            std::fclose(file);
        if (!handed_over)
            native_file::remove_file(path);
    }

    bool close() { return native_file::close_file(std::exchange(file, nullptr)); }

    const std::string path;
    std::FILE *file = nullptr;
    bool handed_over = false;
};

// A chunk from the store, decoded and checked against its listing.
struct KeptChunk {
    QByteArray content;
    bool whole = false;
};

KeptChunk decode_kept(const QString &game_dir, const ChunkRef &chunk)
{
    KeptChunk kept;
    QFile archive(game_dir + QLatin1Char('/') + KeptChunks::kept_name(chunk.sha256));
    if (!archive.open(QIODevice::ReadOnly) ||
        archive.size() > archive_limits::largest_archive_bytes(chunk.size))
        return kept;
    kept.whole = content_chunks::decode(archive.readAll(), chunk, kept.content) ==
                 content_chunks::Decoded::Whole;
    return kept;
}

// Each holds up to two chunks (up to 4 MiB each) in memory at a time.
constexpr int MAX_DECODING_THREADS = 8;

} // namespace

void assemble_chunks(const QString &game_dir, const QString &target, const ListedContent &listed,
                     const ChunkPlan &plan)
{
    const QString target_path = game_dir + QLatin1Char('/') + target;
    const QString archive_name = content_names::archive_of(QFileInfo(target_path).fileName());
    const auto failed = [&](FailureCause cause = FailureCause::Unknown) {
        return DownloadError(904, EXTRACT_ERROR.arg(archive_name), cause);
    };
    const auto not_writable = [&](FailureCause cause = FailureCause::Unknown) {
        return DownloadError(902, OPEN_FOR_WRITE_ERROR.arg(QFileInfo(target_path).fileName()),
                             cause);
    };

    if (!on_disk_path::stays_inside(game_dir, target) || QFileInfo(target_path).isDir())
        throw not_writable();
    const QString folder = QFileInfo(target_path).path();
    Partial partial(game_paths::partial_name_of(target_path).toStdString());
    // Whatever has the name now is a leftover of a killed run (or a link someone put there).
    native_file::remove_file(partial.path);
    partial.file = native_file::create_new_file(partial.path);
    if (!partial.file)
        throw not_writable(disk_space::cause_of_last_failure(folder));

    QFile old_copy(target_path);
    if (!plan.old_copy_offsets.isEmpty() && !old_copy.open(QIODevice::ReadOnly))
        throw failed();
    const KeptChunks kept(game_dir);
    const bool with_sha256 = !listed.sha256.isEmpty();
    QCryptographicHash md5(QCryptographicHash::Md5);
    QCryptographicHash sha256(QCryptographicHash::Sha256);
    qint64 total = 0;

    // Chunks are separate bzip2 streams, so those from the store are decoded a batch at a time
    // on several cores while this thread writes them in order; one core decodes about 25 MB/s.
    const int threads = std::min(MAX_DECODING_THREADS, std::max(1, QThread::idealThreadCount()));
    QThreadPool decoders;
    decoders.setMaxThreadCount(threads);
    for (int first = 0; first < plan.chunks.size(); first += 2 * threads) {
        const int end = std::min<int>(plan.chunks.size(), first + 2 * threads);
        QVector<QFuture<KeptChunk>> decoding(end - first);
        for (int i = first; i < end; ++i) {
            if (!plan.old_copy_offsets.contains(plan.chunks[i].sha256))
                decoding[i - first] =
                    QtConcurrent::run(&decoders, decode_kept, game_dir, plan.chunks[i]);
        }
        for (int i = first; i < end; ++i) {
            const ChunkRef &chunk = plan.chunks[i];
            QByteArray content;
            const auto offset = plan.old_copy_offsets.constFind(chunk.sha256);
            if (offset != plan.old_copy_offsets.constEnd()) {
                // Its digest was taken when the copy was cut; the whole file's digests below
                // catch a copy that changed since.
                if (!old_copy.seek(*offset))
                    throw failed();
                content = old_copy.read(chunk.size);
                if (content.size() != chunk.size)
                    throw failed();
            } else {
                const KeptChunk decoded = decoding[i - first].result();
                if (!decoded.whole) {
                    kept.drop(chunk.sha256);
                    throw failed();
                }
                content = decoded.content;
            }
            if (std::fwrite(content.constData(), 1, std::size_t(content.size()), partial.file) !=
                std::size_t(content.size()))
                throw failed(disk_space::cause_of_last_failure(folder));
            md5.addData(content);
            if (with_sha256)
                sha256.addData(content);
            total += content.size();
        }
    }
    old_copy.close();

    if (listed.mismatch(total, QString::fromLatin1(md5.result().toHex()),
                        QString::fromLatin1(sha256.result().toHex())) !=
        ListedContent::Mismatch::None)
        throw failed();
    if (!partial.close())
        throw failed(disk_space::cause_of_last_failure(folder));
    // Fails when the target cannot be replaced, e.g. on Windows while the game still runs it.
    if (!native_file::replace_file(partial.path, target_path.toStdString()))
        throw not_writable();
    partial.handed_over = true;
}

void Updater::assemble_file(const QString &target, const ListedContent &listed,
                            const ChunkPlan &plan)
{
    const QString game_dir = install_dir;
    as_worker_job([&] { assemble_chunks(game_dir, target, listed, plan); });
}
