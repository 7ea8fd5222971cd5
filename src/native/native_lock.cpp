#include "native/native_lock.h"

#include <cerrno>
#include <vector>

#ifdef _WIN32
#include "native/wide_text.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace native_lock {

#ifdef _WIN32

Outcome LockFile::acquire(const std::string &utf8_path)
{
    release();
    std::wstring wide;
    // A NUL would cut the path short at the system call and name another file.
    if (utf8_path.find('\0') != std::string::npos || !wide_text::from_utf8(utf8_path, wide))
        return Outcome::Failed;
    // Opened without sharing: while this handle is open nobody else can open the file at all,
    // and the system closes it when the process ends. A reparse point is opened as itself.
    const HANDLE opened =
        CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
            return Outcome::Busy;
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            return Outcome::NotAFile;
        return Outcome::Failed;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(opened, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        GetFileType(opened) != FILE_TYPE_DISK) {
        CloseHandle(opened);
        return Outcome::NotAFile;
    }
    handle = opened;
    path = utf8_path;
    return Outcome::Held;
}

bool LockFile::is_held() const
{
    return handle != nullptr;
}

std::string LockFile::read(std::size_t limit) const
{
    std::string content;
    if (!handle)
        return content;
    SetFilePointer(static_cast<HANDLE>(handle), 0, nullptr, FILE_BEGIN);
    std::vector<char> buffer(limit);
    DWORD count = 0;
    if (limit > 0 &&
        ReadFile(static_cast<HANDLE>(handle), buffer.data(), DWORD(limit), &count, nullptr))
        content.assign(buffer.data(), count);
    return content;
}

bool LockFile::write(const std::string &content)
{
    if (!handle)
        return false;
    const HANDLE file = static_cast<HANDLE>(handle);
    DWORD written = 0;
    return SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
           SetEndOfFile(file) &&
           WriteFile(file, content.data(), DWORD(content.size()), &written, nullptr) &&
           written == content.size();
}

void LockFile::release()
{
    if (!handle)
        return;
    // Deleted through this handle, so it is the file this object holds that goes.
    LARGE_INTEGER size;
    if (GetFileSizeEx(static_cast<HANDLE>(handle), &size) && size.QuadPart == 0) {
        FILE_DISPOSITION_INFO disposition;
        disposition.DeleteFile = TRUE;
        SetFileInformationByHandle(static_cast<HANDLE>(handle), FileDispositionInfo, &disposition,
                                   sizeof disposition);
    }
    CloseHandle(static_cast<HANDLE>(handle));
    handle = nullptr;
    path.clear();
}

#else

Outcome LockFile::acquire(const std::string &utf8_path)
{
    release();
    if (utf8_path.empty() || utf8_path.find('\0') != std::string::npos)
        return Outcome::Failed;
    // The holder deletes the file before it lets go, so a file opened just before that may be
    // locked once it has no name any more; it is then tried again with the new file.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // O_NONBLOCK: a FIFO in the lock's place must not wait for a writer.
        const int opened =
            open(utf8_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (opened < 0) {
            // ELOOP: a link, followed by nothing; EISDIR: a folder; ENXIO: a socket.
            if (errno == ELOOP || errno == EISDIR || errno == ENXIO)
                return Outcome::NotAFile;
            struct stat existing;
            if (lstat(utf8_path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
                return Outcome::NotAFile;
            return Outcome::Failed;
        }
        struct stat opened_info;
        if (fstat(opened, &opened_info) != 0 || !S_ISREG(opened_info.st_mode)) {
            close(opened);
            return Outcome::NotAFile;
        }
        if (flock(opened, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            close(opened);
            return error == EWOULDBLOCK ? Outcome::Busy : Outcome::Failed;
        }
        struct stat named;
        if (lstat(utf8_path.c_str(), &named) == 0 && named.st_dev == opened_info.st_dev &&
            named.st_ino == opened_info.st_ino) {
            descriptor = opened;
            path = utf8_path;
            return Outcome::Held;
        }
        close(opened);
    }
    return Outcome::Busy;
}

bool LockFile::is_held() const
{
    return descriptor >= 0;
}

std::string LockFile::read(std::size_t limit) const
{
    std::string content;
    if (descriptor < 0 || limit == 0)
        return content;
    std::vector<char> buffer(limit);
    const ssize_t count = pread(descriptor, buffer.data(), limit, 0);
    if (count > 0)
        content.assign(buffer.data(), size_t(count));
    return content;
}

bool LockFile::write(const std::string &content)
{
    if (descriptor < 0 || ftruncate(descriptor, 0) != 0)
        return false;
    return pwrite(descriptor, content.data(), content.size(), 0) ==
           static_cast<ssize_t>(content.size());
}

void LockFile::release()
{
    if (descriptor < 0)
        return;
    // Unlinked while still locked: whoever opens the name next makes a new file.
    struct stat info;
    if (fstat(descriptor, &info) == 0 && info.st_size == 0)
        unlink(path.c_str());
    close(descriptor);
    descriptor = -1;
    path.clear();
}

#endif

LockFile::~LockFile()
{
    release();
}

} // namespace native_lock
