/*
 * Asks the system for a volume's free and total space and sorts the last error into a few kinds of
 * failure, with one implementation for Windows and one for other systems. volume_space() sets its
 * two results only when it returns true.
 */
#include "native/native_disk.h"

#include <cerrno>

#ifdef _WIN32
#include "native/wide_text.h"
#else
#include <sys/statvfs.h>
#endif

namespace native_disk {

#ifdef _WIN32

bool volume_space(const std::string &utf8_folder, unsigned long long &available,
                  unsigned long long &total)
{
    std::wstring folder;
    if (!wide_text::from_utf8(utf8_folder, folder))
        return false;
    ULARGE_INTEGER free_to_caller, size_of_volume;
    // The free bytes are those open to the calling user, so a quota can make them fewer than the
    // volume has left.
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
    // Either code is enough, and a full disk is tested first: EACCES together with ERROR_DISK_FULL
    // gives DiskFull.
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
    // Widened before multiplying, so narrow field types cannot overflow: 2000000 blocks of 4096
    // bytes are 8192000000 bytes, beyond 32 bits. f_bavail leaves out blocks reserved for
    // privileged users.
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
