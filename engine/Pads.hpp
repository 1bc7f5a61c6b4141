// The pads: one per slice of the finest cut, played by MIDI notes or pressed in the editor. The
// editor's presses reach the audio thread as a pad request (EngineState::padRequest).
#pragma once

#include "Parameters.hpp"

#include <cstdint>

namespace ensemble {

/** As many pads as the finest cut has slices. */
constexpr int kPadCount = static_cast<int>(sliceCountFor(2));

/** The MIDI note of pad 0 (C1 on the General MIDI drum map); pad N is this note + N. */
constexpr int kFirstPadNote = 36;

/** The pad request when nothing is asked for. */
constexpr int32_t kPadRequestNone = -1;
/** The pad request that stops the preview and frees every pad. */
constexpr int32_t kPadRequestStop = -2;

/** A pad request that names a pad (0 .. kPadCount - 1). */
constexpr bool isPadIndex(int32_t request) {
    return request >= 0 && request < kPadCount;
}

} // namespace ensemble
