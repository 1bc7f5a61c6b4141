// Building one GenerationResult from the marked fragment and its settings: the adapted fragment,
// its slices cut at nearby onsets, and the three proposals, all scaled by one common gain.
#pragma once

#include "Arrangement.hpp"
#include "GenerationResult.hpp"
#include "SliceBoundaries.hpp"
#include "StretchCache.hpp"
#include "audiofile/Audio.hpp"

#include <atomic>
#include <cstdint>
#include <vector>

namespace ensemble {

/** Largest peak the results may reach; louder results are scaled down to it. */
constexpr float kPeakLimit = 0.98f;

/** Reverses the order of the frames (each channel stays in place). */
void reverseFrames(Audio& audio);

/** The "COLOR" control, -100..100 %: below zero a cross-fade towards the 1800 Hz one-pole
    low-pass, above zero up to half of the part above it added; 0 leaves every sample as it is. */
void applyTone(Audio& audio, float tone);

/** Fades both ends over `fadeMs` milliseconds, at most half the buffer each, so the first and
    last frames become silent and the fades never overlap. */
void applyEndFades(Audio& audio, float fadeMs);

/** Scales every result and slice by one gain so the largest peak is at most 0.98. Throws
    DspFailure(DspError::InvalidResult) for a non-finite sample in the four results. */
void normaliseResult(GenerationResult& result);

/** `fragment` (a selection as cut from the song) stretched by `ratio` and transposed by
    `semitones`, at the working rate: what the stretch cache holds for it. */
Audio stretchFragment(const Audio& fragment, double ratio, float semitones,
                      const std::atomic<bool>& cancelFlag);

/** What shapes one generation besides the fragment itself. */
struct ProposalSettings {
    /** How many times longer the result lasts than the fragment: source tempo / target tempo. */
    double ratio = 1.0;
    /** Transposition in semitones. */
    float semitones = 0.0f;
    /** The adapted fragment plays backwards (before it is sliced). */
    bool reverse = false;
    /** The "COLOR" control, -100..100 % (applyTone). */
    float tone = 0.0f;
    /** 4, 8 or 16. */
    uint32_t sliceCount = 8;
    /** The end fades of the adapted result and of each slice, in milliseconds. */
    float fadeMs = 5.0f;
    ArrangementSettings arrangement;
};

/** The whole generation from `fragment` (the selection as cut from the song). `progressValue`
    (optional) receives 50, 75 and 100 as the proposals are done; `cache` (optional, worker
    only) holds the last stretch and is reused when the selection, ratio and transposition are
    unchanged. Throws DspFailure, DspError::Cancelled when `cancelFlag` is seen set. */
GenerationResult generateFromFragment(Audio fragment, const ProposalSettings& settings,
                                      const std::atomic<bool>& cancelFlag,
                                      std::atomic<float>* progressValue = nullptr,
                                      StretchCache* cache = nullptr);

} // namespace ensemble
