#include "DspSettings.hpp"

namespace ensemble {

ArrangementSettings arrangementSettings(const ParameterSnapshot& params) {
    ArrangementSettings settings;
    settings.mode = static_cast<int>(params[kMode]);
    settings.seed = static_cast<uint32_t>(params[kSeed]);
    settings.length = params[kLength];
    settings.fade = params[kFade];
    return settings;
}

ProposalSettings proposalSettings(const ParameterSnapshot& params) {
    ProposalSettings settings;
    // The quotient of the two floats, widened: the ratio the stretch and its cache key use.
    settings.ratio = static_cast<double>(params[kSourceBpm] / params[kTempo]);
    settings.semitones = params[kPitch];
    settings.reverse = params[kReverse] > 0.5f;
    settings.tone = params[kTone];
    settings.sliceCount = sliceCountFor(static_cast<int>(params[kSlices]));
    settings.fadeMs = params[kFade];
    settings.arrangement = arrangementSettings(params);
    return settings;
}

} // namespace ensemble
