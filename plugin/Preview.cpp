/*
 * Pad voices are handed out in rotation, so a new start replaces the oldest one.
 */
#include "Preview.hpp"

#include <algorithm>

namespace ensemble {

void resetVoices(Preview& preview) {
    for (PadVoice& voice : preview.voices)
        voice = PadVoice{};
}

void startVoice(Preview& preview, int32_t slice, float velocityGain) {
    // The counter may wrap: 16 divides 2^32, so the slot order continues unbroken.
    PadVoice& voice = preview.voices[preview.nextVoice % kVoiceCount];
    ++preview.nextVoice;
    voice = PadVoice{slice, 0.0, velocityGain, 1.0f, false};
}

} // namespace ensemble
