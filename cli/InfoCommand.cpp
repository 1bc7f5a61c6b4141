// snipwright info SONG: loads the song as the plug-in would and prints one line of JSON.
#include "Commands.hpp"

#include "audiofile/AudioFileReader.hpp"

#include <algorithm>
#include <cmath>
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
    float peak = 0.0f;
    for (float x : song.samples)
        peak = std::max(peak, std::fabs(x));
    std::ostringstream line;
    line << "{\"rate\":" << song.rate << ",\"frames\":" << song.frames()
         << ",\"seconds\":" << static_cast<double>(song.frames()) / song.rate << ",\"peak\":" << peak
         << "}\n";
    std::cout << line.str();
    return 0;
}
