/*
 * Builds stereo songs in memory and writes them as WAV files. beatSong and steadyLevel only fill
 * an Audio; writeSong encodes one and returns its path, and writeTestSong chains the two steps.
 */
#include "TestSongs.hpp"

#include "TestFiles.hpp"

#include <cmath>
#include <cstdint>

namespace testsupport {

std::string writeSong(const std::string& path, const ensemble::Audio& audio) {
    // Only the rate is set: the defaults of two channels and 16 bits already match pcm16 of
    // interleaved stereo samples.
    WavFormat format;
    format.rate = audio.rate;
    writeFile(path, wavFile(format, pcm16(audio.samples)));
    return path;
}

ensemble::Audio beatSong(double seconds, unsigned rate, double beatSeconds) {
    const uint32_t frames = static_cast<uint32_t>(seconds * rate);
    const uint32_t beatFrames = beatSeconds > 0 ? static_cast<uint32_t>(beatSeconds * rate) : 0;
    ensemble::Audio audio;
    audio.rate = rate;
    audio.samples.resize(2 * uint64_t(frames));
    for (uint32_t i = 0; i < frames; ++i) {
        double value;
        if (beatFrames > 0) {
            const uint32_t sinceBeat = i % beatFrames;
            // At 44100 a click lasts 441 frames and decays by a factor of e every 110.25, so it is
            // down to about 2% when it is cut to silence.
            value = sinceBeat < rate / 100 ? 0.8 * std::exp(-double(sinceBeat) / (rate / 400.0)) *
                                                 std::sin(2 * M_PI * 1000.0 * sinceBeat / rate)
                                           : 0.0;
        } else {
            value = 0.25 * std::sin(2 * M_PI * 220.0 * i / rate);
        }
        audio.samples[2 * i] = audio.samples[2 * i + 1] = static_cast<float>(value);
    }
    return audio;
}

std::string writeTestSong(const std::string& path, double seconds, unsigned rate, double beatSeconds) {
    return writeSong(path, beatSong(seconds, rate, beatSeconds));
}

ensemble::Audio steadyLevel(float value, size_t frames) {
    ensemble::Audio audio;
    audio.rate = 44100;
    audio.samples.assign(2 * frames, value);
    return audio;
}

} // namespace testsupport
