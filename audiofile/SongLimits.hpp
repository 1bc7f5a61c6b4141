// What the engine accepts as a song, whatever the file format: one home for each limit, so every
// decoder refuses the same song for the same reason with the same message.
#pragma once

#include <cmath>
#include <cstdint>

namespace ensemble {

inline constexpr uint32_t kLowestSongRate = 16000;
inline constexpr uint32_t kHighestSongRate = 96000;
inline constexpr uint64_t kLongestSongSeconds = 600;
/** Samples may exceed full scale (float files), but not by more than this. */
inline constexpr float kLargestSampleMagnitude = 8.0f;

/** Mono or stereo at 16-96 kHz. */
inline bool isSongLayout(int64_t channels, int64_t rate) {
    return (channels == 1 || channels == 2) && rate >= kLowestSongRate && rate <= kHighestSongRate;
}

/** The fewest frames a song holds: a tenth of a second (integer division). */
inline uint64_t shortestSongFrames(uint64_t rate) {
    return rate / 10;
}

/** The most frames a song holds: ten minutes. */
inline uint64_t longestSongFrames(uint64_t rate) {
    return rate * kLongestSongSeconds;
}

inline bool isSongLength(uint64_t frames, uint64_t rate) {
    return frames >= shortestSongFrames(rate) && frames <= longestSongFrames(rate);
}

/** A sample the engine takes: finite and within the magnitude bound. Also false for NaN, so
    one comparison covers both tests; a float widened to double keeps its value, so the float
    and double forms agree. */
inline bool isAcceptableSample(float v) {
    return std::fabs(v) <= kLargestSampleMagnitude;
}
inline bool isAcceptableSample(double v) {
    return std::fabs(v) <= double(kLargestSampleMagnitude);
}

} // namespace ensemble
