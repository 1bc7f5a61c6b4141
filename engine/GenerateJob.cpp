#include "Jobs.hpp"

#include "Outcomes.hpp"
#include "ProposalGenerator.hpp"

#include <memory>

namespace ensemble {

void runGenerateJob(EngineState& state, const Job& job) {
    auto results = std::make_unique<GenerationResult>(generateProposals(
        *job.song, job.params, state.cancelFlag, &state.progressValue, &state.stretchCache));
    publishResults(state, job, std::move(results));
}

} // namespace ensemble
