// Hand-over of generation results from the worker to the audio thread without a lock on the
// audio side: the audio thread announces the record it reads in resultsInUse (a hazard pointer),
// and the worker deletes a replaced record only once no block reads it.
#pragma once

#include "EngineState.hpp"

namespace ensemble {

/** Worker, holding stateMutex: publishes `next` (may be null), retires the previous record and
    deletes every retired record the audio thread is not reading. */
void handOverResults(EngineState& state, GenerationResult* next) REQUIRES(state.stateMutex);

/** Audio thread, at the start of a block: the published record, protected until releaseResults.
    Lock-free and allocation-free. */
const GenerationResult* acquireResults(EngineState& state);

/** Audio thread, at the end of a block. */
void releaseResults(EngineState& state);

} // namespace ensemble
