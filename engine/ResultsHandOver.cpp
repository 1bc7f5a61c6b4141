/*
 * Passes result records from worker to audio thread by pointer swap; a replaced record waits in
 * retiredResults until a hand-over finds that no block has announced it.
 */
#include "ResultsHandOver.hpp"

#include <algorithm>

namespace ensemble {

void handOverResults(EngineState& state, GenerationResult* next) {
    GenerationResult* previous = state.currentResults.exchange(next);
    if (previous != nullptr)
        state.retiredResults.push_back(previous);
    auto& retired = state.retiredResults;
    GenerationResult* inUse = state.resultsInUse.load();
    auto kept = std::remove_if(retired.begin(), retired.end(), [inUse](GenerationResult* record) {
        if (record == inUse)
            return false;
        delete record;
        return true;
    });
    retired.erase(kept, retired.end());
}

const GenerationResult* acquireResults(EngineState& state) {
    GenerationResult* record;
    // The worker may swap records and scan resultsInUse between this load and the announcement,
    // and then delete the record. Reading the pointer again proves it was still published once
    // announced.
    do {
        record = state.currentResults.load();
        state.resultsInUse.exchange(record);
    } while (state.currentResults.load() != record);
    return record;
}

void releaseResults(EngineState& state) {
    state.resultsInUse.exchange(nullptr);
}

} // namespace ensemble
