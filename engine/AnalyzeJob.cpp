// The "analyze" job: estimates the marked fragment's tempo and applies it to source_bpm.
#include "Jobs.hpp"

#include "BpmEstimator.hpp"
#include "Messages.hpp"
#include "Outcomes.hpp"
#include "Selection.hpp"
#include "StatusText.hpp"

#include <stdexcept>

namespace ensemble {

void runAnalyzeJob(EngineState& state, const Job& job) {
    if (!job.song)
        throw std::runtime_error(kMsgLoadSongFirst);
    float estimate = 0.0f;
    {
        // The fragment copy can be 32 s of audio; release it before publishing.
        const Audio selection = extractSelection(*job.song, job.params);
        estimate = estimateBpm(selection, state.cancelFlag);
    }
    const float stored = storedSourceBpm(estimate);
    publishEstimate(state, job, stored,
                    "BPM estimado: " + formatFloat(stored) +
                        ". Aplicado a BPM DEL SAMPLE. Revisa mitad/doble; despues genera de nuevo.");
}

} // namespace ensemble
