#pragma once

#include <cstddef>
#include <string>

// A lock file held through the system's own lock, so that it ends with its process however
// that ends: no owner name to read back and judge, and nothing a crash, another host's clock or
// a reused process id can leave looking held. Plain C++ like the rest of this layer.
namespace native_lock {

enum class Outcome {
    Held,     // this object holds the lock
    Busy,     // another process holds it
    NotAFile, // something other than a plain file has the name: a folder, a link (even one that
              // leads nowhere), a FIFO or a device; nothing was opened or read through it
    Failed,   // no file can be made there (no folder, no permission, a full disk)
};

class LockFile {
public:
    LockFile() = default;
    ~LockFile();
    LockFile(const LockFile &) = delete;
    LockFile &operator=(const LockFile &) = delete;

    // Opens or creates `utf8_path` and takes its lock, never following a link, never waiting
    // (not for a FIFO's other end either), and never reading anything but a plain file.
    Outcome acquire(const std::string &utf8_path);
    bool is_held() const;

    // The file's content, at most `limit` bytes, and its replacement; only while held. The
    // content outlives a crash of the holder, so the next holder can read what it was doing.
    std::string read(std::size_t limit) const;
    bool write(const std::string &content);

    // Lets the lock go, deleting the file unless it holds something for the next holder to read.
    // Safe to call when nothing is held.
    void release();

private:
    std::string path;
#ifdef _WIN32
    void *handle = nullptr;
#else
    int descriptor = -1;
#endif
};

} // namespace native_lock
