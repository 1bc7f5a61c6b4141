#include "Jobs.hpp"

#include "ProposalGenerator.hpp"
#include "ResultsHandOver.hpp"

#include <memory>

namespace ensemble {

void runGenerateJob(EngineState& state, const Job& job) {
    auto result = std::make_unique<GenerationResult>(generateProposals(
        *job.song, job.params, state.cancelFlag, &state.progressValue, &state.stretchCache));

    std::lock_guard<std::mutex> lock(state.stateMutex);
    if (state.generation.load() != job.generation || state.cancelFlag.load())
        return; // superseded or cancelled meanwhile: the new record is dropped unseen
    handOverResults(state, result.release());
    // Parameter edits do not take the lock: one may have advanced generation since the check
    // above. Edits advance generation before they set dirtyFlag, so reading generation after
    // clearing the flag either sees the edit, or the edit's own store of the flag comes later.
    // The flag settles before status 3 appears, so whoever sees "ready" also sees whether the
    // results are current.
    state.dirtyFlag.store(false);
    if (state.generation.load() != job.generation)
        state.dirtyFlag.store(true);
    state.setStatus(StatusCode::ResultsReady);
    state.statusMessage = kMsgResultsReady;
}

} // namespace ensemble
