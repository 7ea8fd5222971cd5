#pragma once

#include "content_sets.h"
#include "options.h"

#include <QString>

namespace bench {

// The per-file round trips of the launcher's update and of curl's fetches of one set, from one
// capture each, taken outside the timed rounds (the capture costs time of its own); only where
// the run has a network namespace of its own (`private_network`).
void report_round_trips(const content_sets::ContentSet &set, const QString &base_url, quint16 port,
                        const QString &work, const Options &options, bool private_network);

} // namespace bench
