#pragma once

#include <QtGlobal>

namespace process_memory {

// The resident set of this process right now, in bytes (VmRSS from /proc/self/status), or -1
// when it cannot be read. Memory that something holds on to shows here; freed memory may not
// leave, so a test compares growth against a bound, never an exact figure.
qint64 resident_bytes();

} // namespace process_memory
