// The worker thread's loop: waits for a posted job, takes it with private copies, runs it
// unlocked and publishes failures only while the job is still the newest request.
#pragma once

#include "EngineState.hpp"

namespace ensemble {

/** Runs until quitFlag is set. One call per worker thread. */
void workerLoop(EngineState& state);

/** Takes the pending job with private copies of what it needs and clears cancelFlag. The caller
    holds stateMutex and has seen a pending job. */
Job takeJob(EngineState& state);

/** Runs one taken job and publishes its failure, if any. */
void runJob(EngineState& state, const Job& job);

} // namespace ensemble
