#include "native/native_disk.h"

#include <cerrno>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <climits>
#include <windows.h>
#else
#include <sys/statvfs.h>
#endif

namespace native_disk {

#ifdef _WIN32

bool volume_space(const std::string &utf8_folder, unsigned long long &available,
                  unsigned long long &total)
{
    if (utf8_folder.empty() || utf8_folder.size() > size_t(INT_MAX))
        return false;
    const int size = int(utf8_folder.size());
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8_folder.data(), size, nullptr, 0);
    if (length <= 0)
        return false;
    std::wstring folder(size_t(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8_folder.data(), size, &folder[0],
                            length) != length)
        return false;
    ULARGE_INTEGER free_to_caller, size_of_volume;
    if (!GetDiskFreeSpaceExW(folder.c_str(), &free_to_caller, &size_of_volume, nullptr))
        return false;
    available = free_to_caller.QuadPart;
    total = size_of_volume.QuadPart;
    return true;
}

Failure last_failure()
{
    const int error = errno;
    const DWORD system_error = GetLastError();
    // ERROR_DISK_QUOTA_EXCEEDED, which MinGW-w64's headers leave out.
    constexpr DWORD disk_quota_exceeded = 1295;
    if (error == ENOSPC || error == EFBIG || system_error == ERROR_DISK_FULL ||
        system_error == ERROR_HANDLE_DISK_FULL || system_error == disk_quota_exceeded)
        return Failure::DiskFull;
    if (error == EROFS || error == EACCES || system_error == ERROR_WRITE_PROTECT ||
        system_error == ERROR_ACCESS_DENIED)
        return Failure::ReadOnly;
    return Failure::Other;
}

#else

bool volume_space(const std::string &utf8_folder, unsigned long long &available,
                  unsigned long long &total)
{
    struct statvfs volume;
    if (utf8_folder.empty() || statvfs(utf8_folder.c_str(), &volume) != 0)
        return false;
    available = static_cast<unsigned long long>(volume.f_bavail) * volume.f_frsize;
    total = static_cast<unsigned long long>(volume.f_blocks) * volume.f_frsize;
    return true;
}

Failure last_failure()
{
    switch (errno) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return Failure::DiskFull;
    case EROFS:
    case EACCES:
    case EPERM:
        return Failure::ReadOnly;
    default:
        return Failure::Other;
    }
}

#endif

} // namespace native_disk
