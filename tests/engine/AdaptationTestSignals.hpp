// Small test signals and measurements for the stretch and generation tests.
#pragma once

#include "engine/Audio.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ensemble::testing {

// Writes the same sine to both interleaved channels, so `frames` counts stereo pairs and the
// buffer holds twice as many floats. The phase comes from the frame index in double, not from a
// running sum, so rounding does not build up over long signals.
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

/** Short decaying 2 kHz bursts every 60 / bpm seconds, starting at `firstSeconds`. */
inline Audio makeClickTrack(uint32_t rate, double seconds, double bpm, double firstSeconds = 0.05) {
    Audio audio;
    audio.rate = rate;
    const uint64_t frames = static_cast<uint64_t>(seconds * rate);
    audio.samples.assign(frames * 2, 0.0f);
    const uint64_t burst = rate / 50; // 20 ms
    for (double t = firstSeconds; t < seconds; t += 60.0 / bpm) {
        const uint64_t start = static_cast<uint64_t>(t * rate);
        // The second condition cuts a burst that runs past the end of the buffer.
        for (uint64_t k = 0; k < burst && start + k < frames; ++k) {
            // The level falls by a factor of e every fifth of the burst, ending near e^-5, under
            // 1% of its start.
            const double env = std::exp(-double(k) / (burst / 5.0));
            const float x = static_cast<float>(0.8 * env * std::sin(2.0 * M_PI * 2000.0 * double(k) / rate));
            audio.samples[2 * (start + k)] = x;
            // The right channel is the left inverted, so a plain sum of the two would cancel to
            // silence.
            audio.samples[2 * (start + k) + 1] = -x;
        }
    }
    return audio;
}

/** Frequency of the left channel between two frames, from interpolated rising zero crossings. */
inline double measureFrequency(const Audio& audio, uint64_t first, uint64_t last) {
    double firstCrossing = -1.0, lastCrossing = -1.0;
    // n crossings enclose n - 1 periods, hence the start at -1; with no crossing or just one the
    // result is 0.
    int periods = -1;
    for (uint64_t i = first + 1; i < last; ++i) {
        const double a = audio.samples[2 * (i - 1)], b = audio.samples[2 * i];
        if (a < 0.0 && b >= 0.0) {
            // With a = -0.25 and b = 0.75 the crossing lies 0.25 frames after i - 1. `a` is
            // strictly negative here, so the divisor cannot be 0.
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
    // Starting at `gap` lets a sound on frame 0 count as an onset.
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
