#pragma once

#include "updater/updater.h"

// Time-outs that tests give the updater, set relative to what each test shows rather than to
// how fast this machine happens to be. A too-short one fails under load for no fault of the
// product: the handshake and the first bytes before a planned silence miss it.
namespace transfer_timing {

// The inactivity time-out for a server that goes silent on purpose. Everything that arrives
// before the silence (handshake, headers, a few kB) is far shorter even on a loaded machine; it
// only bounds how long such a test waits.
constexpr int SILENCE_MS = 1000;

// A trickle pauses a fifth of that time-out between its chunks, so no pause comes near it,
// and sends enough chunks to last three time-outs, so the transfer as a whole outlasts it.
constexpr int TRICKLE_INTERVAL_MS = SILENCE_MS / 5;
constexpr int TRICKLE_CHUNKS = 3 * SILENCE_MS / TRICKLE_INTERVAL_MS;

// A transfer that stalls must have been given up well before the launcher's own time-out,
// which is what shows that the shortened one was applied.
constexpr int GIVEN_UP_WITHIN_MS = TRANSFER_TIMEOUT_MS / 2;

} // namespace transfer_timing
