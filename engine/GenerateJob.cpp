#include "Jobs.hpp"

#include "Outcomes.hpp"
#include "ProposalGenerator.hpp"
#include "SourceTempo.hpp"

#include <memory>
#include <optional>

namespace ensemble {

void runGenerateJob(EngineState& state, const Job& job) {
    ParameterSnapshot params = job.params;
    // Nobody gave the fragment's tempo: stretching from a default or from another fragment's
    // tempo would give a wrong result, so it is estimated first, as "ESTIMAR BPM" does. A
    // reopened project's tempo is the one its saved results were made with.
    std::optional<float> estimated;
    if (!job.sourceTempoKnown && !job.restoresProject) {
        estimated = estimateSourceBpm(*job.song, params, state.cancelFlag);
        params[kSourceBpm] = *estimated;
    }
    auto results = std::make_unique<GenerationResult>(
        generateProposals(*job.song, params, state.cancelFlag, &state.progressValue, &state.stretchCache));
    publishResults(state, job, std::move(results), estimated);
}

} // namespace ensemble
