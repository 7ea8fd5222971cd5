#pragma once

#include <QStringList>

// bench_updater --delta: what a release that changed a little of a big file costs a launcher that
// reuses chunks, beside the whole archive, zsync over the same nginx and the link's limit.
namespace delta_set {

// `arguments` are those after --delta; `private_network` whether the benchmark has a network
// namespace of its own (the emulated link and the byte counts need one).
int run(const QStringList &arguments, bool private_network);

} // namespace delta_set
