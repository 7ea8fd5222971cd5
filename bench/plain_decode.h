#pragma once

#include <QString>

// The launcher's decoding loop without anything beside it: libbz2's stdio reader, 4096-byte
// chunks, each written to the target. Set beside the launcher's extraction, it shows what the
// digest and the rest of the extraction cost on top of decoding. Returns seconds, or -1.
double plain_decode(const QString &archive_path, const QString &target_path);
