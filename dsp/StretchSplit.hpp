// A long stretch cut in two, so two stretchers work on it at once: where to cut, how much of the
// neighbouring input each part takes along, and how the two outputs are joined into one of the
// exact length.
#pragma once

#include "audiofile/Audio.hpp"

#include <cstddef>
#include <optional>

namespace ensemble {

/** Below this many seconds of input a stretch runs in one pass: two parts gain nothing there,
    and short renders keep their samples exactly. */
constexpr double kSplitMinSeconds = 4.0;

/** The input of each part, in frames of the whole input. The first part is [0, firstEnd), the
    second [secondStart, end); from `cut` on the output is the second part's. Each part reaches
    past the cut so its stretcher has settled on the material there: the second starts well
    before (it has no history of its own), the first goes a little beyond (its last frames are
    shaped by what follows them). */
struct StretchSplit {
    size_t cut = 0;
    size_t firstEnd = 0;
    size_t secondStart = 0;
};

/** Where `input` is cut: at the centre of its quietest 20 ms within 0.1 s of the point that gives
    both parts, with what they take along, the same length (so both threads finish together).
    Nothing below kSplitMinSeconds. */
std::optional<StretchSplit> planStretchSplit(const Audio& input);

/** One stretched part, planar, of exactly llround(its input frames × ratio) frames. */
struct StretchedPart {
    const float* left = nullptr;
    const float* right = nullptr;
    size_t frames = 0;
};

/** The whole output of `outFrames` frames (interleaved): the first part from the start, the
    second placed so it ends where the whole does, joined at the cut's output position with a
    5 ms equal-power crossfade. */
Audio joinStretchParts(const StretchedPart& first, const StretchedPart& second, const StretchSplit& split,
                       double ratio, size_t outFrames, uint32_t rate);

} // namespace ensemble
