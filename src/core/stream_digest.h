#pragma once

#include <QCryptographicHash>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <memory>
#include <vector>

class QThread;

// MD5 of bytes as they stream past, hashed beside the code that produces them. The chunks are
// gathered into batches; once a stream outgrows one batch, a thread of its own hashes each full
// batch while the producer fills the next. bzip2 decoding does about twenty times the work of
// MD5 per byte, so with a spare core the digest of a decoded file costs its extraction next to
// nothing, where hashing in line added about 6 %. A stream that fits in one batch, as most game
// files do, is hashed in line at the end and never starts a thread.
class StreamDigest {
public:
    StreamDigest();
    ~StreamDigest();
    StreamDigest(const StreamDigest &) = delete;
    StreamDigest &operator=(const StreamDigest &) = delete;

    void add(const char *data, int size);

    // Lowercase hexadecimal MD5 of everything added. Waits for the hashing thread; add() must
    // not be called afterwards.
    QString finish_hex();

private:
    void hand_over_full_batch();
    void hash_batches();
    void stop_thread();

    QCryptographicHash md5{QCryptographicHash::Md5};
    std::vector<char> filling; // the producer's batch
    std::vector<char> hashing; // the hashing thread's batch, while `batch_ready`

    // Qt's threads rather than the standard library's: MinGW's win32 thread model has no
    // std::thread.
    std::unique_ptr<QThread> worker;
    QMutex lock;
    QWaitCondition changed;
    bool batch_ready = false;
    bool stopping = false;
};
