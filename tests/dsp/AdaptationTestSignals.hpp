// Small test signals and measurements for the stretch and generation tests.
#pragma once

#include "audiofile/Audio.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ensemble::testing {

inline Audio makeSine(uint32_t rate, uint64_t frames, double hz, float amplitude = 0.5f) {
    Audio audio;
    audio.rate = rate;
    audio.samples.resize(frames * 2);
    for (uint64_t i = 0; i < frames; ++i) {
        const float x = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * double(i) / rate));
        audio.samples[2 * i] = x;
        audio.samples[2 * i + 1] = x;
    }
    return audio;
}

/** Frequency of the left channel between two frames, from interpolated rising zero crossings. */
inline double measureFrequency(const Audio& audio, uint64_t first, uint64_t last) {
    double firstCrossing = -1.0, lastCrossing = -1.0;
    int periods = -1;
    for (uint64_t i = first + 1; i < last; ++i) {
        const double a = audio.samples[2 * (i - 1)], b = audio.samples[2 * i];
        if (a < 0.0 && b >= 0.0) {
            const double at = double(i - 1) + a / (a - b);
            if (firstCrossing < 0.0)
                firstCrossing = at;
            lastCrossing = at;
            ++periods;
        }
    }
    return periods > 0 ? periods * audio.rate / (lastCrossing - firstCrossing) : 0.0;
}

/** Frames where the left channel first exceeds `threshold` after at least `gap` quiet frames. */
inline std::vector<uint64_t> findOnsets(const Audio& audio, float threshold, uint64_t gap) {
    std::vector<uint64_t> onsets;
    uint64_t quiet = gap;
    for (uint64_t i = 0; i < audio.frames(); ++i) {
        if (std::abs(audio.samples[2 * i]) > threshold) {
            if (quiet >= gap)
                onsets.push_back(i);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return onsets;
}

inline float peakOf(const Audio& audio) {
    float peak = 0.0f;
    for (float x : audio.samples)
        peak = std::max(peak, std::abs(x));
    return peak;
}

} // namespace ensemble::testing
