// The plug-in's 23 parameters: indices, ranges, defaults and hints, shared by the plug-in,
// the engine and the command-line tool.
#pragma once

#include "Audio.hpp"

#include <cstdint>

namespace ensemble {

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

/** True for the edits that make generated results stale (0..6 and 8..12). */
constexpr bool isInvalidatingParameter(int index) {
    return (index >= kStart && index <= kMode) || (index >= kSeed && index <= kTone);
}

/** Clamps to the row's range and rounds integer-hinted values half away from zero. */
float normaliseParameterValue(int index, float value);

/** The table defaults in index order. */
ParameterSnapshot defaultParameterSnapshot();

} // namespace ensemble
