/*
 * Initialises and frees the shared state, and tells whether a job is still wanted.
 */
#include "EngineState.hpp"

namespace ensemble {

EngineState::EngineState() {
    for (int i = 0; i < kParameterCount; ++i)
        paramValues[i].store(kParameters[i].def);
}

EngineState::~EngineState() {
    // Does not consult resultsInUse, so no thread may still be reading results here.
    delete currentResults.exchange(nullptr);
    for (GenerationResult* retired : retiredResults)
        delete retired;
    retiredResults.clear();
}

bool isCurrent(const EngineState& state, const Job& job) {
    if (job.kind == JobKind::Load)
        return state.songRequest == job.songRequest;
    return state.generation.load() == job.generation;
}

void stopPreview(EngineState& state) {
    // Reading and clearing in one step lets only one of two overlapping stops notify.
    if (state.paramValues[kPlay].exchange(0.0f) != 0.0f)
        state.hostNotifyMask.fetch_or(notifyBit(kPlay));
}

} // namespace ensemble
