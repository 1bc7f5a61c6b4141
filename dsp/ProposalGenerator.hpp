// Building one GenerationResult from the song and the parameters: the adapted fragment, its
// slices cut at nearby onsets, and the three proposals, all scaled by one common gain.
#pragma once

#include "GenerationResult.hpp"
#include "engine/Parameters.hpp"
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
    "Resultado de audio invalido." for a non-finite sample in the four results. */
void normaliseResult(GenerationResult& result);

/** The whole generation. `progressValue` (optional) receives 50, 75 and 100 as the proposals
    are done; `cache` (optional, worker only) holds the last stretch and is reused when the
    selection, ratio and transposition are unchanged. Throws std::runtime_error with the
    user-facing message, "Operacion cancelada." when `cancelFlag` is seen set. */
/** `fragment` (a selection as cut from the song) stretched by `ratio` and transposed by
    `semitones`, at the working rate: what the stretch cache holds for it. */
Audio stretchFragment(const Audio& fragment, double ratio, float semitones,
                      const std::atomic<bool>& cancelFlag);

GenerationResult generateProposals(const Audio& song, const ParameterSnapshot& params,
                                   const std::atomic<bool>& cancelFlag,
                                   std::atomic<float>* progressValue = nullptr,
                                   StretchCache* cache = nullptr);

} // namespace ensemble
