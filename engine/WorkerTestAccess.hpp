// For tests only: the two steps of the worker loop, so a test can take and run a job on its own
// thread, at a moment it chooses. The plug-in reaches the worker through workerLoop alone.
#pragma once

#include "EngineState.hpp"

namespace ensemble {

/** Takes the pending job with private copies of what it needs and clears cancelFlag. The caller
    holds stateMutex and has seen a pending job. */
Job takeJob(EngineState& state) REQUIRES(state.stateMutex);

/** Runs one taken job and publishes its failure, if any. */
void runJob(EngineState& state, const Job& job) EXCLUDES(state.stateMutex);

} // namespace ensemble
