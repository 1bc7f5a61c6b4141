// The audio record every layer passes around: what a decoder returns, what the engine works on
// and what an export writes.
#pragma once

#include <cstdint>
#include <vector>

namespace ensemble {

/** One audio buffer: interleaved stereo 32-bit float frames (L, R, L, R ...) at `rate` Hz.
    Mono sources are stored as two equal channels. */
struct Audio {
    uint32_t rate = 44100;
    std::vector<float> samples;

    uint64_t frames() const { return samples.size() / 2; }
};

} // namespace ensemble
