// Numbers and conversions the sound code and the editor's drawing share.
#pragma once

#include <cmath>

namespace ensemble {

constexpr double kPi = 3.14159265358979323846;

/** The linear gain of a level in decibels, as the `output` parameter scales what is played and
    written. */
inline float decibelsToGain(float decibels) {
    return std::pow(10.0f, 0.05f * decibels);
}

} // namespace ensemble
