#include "core/stream_digest.h"

#include <algorithm>

namespace {

// Large enough that handing a batch over is rare next to hashing it, small enough to stay in
// the cache while it is hashed.
constexpr std::size_t BATCH_BYTES = 256 * 1024;

} // namespace

StreamDigest::StreamDigest() = default;

StreamDigest::~StreamDigest()
{
    stop_thread();
}

void StreamDigest::add(const char *data, int size)
{
    while (size > 0) {
        const std::size_t room = BATCH_BYTES - filling.size();
        const std::size_t part = std::min(room, static_cast<std::size_t>(size));
        filling.insert(filling.end(), data, data + part);
        data += part;
        size -= static_cast<int>(part);
        if (filling.size() == BATCH_BYTES)
            hand_over_full_batch();
    }
}

void StreamDigest::hand_over_full_batch()
{
    if (!worker.joinable())
        worker = std::thread(&StreamDigest::hash_batches, this);
    std::unique_lock<std::mutex> guard(lock);
    // The batch before this one must be hashed first: MD5 takes its bytes in order.
    changed.wait(guard, [this] { return !batch_ready; });
    hashing.swap(filling);
    filling.clear();
    batch_ready = true;
    changed.notify_all();
}

void StreamDigest::hash_batches()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        changed.wait(guard, [this] { return batch_ready || stopping; });
        if (!batch_ready)
            return;
        guard.unlock();
        md5.addData(hashing.data(), static_cast<int>(hashing.size()));
        guard.lock();
        batch_ready = false;
        changed.notify_all();
    }
}

void StreamDigest::stop_thread()
{
    if (!worker.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    changed.notify_all();
    // The thread hashes a batch it was given before it looks at `stopping`.
    worker.join();
}

QString StreamDigest::finish_hex()
{
    stop_thread();
    md5.addData(filling.data(), static_cast<int>(filling.size()));
    filling.clear();
    return QString::fromLatin1(md5.result().toHex());
}
