#include "Preview.hpp"

#include <algorithm>

namespace ensemble {

void resetVoices(Preview& preview) {
    for (PadVoice& voice : preview.voices)
        voice = PadVoice{};
}

void startVoice(Preview& preview, int32_t slice, float velocityGain) {
    PadVoice& voice = preview.voices[preview.nextVoice % kVoiceCount];
    ++preview.nextVoice;
    voice = PadVoice{slice, 0.0, velocityGain, 1.0f, false};
}

void readInterpolated(const Audio& audio, double pos, float& left, float& right) {
    const uint64_t frames = audio.frames();
    if (pos < 0.0 || frames == 0) {
        left = right = 0.0f;
        return;
    }
    const uint64_t i0 = static_cast<uint64_t>(pos);
    const uint64_t i1 = std::min(i0 + 1, frames - 1);
    const float f = static_cast<float>(pos - static_cast<double>(i0));
    const float* s = audio.samples.data();
    left = s[2 * i0] * (1.0f - f) + s[2 * i1] * f;
    right = s[2 * i0 + 1] * (1.0f - f) + s[2 * i1 + 1] * f;
}

} // namespace ensemble
