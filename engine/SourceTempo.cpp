#include "SourceTempo.hpp"

#include "dsp/BpmEstimator.hpp"
#include "Selection.hpp"

namespace ensemble {

float estimateSourceBpm(const Audio& song, const ParameterSnapshot& params,
                        const std::atomic<bool>& cancelFlag) {
    float estimate = 0.0f;
    {
        // The fragment copy can be 32 s of audio; release it before returning.
        const Audio selection = extractSelection(song, params);
        estimate = estimateBpm(selection, cancelFlag);
    }
    return storedSourceBpm(estimate);
}

} // namespace ensemble
