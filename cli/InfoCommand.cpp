// snipwright info SONG: loads the song as the plug-in would and prints one line of JSON.
#include "Commands.hpp"
#include "Usage.hpp"

#include "audiofile/AudioFileReader.hpp"
#include "audiofile/SampleScan.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

namespace {

// The pass only reads memory, as fast as one core can: a long song is read as two halves at once.
uint32_t songPeakBits(const float* samples, size_t count) {
    constexpr size_t kSplitSamples = size_t(4) << 20;
    if (count < kSplitSamples)
        return ensemble::largestMagnitudeBits(samples, count);
    const size_t half = count / 2;
    uint32_t secondHalf = 0;
    std::thread second;
    try {
        second =
            std::thread([&] { secondHalf = ensemble::largestMagnitudeBits(samples + half, count - half); });
    } catch (const std::system_error&) {
        return ensemble::largestMagnitudeBits(samples, count);
    }
    const uint32_t firstHalf = ensemble::largestMagnitudeBits(samples, half);
    second.join();
    return std::max(firstHalf, secondHalf);
}

} // namespace

int runInfoCommand(int argc, char** argv) {
    if (argc == 0)
        return usageError("info needs a song");
    if (argv[0][0] == '-')
        return usageError(std::string("unknown option '") + argv[0] + "' for info");
    if (argc > 1)
        return usageError(std::string("unexpected argument '") + argv[1] + "': info takes one song");
    ensemble::Audio song;
    try {
        song = ensemble::loadAudioFile(argv[0]);
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    const float peak = ensemble::magnitudeOfBits(songPeakBits(song.samples.data(), song.samples.size()));
    std::ostringstream line;
    line << "{\"rate\":" << song.rate << ",\"frames\":" << song.frames()
         << ",\"seconds\":" << static_cast<double>(song.frames()) / song.rate << ",\"peak\":" << peak
         << "}\n";
    std::cout << line.str();
    return 0;
}
