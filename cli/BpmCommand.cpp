// snipwright bpm SONG --start S --end E: the tempo the plug-in's "ESTIMAR BPM" would find.
#include "Arguments.hpp"
#include "Commands.hpp"
#include "Usage.hpp"

#include "audiofile/AudioFileReader.hpp"
#include "dsp/BpmEstimator.hpp"
#include "engine/DspWording.hpp"
#include "engine/Parameters.hpp"
#include "engine/Selection.hpp"
#include "engine/StatusText.hpp"

#include <atomic>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <utility>

// Reads the whole command line first, then loads the song, checks the fragment against its length
// and estimates the tempo. Bad usage returns 2, including a fragment past the song's end, which
// can only be found after loading. An exception from loading or estimating returns 1 with its
// message on stderr.
int runBpmCommand(int argc, char** argv) {
    std::optional<std::string> songPath;
    bool haveStart = false;
    bool haveEnd = false;
    // The defaults already fill the start and end, so haveStart and haveEnd are what tell whether
    // the user gave them.
    ensemble::ParameterSnapshot params = ensemble::defaultParameterSnapshot();
    CommandArguments arguments(argc, argv);
    while (arguments.next()) {
        // A reference to the current name. takeValue() moves the index but leaves the name alone,
        // so `word` still names the option in the messages below.
        const std::string& word = arguments.word();
        const bool isStart = word == "--start";
        const bool isEnd = word == "--end";
        if (isStart || isEnd) {
            const int index = isStart ? ensemble::kStart : ensemble::kEnd;
            std::string text;
            std::string problem = arguments.takeValue(text);
            if (problem.empty())
                problem = readParameterValue(word.c_str(), text.c_str(), index, params[index]);
            if (!problem.empty())
                return usageError(problem);
            (isStart ? haveStart : haveEnd) = true;
        } else if (arguments.isOption()) {
            // Tested before the song, so a song name starting with '-' is taken for an unknown
            // option.
            return usageError("unknown option '" + word + "' for bpm");
        } else if (songPath) {
            return usageError("unexpected argument '" + word + "': bpm takes one song");
        } else {
            songPath = word;
        }
    }
    if (!songPath)
        return usageError("bpm needs a song");
    if (!haveStart || !haveEnd)
        return usageError("bpm needs --start and --end");

    try {
        const ensemble::Audio song = ensemble::loadAudioFile(*songPath);
        const float songSeconds = static_cast<float>(static_cast<double>(song.frames()) / song.rate);
        // --start comes first, so when both lie past the end the message names --start.
        for (const auto& [option, index] :
             {std::pair{"--start", ensemble::kStart}, std::pair{"--end", ensemble::kEnd}}) {
            const std::string problem = checkWithinSong(option, params[index], songSeconds);
            if (!problem.empty())
                return usageError(problem);
        }
        // Nothing sets this flag, so the estimate is not cancelled from here.
        const std::atomic<bool> neverCancelled{false};
        const float raw = ensemble::withWordedFailures(
            [&] { return ensemble::estimateBpm(ensemble::extractSelection(song, params), neverCancelled); });
        const float stored = ensemble::storedSourceBpm(raw);
        // `raw` is printed with the shortest text that reads back as the same float, beside the
        // figure storedSourceBpm() makes of it.
        std::printf("{\"bpm\":%s,\"raw\":%s}\n", ensemble::formatFloat(stored).c_str(),
                    numberText(raw).c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
