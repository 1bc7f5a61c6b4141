// The sample tempo a fragment is stretched from when nobody gave one: its estimate. "ESTIMAR BPM",
// a generation whose tempo was neither estimated nor set for the current song and fragment, and
// `snipwright render` without --source_bpm all take it from here.
#pragma once

#include "Parameters.hpp"
#include "audiofile/Audio.hpp"

#include <atomic>

namespace ensemble {

/** The tempo estimate of the fragment `params` marks on `song`, as source_bpm stores it.
    Fails as extractSelection does, or with the message of estimateBpm's failure
    (engine/DspWording.hpp). */
float estimateSourceBpm(const Audio& song, const ParameterSnapshot& params,
                        const std::atomic<bool>& cancelFlag);

} // namespace ensemble
