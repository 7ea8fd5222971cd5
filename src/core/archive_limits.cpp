#include "core/archive_limits.h"

#include <algorithm>
#include <limits>

namespace archive_limits {

qint64 largest_archive_bytes(qint64 content_bytes)
{
    constexpr qint64 CONSTANT = 4096;
    const qint64 content = std::max<qint64>(content_bytes, 0);
    // Sizes come from a manifest (up to 2^53), so the sum cannot overflow; clamp anyway.
    if (content > (std::numeric_limits<qint64>::max() - CONSTANT) / 2)
        return std::numeric_limits<qint64>::max();
    return content + content / 50 + CONSTANT;
}

qint64 free_space_reserve(qint64 volume_bytes)
{
    constexpr qint64 LEAST = 1024 * 1024;
    constexpr qint64 MOST = 256 * 1024 * 1024;
    return std::clamp<qint64>(volume_bytes / 20, LEAST, MOST);
}

} // namespace archive_limits
