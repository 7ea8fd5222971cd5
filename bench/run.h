#pragma once

#include "options.h"

// A whole run of the benchmark: the content made, served by nginx (over the emulated link when
// one is asked for), each set measured and reported; the exit status (1 when any stage failed).
namespace bench {

// `private_network`: the process has a network namespace of its own (private_network.h).
int run(const Options &options, bool private_network);

} // namespace bench
