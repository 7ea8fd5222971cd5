#pragma once

#include <QByteArray>

#include <cstring>
#include <random>

// Game files big enough to be cut into chunks, the same bytes for the same seed on every run.
namespace chunk_content {

constexpr int MiB = 1024 * 1024;

inline QByteArray random_bytes(int size, unsigned seed)
{
    std::mt19937_64 generator(seed);
    QByteArray bytes(size, '\0');
    for (int i = 0; i + 8 <= size; i += 8) {
        const quint64 value = generator();
        std::memcpy(bytes.data() + i, &value, 8);
    }
    return bytes;
}

inline QByteArray with_middle_changed(QByteArray data, int bytes, unsigned seed)
{
    data.replace(data.size() / 2, bytes, random_bytes(bytes, seed));
    return data;
}

} // namespace chunk_content
