// The preview's audio-thread state: the transport that plays one result and the 16 pad voices
// that play slices. Touched only by the audio thread; no locks, no allocation.
#pragma once

#include "engine/Audio.hpp"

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
constexpr int kFirstPadNote = 36;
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

/** Linear interpolation of `audio` at fractional frame `pos` (0 <= pos < frames) into left/right. */
void readInterpolated(const Audio& audio, double pos, float& left, float& right);

} // namespace ensemble
