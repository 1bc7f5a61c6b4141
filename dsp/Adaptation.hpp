// Changing the tempo and pitch of a stereo fragment: the first step of every generation.
#pragma once

#include "audiofile/Audio.hpp"

#include <atomic>

namespace ensemble {

/** Stretches `input` so it lasts `ratio` times as long (0.5..2) and transposes it by `semitones`,
    at the input's rate. The result has exactly llround(frames × ratio) frames; ratio 1 with no
    transposition returns a bit-exact copy. A set `cancelFlag` ends the call within a few
    milliseconds, even inside a long library call (which then finishes in the background).
    Deterministic: the same input and settings give the same samples. Throws DspFailure
    (DspError.hpp). */
Audio adaptTempoAndPitch(const Audio& input, const std::atomic<bool>& cancelFlag, double ratio,
                         float semitones);

} // namespace ensemble
