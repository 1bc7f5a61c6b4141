// How strongly new sound starts, measured 200 times a second whatever the sample rate.
#pragma once

#include "audiofile/Audio.hpp"

#include <array>
#include <atomic>
#include <vector>

namespace ensemble {

/** Values per second of the onset strength curve. */
inline constexpr double kOnsetRate = 200.0;

/** Frequency regions measured apart: below 200 Hz (kick, bass), 200 Hz - 2 kHz (snare body,
    chords, melody), above 2 kHz (hats, attacks). */
inline constexpr int kOnsetRegions = 3;

/** Below this the `kick` curve's bands lie. */
inline constexpr double kKickHz = 150.0;

/** The onset strength curves and what the same pass learnt about the fragment's level. */
struct OnsetStrength {
    /** One curve per region, each one value per 5 ms: ceil(frames * 200 / rate) values. */
    std::array<std::vector<double>, kOnsetRegions> curves;
    /** The bands centred below kKickHz alone (kick drum, bass notes), on the same grid: the low
        region without the body of a snare, which sits around 150-250 Hz. */
    std::vector<double> kick;
    double meanSquare = 0.0; // mean of the squared samples of both channels
};

/** Log-compressed spectral flux of the fragment: the summed rises of 36 log-spaced band powers
    (40 Hz - 5 kHz) between spectra 10 ms apart, summed per region and placed on a 5 ms grid.
    The audio is first averaged down to a rate near 11 kHz and frames are placed by time in
    seconds, so the curves describe the music the same way at every sample rate. Checks
    `cancelFlag` once per 5 ms of input and once per pair of frames, and throws
    DspFailure(DspError::Cancelled) when it is set. */
OnsetStrength onsetStrength(const Audio& fragment, const std::atomic<bool>& cancelFlag);

} // namespace ensemble
