#pragma once

#include <QString>

#include <atomic>

class QIODevice;

namespace bz2_codec {

// The block size the launcher's archives use: 900 kB, bzip2's best.
constexpr int BLOCK_SIZE_100K = 9;

struct Outcome {
    bool ok = false;
    bool cancelled = false; // stopped early because `cancelled` was raised
    QString error;          // set when !ok
    QString md5_hex;        // of the uncompressed bytes that passed through
    qint64 size = 0;        // how many uncompressed bytes passed through
};

// Compresses everything left in `in` into one bzip2 stream written to `out`, a chunk at a
// time, so no file is ever held whole in memory. `bytes_done` grows by every input chunk read.
// `cancelled` is polled between chunks so a failure elsewhere stops the work early.
Outcome compress(QIODevice &in, QIODevice &out, std::atomic<qint64> &bytes_done,
                 const std::atomic<bool> &cancelled);

} // namespace bz2_codec
