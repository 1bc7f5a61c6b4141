// Whole-buffer scans of float samples, written so the compiler can vectorise them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ensemble {

/** What `largestMagnitudeBits` reaches, or passes, when a sample is infinite or NaN. */
inline constexpr uint32_t kNonFiniteBits = 0x7F800000u;

/** The bits of the samples' largest magnitude, with the sign cleared. For finite values these
    bits order like the magnitudes, and an infinity or a NaN gives at least `kNonFiniteBits`, so
    one integer maximum answers both "how loud" and "all finite": the loop has no branch and none
    of the float rules for NaN, and runs at the speed of memory. */
inline uint32_t largestMagnitudeBits(const float* samples, size_t count) {
    uint32_t largest = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &samples[i], sizeof bits);
        largest = std::max(largest, bits & 0x7FFFFFFFu);
    }
    return largest;
}

/** The magnitude whose bits `largestMagnitudeBits` returned (for finite samples). */
inline float magnitudeOfBits(uint32_t bits) {
    float magnitude;
    std::memcpy(&magnitude, &bits, sizeof magnitude);
    return magnitude;
}

/** True when every sample is a finite number. An OR of the exponent tests costs less than the
    maximum above where the processor has no 32-bit integer maximum (plain SSE2). */
inline bool allFinite(const float* samples, size_t count) {
    uint32_t nonFinite = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &samples[i], sizeof bits);
        nonFinite |= (bits & kNonFiniteBits) == kNonFiniteBits;
    }
    return nonFinite == 0;
}

} // namespace ensemble
