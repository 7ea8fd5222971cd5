#pragma once

// The harnesses' one assertion: names the broken promise before the crash, so a finding explains
// itself. Unlike assert() it stays in every build, the corpus replay of a release build included.

#include <cstdio>
#include <cstdlib>

#define require(condition)                                                                         \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "broken: %s (line %d)\n", #condition, __LINE__);                  \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
