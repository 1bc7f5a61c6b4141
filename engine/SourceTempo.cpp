#include "SourceTempo.hpp"

#include "DspWording.hpp"
#include "Selection.hpp"
#include "dsp/BpmEstimator.hpp"

namespace ensemble {

float estimateSourceBpm(const Audio& song, const ParameterSnapshot& params,
                        const std::atomic<bool>& cancelFlag) {
    // The fragment copy can be 32 s of audio; released before returning.
    const float estimate =
        withWordedFailures([&] { return estimateBpm(extractSelection(song, params), cancelFlag); });
    return storedSourceBpm(estimate);
}

} // namespace ensemble
