#pragma once

#include "content_sets.h"

#include <QString>

namespace bench {

// The extraction of the launcher (decoding, the digest hashed beside it, the digest check, the
// archive deleted) against the bare decoding loop, in this process, on fresh copies of each
// archive: what the extraction adds to decoding, the digest above all.
void bench_extraction_overhead(const content_sets::ContentSet &set, const QString &work,
                               int rounds);

} // namespace bench
