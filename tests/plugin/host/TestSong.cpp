/*
 * Builds test songs in memory and writes them to disk as WAV files. writeTestSong() lays down a
 * 44-byte header through the little-endian helpers, then synthesises the frames one by one and
 * writes the whole buffer in one go. scratchDir() supplies an emptied folder to put them in.
 */
#include "TestSong.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace testhost {

std::string scratchDir(const std::string& name) {
    // ctest runs each test in its own process, two at a time: the process id keeps
    // tests of one fixture from clearing each other's folder.
    const std::filesystem::path dir =
        std::filesystem::path(SNIPWRIGHT_TEST_TMP) / "plugin" / (name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

namespace {

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(v & 0xFF);
    out.push_back(v >> 8);
}
// Low half first, and put16() puts the low byte first: 44100 (0xAC44) becomes 44 AC 00 00.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

} // namespace

std::string writeTestSong(const std::string& path, double seconds, unsigned rate, double beatSeconds) {
    const uint32_t frames = static_cast<uint32_t>(seconds * rate);
    std::vector<uint8_t> bytes;
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for the
    // data header make 36, plus 4 bytes for each stereo frame. One second at 44100 gives 176436.
    put32(bytes, 36 + frames * 4);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(bytes, 16);
    put16(bytes, 1);
    put16(bytes, 2);
    put32(bytes, rate);
    put32(bytes, rate * 4);
    put16(bytes, 4);
    put16(bytes, 16);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put32(bytes, frames * 4);
    // A positive beat shorter than one frame also truncates to 0 and so selects the tone.
    const uint32_t beatFrames = beatSeconds > 0 ? static_cast<uint32_t>(beatSeconds * rate) : 0;
    for (uint32_t i = 0; i < frames; ++i) {
        double value;
        if (beatFrames > 0) {
            const uint32_t sinceBeat = i % beatFrames;
            // The click lasts a hundredth of a second and fades as it goes: at 44100 that is 441
            // frames with a decay constant of 110.25, so it ends near 0.8 * e^-4, about 0.015. The
            // first one starts at frame 0.
            value = sinceBeat < rate / 100 ? 0.8 * std::exp(-double(sinceBeat) / (rate / 400.0)) *
                                                 std::sin(2 * M_PI * 1000.0 * sinceBeat / rate)
                                           : 0.0;
        } else {
            value = 0.25 * std::sin(2 * M_PI * 220.0 * i / rate);
        }
        // Neither signal exceeds 0.8 in size, so the product stays within about 26214 and needs no
        // clamping.
        const int16_t sample = static_cast<int16_t>(std::lround(value * 32767.0));
        put16(bytes, static_cast<uint16_t>(sample));
        put16(bytes, static_cast<uint16_t>(sample));
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        throw std::runtime_error("cannot write " + path);
    std::fclose(file);
    return path;
}

} // namespace testhost
