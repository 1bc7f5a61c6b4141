#include "Jobs.hpp"

#include "Generation.hpp"
#include "Outcomes.hpp"
#include "SourceTempo.hpp"
#include "dsp/Cancellation.hpp"

#include <memory>
#include <optional>
#include <stdexcept>

namespace ensemble {

void runGenerateJob(EngineState& state, const Job& job) {
    ParameterSnapshot params = job.params;
    // Nobody gave the fragment's tempo: stretching from a default or from another fragment's
    // tempo would give a wrong result, so it is estimated first, as "ESTIMAR BPM" does. A
    // reopened project's tempo is the one its saved results were made with.
    SourceTempo tempo;
    if (!job.sourceTempoKnown && !job.restoresProject) {
        try {
            tempo.estimate = estimateSourceBpm(*job.song, params, state.cancelFlag);
            params[kSourceBpm] = *tempo.estimate;
        } catch (const std::runtime_error&) {
            throwIfCancelled(state.cancelFlag);
            // A fragment the estimator cannot measure (too short, no rhythm) is still made,
            // from the tempo the knob shows, and the message says so.
            tempo.notEstimated = true;
        }
    }
    // A stretch of these inputs made ahead is finished rather than started again.
    state.stretchAhead.takeOver(stretchInputsOf(job.song, params), state.stretchCache, state.cancelFlag);
    auto results = std::make_unique<GenerationResult>(
        generateProposals(*job.song, params, state.cancelFlag, &state.progressValue, &state.stretchCache));
    publishResults(state, job, std::move(results), tempo);
}

} // namespace ensemble
