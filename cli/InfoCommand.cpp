// snipwright info SONG: loads the song as the plug-in would and prints one line of JSON.
#include "Commands.hpp"

#include "audiofile/AudioFileReader.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iostream>
#include <sstream>
#include <system_error>
#include <thread>

namespace {

// A loaded song holds only finite values, and for those the bits without the sign order like the
// magnitudes; an integer maximum lets the compiler vectorise this pass over the whole song, which
// a float maximum (with its NaN rules) does not.
uint32_t magnitudeBits(const float* samples, size_t count) {
    uint32_t largest = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &samples[i], sizeof bits);
        largest = std::max(largest, bits & 0x7FFFFFFFu);
    }
    return largest;
}

// The pass only reads memory, as fast as one core can: a long song is read as two halves at once.
uint32_t largestMagnitudeBits(const float* samples, size_t count) {
    constexpr size_t kSplitSamples = size_t(4) << 20;
    if (count < kSplitSamples)
        return magnitudeBits(samples, count);
    const size_t half = count / 2;
    uint32_t secondHalf = 0;
    std::thread second;
    try {
        second = std::thread([&] { secondHalf = magnitudeBits(samples + half, count - half); });
    } catch (const std::system_error&) {
        return magnitudeBits(samples, count);
    }
    const uint32_t firstHalf = magnitudeBits(samples, half);
    second.join();
    return std::max(firstHalf, secondHalf);
}

} // namespace

int runInfoCommand(int argc, char** argv) {
    if (argc != 1 || argv[0][0] == '-')
        return usageError();
    ensemble::Audio song;
    try {
        song = ensemble::loadAudioFile(argv[0]);
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    const uint32_t peakBits = largestMagnitudeBits(song.samples.data(), song.samples.size());
    float peak;
    std::memcpy(&peak, &peakBits, sizeof peak);
    std::ostringstream line;
    line << "{\"rate\":" << song.rate << ",\"frames\":" << song.frames()
         << ",\"seconds\":" << static_cast<double>(song.frames()) / song.rate << ",\"peak\":" << peak
         << "}\n";
    std::cout << line.str();
    return 0;
}
