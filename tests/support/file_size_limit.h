#pragma once

#include <csignal>
#include <sys/resource.h>

// Makes every write of this process past `bytes` into a file fail, as a full disk does, for as
// long as it lives. The system enforces it (RLIMIT_FSIZE, EFBIG instead of ENOSPC), so the
// code under test meets a real failing write() and close(), without root or a mounted file
// system. SIGXFSZ is ignored meanwhile, or the first such write would end the test program.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &previous);
        previous_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        applied = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previous_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool applied = false;

private:
    rlimit previous{};
    void (*previous_handler)(int) = nullptr;
};
