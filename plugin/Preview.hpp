// The preview's audio-thread state: the transport that plays one result and the 16 pad voices
// that play slices. Touched only by the audio thread; no locks, no allocation.
#pragma once

#include "audiofile/Audio.hpp"
#include "engine/GenerationResult.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace ensemble {

struct Transport {
    const GenerationResult* transportResults = nullptr;
    int32_t transportVariation = -1;
    double transportPos = 0.0;
    float outputGain = 0.25f;
    float transportFade = 0.0f;
    bool wasPlaying = false;
};

struct PadVoice {
    int32_t slice = -1;
    double pos = 0.0;
    float velocityGain = 0.0f;
    float envelope = 1.0f;
    bool releasing = false;
};

constexpr int kVoiceCount = 16;
constexpr float kEditorPadVelocityGain = 100.0f / 127.0f;

struct Preview {
    Transport transport;
    std::array<PadVoice, kVoiceCount> voices;
    uint32_t nextVoice = 0;
};

/** Resets every voice to free. */
void resetVoices(Preview& preview);

/** Takes slot nextVoice % 16 (stopping whatever it played) for `slice`. */
void startVoice(Preview& preview, int32_t slice, float velocityGain);

/** Linear interpolation of `audio` at fractional frame `pos` (0 <= pos < frames) into left/right.
    Inline: it runs for the transport and every voice on every frame. */
inline void readInterpolated(const Audio& audio, double pos, float& left, float& right) {
    const uint64_t frames = audio.frames();
    if (pos < 0.0 || frames == 0) {
        left = right = 0.0f;
        return;
    }
    // Positions stay far below 2^63, so the cheaper signed conversions give the same values.
    const int64_t whole = static_cast<int64_t>(pos);
    const uint64_t i0 = static_cast<uint64_t>(whole);
    const uint64_t i1 = std::min(i0 + 1, frames - 1);
    const float f = static_cast<float>(pos - static_cast<double>(whole));
    const float* s = audio.samples.data();
    left = s[2 * i0] * (1.0f - f) + s[2 * i1] * f;
    right = s[2 * i0 + 1] * (1.0f - f) + s[2 * i1 + 1] * f;
}

} // namespace ensemble
