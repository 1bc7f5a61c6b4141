// The "analyze" job: estimates the marked fragment's tempo and applies it to source_bpm.
#include "Jobs.hpp"

#include "InfoRecord.hpp"
#include "Messages.hpp"
#include "Outcomes.hpp"
#include "SourceTempo.hpp"

#include <stdexcept>

namespace ensemble {

void runAnalyzeJob(EngineState& state, const Job& job) {
    if (!job.song)
        throw std::runtime_error(kMsgLoadSongFirst);
    const float stored = estimateSourceBpm(*job.song, job.params, state.cancelFlag);
    publishEstimate(state, job, stored, kMsgBpmEstimated + formatFloat(stored) + kMsgBpmEstimatedAppliedEnd);
}

} // namespace ensemble
