// snipwright bpm SONG --start S --end E: the tempo the plug-in's "ESTIMAR BPM" would find.
#include "Arguments.hpp"
#include "Commands.hpp"

#include "audiofile/AudioFileReader.hpp"
#include "engine/BpmEstimator.hpp"
#include "engine/Parameters.hpp"
#include "engine/Selection.hpp"
#include "engine/StatusText.hpp"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

/** The shortest text that reads back as exactly this float. */
std::string exactFloat(float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace

int runBpmCommand(int argc, char** argv) {
    const char* songPath = nullptr;
    bool haveStart = false;
    bool haveEnd = false;
    ensemble::ParameterSnapshot params = ensemble::defaultParameterSnapshot();
    for (int i = 0; i < argc; ++i) {
        const bool isStart = std::strcmp(argv[i], "--start") == 0;
        const bool isEnd = std::strcmp(argv[i], "--end") == 0;
        if (isStart || isEnd) {
            float seconds = 0.0f;
            if (i + 1 >= argc || !parseNumber(argv[++i], seconds))
                return usageError();
            const int index = isStart ? ensemble::kStart : ensemble::kEnd;
            params[index] = ensemble::normaliseParameterValue(index, seconds);
            (isStart ? haveStart : haveEnd) = true;
        } else if (argv[i][0] == '-' || songPath) {
            return usageError();
        } else {
            songPath = argv[i];
        }
    }
    if (!songPath || !haveStart || !haveEnd)
        return usageError();

    try {
        const ensemble::Audio song = ensemble::loadAudioFile(songPath);
        const std::atomic<bool> neverCancelled{false};
        const float raw = ensemble::estimateBpm(ensemble::extractSelection(song, params), neverCancelled);
        const float stored = ensemble::storedSourceBpm(raw);
        std::printf("{\"bpm\":%s,\"raw\":%s}\n", ensemble::formatFloat(stored).c_str(),
                    exactFloat(raw).c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
