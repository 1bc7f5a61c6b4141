// The plug-in's 23 parameters: indices, ranges, defaults and hints, shared by the plug-in,
// the engine and the command-line tool.
#pragma once

#include "dsp/Arrangement.hpp"
#include "dsp/DspMath.hpp"

#include <array>
#include <cstdint>

namespace ensemble {

constexpr int kParameterCount = 23;

/** All 23 parameter values in index order, copied when a job starts. */
using ParameterSnapshot = std::array<float, kParameterCount>;

enum ParameterIndex : int {
    kStart = 0,
    kEnd,
    kSourceBpm,
    kTempo,
    kPitch,
    kSlices,
    kMode,
    kVariation,
    kSeed,
    kFade,
    kLength,
    kReverse,
    kTone,
    kOutput,
    kPlay,
    kLoop,
    kGate,
    kBypass,
    kPosition,
    kStatus,
    kProgress,
    kDuration,
    kDirty,
};

/** Hint bits, with the plug-in framework's values. */
enum ParameterHint : uint32_t {
    kHintAutomatable = 0x01,
    kHintBoolean = 0x02,
    kHintInteger = 0x04,
    kHintOutput = 0x10,
};

struct ParameterInfo {
    const char* name;
    const char* symbol;
    const char* unit;
    float min;
    float max;
    float def;
    uint32_t hints;
};

extern const ParameterInfo kParameters[kParameterCount];

/** First output parameter; indices from here on are read-only. */
constexpr int kFirstOutputParameter = kPosition;

/** True for the edits that make generated results stale (0..6 and 8..12): everything that
    shapes the fragment, the slices or the proposals. `variation` only picks among them and
    `output` only scales what is played or written. */
constexpr bool isInvalidatingParameter(int index) {
    return (index >= kStart && index <= kMode) || (index >= kSeed && index <= kTone);
}

/** True for the edits after which an exported WAV no longer holds what would be written now
    (0..13): the invalidating ones, the proposal chosen and the output level. */
constexpr bool changesExportedSound(int index) {
    return index >= kStart && index <= kOutput;
}

/** `seed` takes the values 0 .. kSeedCount - 1; "OTRA VARIANTE" steps through them and wraps. */
constexpr int kSeedCount = 10000;

/** The `output` level a new instance starts with, in dB. */
constexpr float kDefaultOutputDecibels = -12.0f;

/** Where `end` goes when a song arrives or is chosen: the first 8 seconds (or the whole song,
    if shorter) are marked. */
constexpr float kDefaultFragmentEnd = 8.0f;

/** The gain the `output` level applies to everything played or written. */
inline float outputGain(const ParameterSnapshot& params) {
    return decibelsToGain(params[kOutput]);
}

/** 4, 8 or 16: the slice (and pad) count chosen by `slices` (0, 1 or 2). */
constexpr unsigned sliceCountFor(int slicesChoice) {
    return 4u << slicesChoice;
}

/** As many programs as arrangement modes (dsp/Arrangement.hpp): each program selects one. */
constexpr int kModeCount = 3;

/** The modes' names, shown on the mode button and given to the host as program names. */
inline constexpr const char* kModeNames[kModeCount] = {"LOOP", "CORTES", "CONTRATIEMPO"};

/** Clamps to the row's range and rounds integer-hinted values half away from zero. */
float normaliseParameterValue(int index, float value);

/** The table defaults in index order. */
ParameterSnapshot defaultParameterSnapshot();

} // namespace ensemble
