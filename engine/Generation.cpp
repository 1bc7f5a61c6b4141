#include "Generation.hpp"

#include "DspSettings.hpp"
#include "DspWording.hpp"
#include "Selection.hpp"
#include "dsp/Cancellation.hpp"
#include "dsp/ProposalGenerator.hpp"

namespace ensemble {

GenerationResult generateProposals(const Audio& song, const ParameterSnapshot& params,
                                   const std::atomic<bool>& cancelFlag, std::atomic<float>* progressValue,
                                   StretchCache* cache) {
    return withWordedFailures([&] {
        // A cancel seen before the selection is checked wins over the selection's own complaint.
        throwIfCancelled(cancelFlag);
        return generateFromFragment(extractSelection(song, params), proposalSettings(params), cancelFlag,
                                    progressValue, cache);
    });
}

} // namespace ensemble
