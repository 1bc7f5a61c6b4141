// The worker thread's loop: waits for a posted job, takes it with private copies, runs it
// unlocked and publishes failures only while the job is still the newest request.
#pragma once

#include "EngineState.hpp"

namespace ensemble {

/** Runs until quitFlag is set. One call per worker thread. */
void workerLoop(EngineState& state);

} // namespace ensemble
