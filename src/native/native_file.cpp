#include "native/native_file.h"

#include <cerrno>

#ifdef _WIN32
#include "native/wide_text.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A NUL would cut the path short at the system call and name another file.
bool names_a_file(const std::string &path)
{
    return !path.empty() && path.find('\0') == std::string::npos;
}

#ifdef _WIN32

bool is_separator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool starts_on_drive_root(const std::wstring &path)
{
    const wchar_t drive = path.size() >= 3 ? path[0] : L'\0';
    const bool letter = (drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z');
    return letter && path[1] == L':' && is_separator(path[2]);
}

bool starts_as_share(const std::wstring &path)
{
    return path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
}

// "\\?\" and "\\.\" paths go to the system as they are written.
bool is_device_form(const std::wstring &path)
{
    return path.compare(0, 4, L"\\\\?\\") == 0 || path.compare(0, 4, L"\\\\.\\") == 0;
}

// The path the wide file functions are given: a long absolute path in the "\\?\" form, which
// takes up to 32767 characters but is passed on without the usual clean-up. So that the long
// path names the same file the short rules would, GetFullPathNameW does that clean-up first:
// "/" becomes "\", "." and ".." are resolved, trailing dots and spaces of a name are dropped.
std::wstring system_path(const std::wstring &path)
{
    if (path.size() < MAX_PATH || is_device_form(path) ||
        !(starts_on_drive_root(path) || starts_as_share(path)))
        return path;
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return path;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
    if (length == 0 || length >= needed)
        return path;
    full.resize(length);
    if (is_device_form(full))
        return full;
    if (starts_as_share(full))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

bool to_system_path(const std::string &utf8_path, std::wstring &path)
{
    if (!names_a_file(utf8_path) || !wide_text::from_utf8(utf8_path, path)) {
        SetLastError(ERROR_INVALID_NAME);
        errno = EINVAL;
        return false;
    }
    path = system_path(path);
    return true;
}

#endif

} // namespace

namespace native_file {

#ifdef _WIN32

std::FILE *open_file(const std::string &utf8_path, const char *mode)
{
    std::wstring path;
    std::wstring wide_mode;
    if (!mode || !to_system_path(utf8_path, path) || !wide_text::from_utf8(mode, wide_mode)) {
        errno = EINVAL;
        return nullptr;
    }
    // Shared for reading and writing, as _wfopen opens, but without the deprecation that the
    // Microsoft compiler attaches to _wfopen.
    return _wfsopen(path.c_str(), wide_mode.c_str(), _SH_DENYNO);
}

std::FILE *create_new_file(const std::string &utf8_path)
{
    std::wstring path;
    if (!to_system_path(utf8_path, path))
        return nullptr;
    // CREATE_NEW fails on any existing name; with OPEN_REPARSE_POINT a link is never followed.
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE *file = _fdopen(descriptor, "wb");
    if (!file) {
        _close(descriptor);
        DeleteFileW(path.c_str());
    }
    return file;
}

bool replace_file(const std::string &from_utf8, const std::string &to_utf8)
{
    std::wstring from;
    std::wstring to;
    if (!to_system_path(from_utf8, from) || !to_system_path(to_utf8, to))
        return false;
    return MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool remove_file(const std::string &utf8_path)
{
    std::wstring path;
    return to_system_path(utf8_path, path) && DeleteFileW(path.c_str()) != 0;
}

ReadOutcome read_plain_file(const std::string &utf8_path, std::size_t limit, std::string &content)
{
    content.clear();
    std::wstring path;
    if (!to_system_path(utf8_path, path))
        return ReadOutcome::Failed;
    // A reparse point is opened as itself, never as what it leads to.
    const HANDLE handle = CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return ReadOutcome::Absent;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            return ReadOutcome::NotAFile;
        return ReadOutcome::Failed;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return ReadOutcome::NotAFile;
    }
    ReadOutcome outcome = ReadOutcome::Read;
    char buffer[16 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
            outcome = ReadOutcome::Failed;
            break;
        }
        if (got == 0)
            break;
        if (content.size() + got > limit) {
            outcome = ReadOutcome::TooLarge;
            break;
        }
        content.append(buffer, got);
    }
    CloseHandle(handle);
    if (outcome != ReadOutcome::Read)
        content.clear();
    return outcome;
}

#else

std::FILE *open_file(const std::string &utf8_path, const char *mode)
{
    if (!mode || !names_a_file(utf8_path)) {
        errno = EINVAL;
        return nullptr;
    }
#ifdef __GLIBC__
    // "e" opens with O_CLOEXEC: no moment in which a process started by another thread could
    // inherit the descriptor.
    return std::fopen(utf8_path.c_str(), (std::string(mode) + 'e').c_str());
#else
    std::FILE *file = std::fopen(utf8_path.c_str(), mode);
    if (file) {
        const int descriptor = fileno(file);
        fcntl(descriptor, F_SETFD, fcntl(descriptor, F_GETFD) | FD_CLOEXEC);
    }
    return file;
#endif
}

std::FILE *create_new_file(const std::string &utf8_path)
{
    if (!names_a_file(utf8_path)) {
        errno = EINVAL;
        return nullptr;
    }
    // O_EXCL already refuses a symbolic link in the name's place; O_NOFOLLOW says so twice.
    const int descriptor =
        open(utf8_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return nullptr;
    std::FILE *file = fdopen(descriptor, "wb");
    if (!file) {
        const int error = errno;
        close(descriptor);
        unlink(utf8_path.c_str());
        errno = error;
    }
    return file;
}

bool replace_file(const std::string &from_utf8, const std::string &to_utf8)
{
    if (!names_a_file(from_utf8) || !names_a_file(to_utf8)) {
        errno = EINVAL;
        return false;
    }
    return std::rename(from_utf8.c_str(), to_utf8.c_str()) == 0;
}

bool remove_file(const std::string &utf8_path)
{
    if (!names_a_file(utf8_path)) {
        errno = EINVAL;
        return false;
    }
    return unlink(utf8_path.c_str()) == 0;
}

ReadOutcome read_plain_file(const std::string &utf8_path, std::size_t limit, std::string &content)
{
    content.clear();
    if (!names_a_file(utf8_path))
        return ReadOutcome::Failed;
    // O_NONBLOCK: a FIFO in the file's place must not wait for a writer.
    const int descriptor =
        open(utf8_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        if (errno == ENOENT)
            return ReadOutcome::Absent;
        // ELOOP: a link, followed by nothing; ENXIO: a socket.
        struct stat named;
        if (errno == ELOOP || errno == ENXIO ||
            (lstat(utf8_path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)))
            return ReadOutcome::NotAFile;
        return ReadOutcome::Failed;
    }
    struct stat opened;
    if (fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        close(descriptor);
        return ReadOutcome::NotAFile;
    }
    ReadOutcome outcome = ReadOutcome::Read;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            outcome = ReadOutcome::Failed;
            break;
        }
        if (got == 0)
            break;
        if (content.size() + static_cast<std::size_t>(got) > limit) {
            outcome = ReadOutcome::TooLarge;
            break;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    close(descriptor);
    if (outcome != ReadOutcome::Read)
        content.clear();
    return outcome;
}

#endif

bool close_file(std::FILE *file)
{
    const bool flushed = std::fflush(file) == 0;
    const int flush_error = errno;
    const bool closed = std::fclose(file) == 0;
    if (!flushed)
        errno = flush_error;
    return closed && flushed;
}

} // namespace native_file
