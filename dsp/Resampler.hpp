// Sample-rate conversion with a fixed 49-tap windowed-sinc interpolator.
#pragma once

#include "audiofile/Audio.hpp"

#include <cstdint>

namespace ensemble {

/** Converts `source` to `targetRate` and returns a new record. Equal rates give an exact copy.
    The taps that fall outside the source are skipped and each output frame is divided by the
    sum of the weights it used, so the level holds up to the very edges. */
Audio resampleAudio(const Audio& source, uint32_t targetRate);

} // namespace ensemble
