// Audio made in memory for the tests and the benchmarks: silence, constant levels, tones, click
// tracks and a small drum kit. Deterministic, so a benchmark measures the same signal on every
// machine and a test sees the same samples everywhere. Header only: the benchmarks use it
// without any test code.
#pragma once

#include "audiofile/Audio.hpp"

#include <cmath>
#include <cstdint>
#include <functional>

namespace synth {

inline constexpr double kPi = 3.14159265358979323846;

inline uint64_t framesFor(uint32_t rate, double seconds) {
    return static_cast<uint64_t>(seconds * rate);
}

/** Digital silence, stereo. */
inline ensemble::Audio silence(uint32_t rate, double seconds) {
    ensemble::Audio audio;
    audio.rate = rate;
    audio.samples.assign(2 * framesFor(rate, seconds), 0.0f);
    return audio;
}

/** A stereo buffer whose sample at (frame, channel 0 or 1) is `sample(frame, channel)`. */
inline ensemble::Audio makeAudio(uint32_t rate, uint64_t frames,
                                 const std::function<float(uint64_t, int)>& sample) {
    ensemble::Audio audio;
    audio.rate = rate;
    audio.samples.resize(frames * 2);
    for (uint64_t i = 0; i < frames; ++i) {
        audio.samples[2 * i] = sample(i, 0);
        audio.samples[2 * i + 1] = sample(i, 1);
    }
    return audio;
}

/** A constant level on each channel. */
inline ensemble::Audio constantAudio(uint32_t rate, uint64_t frames, float left, float right) {
    return makeAudio(rate, frames, [=](uint64_t, int channel) { return channel == 0 ? left : right; });
}

/** Adds `value` to both channels of `frame` when it lies inside the buffer. */
inline void mix(ensemble::Audio& audio, uint64_t frame, double value) {
    if (frame >= audio.frames())
        return;
    audio.samples[2 * frame] += static_cast<float>(value);
    audio.samples[2 * frame + 1] += static_cast<float>(value);
}

/** A steady sine tone on both channels. */
inline ensemble::Audio sine(uint32_t rate, double seconds, double frequency, double gain = 0.5) {
    ensemble::Audio audio = silence(rate, seconds);
    for (uint64_t i = 0; i < audio.frames(); ++i)
        mix(audio, i, gain * std::sin(2.0 * kPi * frequency * static_cast<double>(i) / rate));
    return audio;
}

/** A steady click every beat from frame 0: 5 ms of a 2 kHz tone with a fast decay. */
inline ensemble::Audio clickTrack(uint32_t rate, double seconds, double bpm, double gain = 0.8) {
    ensemble::Audio audio = silence(rate, seconds);
    const double beatFrames = 60.0 * rate / bpm;
    const uint64_t clickFrames = framesFor(rate, 0.005);
    for (double onset = 0.0; onset < audio.frames(); onset += beatFrames) {
        const uint64_t first = static_cast<uint64_t>(onset);
        for (uint64_t i = 0; i < clickFrames; ++i) {
            const double t = static_cast<double>(i) / rate;
            mix(audio, first + i, gain * std::exp(-t / 0.001) * std::sin(2.0 * kPi * 2000.0 * t));
        }
    }
    return audio;
}

/** Deterministic white noise in [-1, 1) (xorshift), so test audio is the same everywhere. */
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed ? seed : 1u) {}
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

private:
    uint32_t state_;
};

enum class Drum { Kick, Snare, Hat };

/** One drum hit mixed in at `first`: a kick is a falling 110->50 Hz sine, a snare a 190 Hz tone
    with a noise burst, a hat short differentiated (bright) noise. */
inline void addHit(ensemble::Audio& audio, Drum drum, uint64_t first, Noise& noise) {
    const uint32_t rate = audio.rate;
    const double length = drum == Drum::Kick ? 0.30 : drum == Drum::Snare ? 0.20 : 0.05;
    const uint64_t count = framesFor(rate, length);
    double phase = 0.0;
    double previousNoise = 0.0;
    for (uint64_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        double value = 0.0;
        if (drum == Drum::Kick) {
            phase += 2.0 * kPi * (50.0 + 60.0 * std::exp(-t / 0.03)) / rate;
            value = 0.9 * std::exp(-t / 0.08) * std::sin(phase);
        } else if (drum == Drum::Snare) {
            const double n = noise.next();
            value = std::exp(-t / 0.05) * (0.3 * std::sin(2.0 * kPi * 190.0 * t) + 0.4 * n);
        } else {
            const double n = noise.next();
            value = 0.25 * std::exp(-t / 0.012) * (n - previousNoise);
            previousNoise = n;
        }
        mix(audio, first + i, value);
    }
}

/** A palm-muted, guitar-like stroke mixed in at `first`: a buzzy 110 Hz tone (eight harmonics)
    with a noisy attack, 90 ms. Played on every eighth or sixteenth it is a tremolo figure. */
inline void addStroke(ensemble::Audio& audio, uint64_t first, Noise& noise) {
    const uint32_t rate = audio.rate;
    const uint64_t count = framesFor(rate, 0.09);
    double previousNoise = 0.0;
    for (uint64_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        double buzz = 0.0;
        for (int k = 1; k <= 8; ++k)
            buzz += std::sin(2.0 * kPi * 110.0 * k * t) / k;
        const double n = noise.next();
        mix(audio, first + i, 0.2 * std::exp(-t / 0.03) * (buzz + 0.8 * (n - previousNoise)));
        previousNoise = n;
    }
}

/** A rock pattern in 4/4 on a 16th-note grid: kick on beats 1 and 3 and the "and" of 3, snare
    on 2 and 4, closed hats on every 8th. Starts with a kick at frame 0. */
inline ensemble::Audio drumLoop(uint32_t rate, double seconds, double bpm, uint32_t seed = 7) {
    ensemble::Audio audio = silence(rate, seconds);
    Noise noise(seed);
    const double sixteenth = 15.0 * rate / bpm;
    for (int step = 0;; ++step) {
        const uint64_t frame = static_cast<uint64_t>(step * sixteenth);
        if (frame >= audio.frames())
            break;
        const int inBar = step % 16;
        if (inBar == 0 || inBar == 8 || inBar == 10)
            addHit(audio, Drum::Kick, frame, noise);
        if (inBar == 4 || inBar == 12)
            addHit(audio, Drum::Snare, frame, noise);
        if (inBar % 2 == 0)
            addHit(audio, Drum::Hat, frame, noise);
    }
    return audio;
}

} // namespace synth
