// snipwright info SONG: loads the song as the plug-in would and prints one line of JSON.
#include "Commands.hpp"

#include "audiofile/AudioFileReader.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iostream>
#include <sstream>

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
    // A loaded song holds only finite values, and for those the bits without the sign order
    // like the magnitudes; an integer maximum lets the compiler vectorise this pass over the
    // whole song, which a float maximum (with its NaN rules) does not.
    uint32_t peakBits = 0;
    for (float x : song.samples) {
        uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        peakBits = std::max(peakBits, bits & 0x7FFFFFFFu);
    }
    float peak;
    std::memcpy(&peak, &peakBits, sizeof peak);
    std::ostringstream line;
    line << "{\"rate\":" << song.rate << ",\"frames\":" << song.frames()
         << ",\"seconds\":" << static_cast<double>(song.frames()) / song.rate << ",\"peak\":" << peak
         << "}\n";
    std::cout << line.str();
    return 0;
}
