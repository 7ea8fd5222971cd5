#include "updater/content_check.h"

#include "core/file_digest.h"

#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>

namespace {

bool holds_listed_content(const QString &game_folder, const ManifestEntry &entry, bool with_sha256)
{
    QFile file(game_folder + QLatin1Char('/') + entry.key);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (!with_sha256)
        return file_digest::matches(entry.hash.text(), file_digest::md5_hex(file));
    const file_digest::Digests digests = file_digest::md5_and_sha256_hex(file);
    return file_digest::matches(entry.hash.text(), digests.md5_hex) &&
           digests.sha256_hex == entry.sha256;
}

} // namespace

namespace content_check {

std::vector<bool> current(const QString &game_folder,
                          const std::vector<const ManifestEntry *> &entries, bool with_sha256)
{
    // One byte per entry rather than std::vector<bool>'s bits, so that no two threads ever write
    // the same memory.
    std::vector<char> held(entries.size(), 0);
    std::atomic<size_t> next{0};
    // Taken one at a time in key order rather than split into fixed shares: one large file
    // then holds up a single thread, and the reads stay close to the order of the folders.
    const auto work = [&] {
        for (size_t i = next++; i < entries.size(); i = next++)
            held[i] = holds_listed_content(game_folder, *entries[i], with_sha256);
    };

    const size_t threads =
        std::min(static_cast<size_t>(std::max(1, QThread::idealThreadCount())), entries.size());
    if (threads > 1) {
        // A pool of the check's own, so that its threads are counted and waited for apart from
        // whatever else runs on the global one.
        QThreadPool helpers;
        helpers.setMaxThreadCount(static_cast<int>(threads - 1));
        for (size_t i = 1; i < threads; ++i)
            helpers.start(work);
        work();
        helpers.waitForDone();
    } else {
        work();
    }
    return {held.begin(), held.end()};
}

} // namespace content_check
