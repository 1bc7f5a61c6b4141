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
    state.dirtyFlag.store(false);
    state.setStatus(StatusCode::ResultsReady);
    state.statusMessage = kMsgResultsReady;
}

} // namespace ensemble
