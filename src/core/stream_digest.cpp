#include "core/stream_digest.h"

#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// Large enough that handing a batch over is rare next to hashing it, small enough to stay in
// the cache while it is hashed.
constexpr std::size_t BATCH_BYTES = 256 * 1024;

// QThread::create would need std::async, which MinGW's win32 thread model lacks too.
class FunctionThread : public QThread {
public:
    explicit FunctionThread(std::function<void()> body) : body(std::move(body)) {}

private:
    void run() override { body(); }

    std::function<void()> body;
};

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
    if (!worker) {
        worker = std::make_unique<FunctionThread>([this] { hash_batches(); });
        worker->start();
    }
    QMutexLocker guard(&lock);
    // The batch before this one must be hashed first: MD5 takes its bytes in order.
    while (batch_ready)
        changed.wait(&lock);
    hashing.swap(filling);
    filling.clear();
    batch_ready = true;
    changed.wakeAll();
}

void StreamDigest::hash_batches()
{
    QMutexLocker guard(&lock);
    for (;;) {
        while (!batch_ready && !stopping)
            changed.wait(&lock);
        if (!batch_ready)
            return;
        guard.unlock();
        md5.addData(hashing.data(), static_cast<int>(hashing.size()));
        guard.relock();
        batch_ready = false;
        changed.wakeAll();
    }
}

void StreamDigest::stop_thread()
{
    if (!worker)
        return;
    {
        QMutexLocker guard(&lock);
        stopping = true;
    }
    changed.wakeAll();
    // The thread hashes a batch it was given before it looks at `stopping`.
    worker->wait();
    worker.reset();
}

QString StreamDigest::finish_hex()
{
    stop_thread();
    md5.addData(filling.data(), static_cast<int>(filling.size()));
    filling.clear();
    return QString::fromLatin1(md5.result().toHex());
}
