// snipwright bpm SONG --start S --end E: the tempo the plug-in's "ESTIMAR BPM" would find.
#include "Arguments.hpp"
#include "Commands.hpp"
#include "Usage.hpp"

#include "audiofile/AudioFileReader.hpp"
#include "engine/BpmEstimator.hpp"
#include "engine/Parameters.hpp"
#include "engine/Selection.hpp"
#include "engine/StatusText.hpp"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

// Parses all arguments before opening the song, so bad usage costs no decoding; only the check
// against the song's length has to wait for the load.
int runBpmCommand(int argc, char** argv) {
    const char* songPath = nullptr;
    bool haveStart = false;
    bool haveEnd = false;
    ensemble::ParameterSnapshot params = ensemble::defaultParameterSnapshot();
    for (int i = 0; i < argc; ++i) {
        const bool isStart = std::strcmp(argv[i], "--start") == 0;
        const bool isEnd = std::strcmp(argv[i], "--end") == 0;
        if (isStart || isEnd) {
            if (i + 1 >= argc)
                return usageError(std::string(argv[i]) + " needs a value");
            const int index = isStart ? ensemble::kStart : ensemble::kEnd;
            // Writes straight into the snapshot that extractSelection reads later; a repeated
            // option replaces the earlier value.
            const std::string problem = readParameterValue(argv[i], argv[i + 1], index, params[index]);
            if (!problem.empty())
                return usageError(problem);
            // Skips the value, so the "-5" in "--start -5" is judged as a number and not as an
            // unknown option.
            ++i;
            (isStart ? haveStart : haveEnd) = true;
        } else if (argv[i][0] == '-') {
            return usageError(std::string("unknown option '") + argv[i] + "' for bpm");
        } else if (songPath) {
            return usageError(std::string("unexpected argument '") + argv[i] + "': bpm takes one song");
        } else {
            songPath = argv[i];
        }
    }
    if (!songPath)
        return usageError("bpm needs a song");
    // `params` starts with defaults, so only these flags tell a given value from an omitted one.
    if (!haveStart || !haveEnd)
        return usageError("bpm needs --start and --end");

    try {
        const ensemble::Audio song = ensemble::loadAudioFile(songPath);
        // Divides as double, then narrows to the options' own type: 441000 frames at 44100 Hz give
        // 10 s, so "--end 10" passes and "--end 10.5" is refused.
        const float songSeconds = static_cast<float>(static_cast<double>(song.frames()) / song.rate);
        for (const auto& [option, index] :
             {std::pair{"--start", ensemble::kStart}, std::pair{"--end", ensemble::kEnd}}) {
            const std::string problem = checkWithinSong(option, params[index], songSeconds);
            if (!problem.empty())
                return usageError(problem);
        }
        // estimateBpm requires a cancel flag; nothing sets this one, so the estimate is not
        // interrupted.
        const std::atomic<bool> neverCancelled{false};
        const float raw = ensemble::estimateBpm(ensemble::extractSelection(song, params), neverCancelled);
        const float stored = ensemble::storedSourceBpm(raw);
        // Printed last, so a failure in loading, selecting or estimating leaves stdout without
        // partial JSON.
        std::printf("{\"bpm\":%s,\"raw\":%s}\n", ensemble::formatFloat(stored).c_str(),
                    numberText(raw).c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
