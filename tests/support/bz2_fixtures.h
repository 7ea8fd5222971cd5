#pragma once

#include <QByteArray>

namespace bz2_fixtures {

// One complete bzip2 stream holding `data` (block size 9 unless given). Contents of 1 MiB and
// more are compressed once per process and the stream kept for later calls.
QByteArray compress(const QByteArray &data, int block_size_100k = 9);

// Bytes that no bzip2 decoder accepts as a stream header.
QByteArray not_bzip2();

QByteArray md5_hex(const QByteArray &data);

// Deterministic, poorly compressible bytes, so archives are about as large as their content.
QByteArray noise(int size, quint32 seed = 1);

} // namespace bz2_fixtures
