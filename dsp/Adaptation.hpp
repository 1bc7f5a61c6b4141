// Changing the tempo and pitch of a stereo fragment: the first step of every generation.
#pragma once

#include "audiofile/Audio.hpp"

#include <atomic>

namespace ensemble {

/** How a stretch is run: by one stretcher, or, from 4 s of input on, as two parts at once on two
    threads, joined where the input is quietest (dsp/StretchSplit.hpp). */
enum class StretchPasses { One, TwoWhenLong };

/** What generations use. The two parts take a little over half the time on two cores, but
    bench/split-seams.sh finds their seam a little louder or softer than the one pass there, so
    generations keep the one pass until that gate passes. */
constexpr StretchPasses kGenerationPasses = StretchPasses::One;

/** Stretches `input` so it lasts `ratio` times as long (0.5..2) and transposes it by `semitones`,
    at the input's rate. The result has exactly llround(frames × ratio) frames; ratio 1 with no
    transposition returns a bit-exact copy. A set `cancelFlag` ends the call within a few
    milliseconds, even inside a long library call (which then finishes in the background).
    Deterministic: the same input and settings give the same samples, however many passes.
    Throws DspFailure (DspError.hpp). */
Audio adaptTempoAndPitch(const Audio& input, const std::atomic<bool>& cancelFlag, double ratio,
                         float semitones, StretchPasses passes = kGenerationPasses);

} // namespace ensemble
