// snipwright render SONG --out DIR [options]: what "CREAR 3 PROPUESTAS" builds, written as WAV
// files into a new folder.
#include "Arguments.hpp"
#include "Commands.hpp"
#include "Usage.hpp"

#include "audiofile/AudioFileReader.hpp"
#include "audiofile/WavFolder.hpp"
#include "engine/BpmEstimator.hpp"
#include "engine/FolderExport.hpp"
#include "engine/Messages.hpp"
#include "engine/MidiClip.hpp"
#include "engine/Parameters.hpp"
#include "engine/ProposalGenerator.hpp"
#include "engine/Selection.hpp"
#include "engine/SourceTempo.hpp"
#include "engine/StatusText.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

struct RenderRequest {
    std::optional<std::string> songPath;
    std::string outDir;
    bool given[ensemble::kParameterCount] = {};
    ensemble::ParameterSnapshot params = ensemble::defaultParameterSnapshot();
};

/** Empty when the arguments make a render, else the problem. */
std::string parseRequest(int argc, char** argv, RenderRequest& request) {
    CommandArguments arguments(argc, argv);
    while (arguments.next()) {
        const std::string& word = arguments.word();
        if (word == "--out") {
            const std::string problem = arguments.takeValue(request.outDir, "a folder");
            if (!problem.empty())
                return problem;
            if (request.outDir.empty())
                return "--out needs a folder";
            continue;
        }
        const int index = ensemble::renderOptionParameter(word);
        if (index >= 0) {
            std::string text;
            std::string problem = arguments.takeValue(text);
            if (problem.empty())
                problem = readParameterValue(word.c_str(), text.c_str(), index, request.params[index]);
            if (!problem.empty())
                return problem;
            request.given[index] = true;
        } else if (arguments.isOption()) {
            return "unknown option '" + word + "' for render";
        } else if (request.songPath) {
            return "unexpected argument '" + word + "': render takes one song";
        } else {
            request.songPath = word;
        }
    }
    if (!request.songPath)
        return "render needs a song";
    if (request.outDir.empty())
        return "render needs --out DIR, a new folder for the files";
    return {};
}

/** The bar with `percent` % done, on one line that the next draw overwrites. */
void drawProgress(int percent) {
    const int width = 30;
    const int filled = percent * width / 100;
    std::string bar(filled, '#');
    bar.append(width - filled, '.');
    std::fprintf(stderr, "\r[%s] %3d%%", bar.c_str(), percent);
    std::fflush(stderr);
}

/** Draws the bar when the whole percentage shown has changed since `shown`; -1: nothing yet. */
void updateProgress(float percent, int& shown) {
    const int figure = std::clamp(static_cast<int>(percent), 0, 100);
    if (figure == shown)
        return;
    shown = figure;
    drawProgress(figure);
}

/** Runs the generation; on a terminal a progress bar follows it on stderr. */
ensemble::GenerationResult generateWithProgress(const ensemble::Audio& song,
                                                const ensemble::ParameterSnapshot& params) {
    const std::atomic<bool> neverCancelled{false};
    std::atomic<float> progress{0.0f};
    if (!isatty(STDERR_FILENO))
        return ensemble::generateProposals(song, params, neverCancelled, &progress);

    ensemble::GenerationResult result;
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                result = ensemble::generateProposals(song, params, neverCancelled, &progress);
            } catch (...) {
                failure = std::current_exception();
            }
            done.store(true);
        });
    } catch (const std::system_error&) {
        // No thread to spare: the bar is only a courtesy, so render without it.
        return ensemble::generateProposals(song, params, neverCancelled, &progress);
    }
    int shown = -1;
    while (!done.load()) {
        updateProgress(progress.load(), shown);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    worker.join();
    updateProgress(progress.load(), shown);
    std::fputc('\n', stderr);
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

/** The adapted fragment, the three proposals and the slices, under the names they get on disk,
    then the MIDI clips of the four results (in `clips`). */
std::vector<ensemble::WavFolderFile> renderFiles(const ensemble::GenerationResult& result,
                                                 const ensemble::ParameterSnapshot& params,
                                                 ensemble::MidiClipFiles& clips) {
    std::vector<ensemble::WavFolderFile> files = {{"Adaptado.wav", &result.results[0]}};
    for (int p = 1; p <= 3; ++p)
        files.push_back({"Propuesta-" + std::to_string(p) + ".wav", &result.results[p]});
    for (ensemble::WavFolderFile& slice : ensemble::sliceFiles(result.slices))
        files.push_back(std::move(slice));
    ensemble::makeMidiClipFiles(result, params, clips);
    files.insert(files.end(), clips.files.begin(), clips.files.end());
    return files;
}

/** `end` is the fragment's end as used: the song's end when the song is shorter. */
void printSummary(const ensemble::ParameterSnapshot& params, float end,
                  const ensemble::GenerationResult& result) {
    std::string slices;
    for (const ensemble::Audio& slice : result.slices)
        slices += (slices.empty() ? "" : ",") + std::to_string(slice.frames());
    std::printf("{\"start\":%s,\"end\":%s,\"source_bpm\":%s,\"tempo\":%s,\"rate\":%u,\"frames\":%llu,"
                "\"slices\":[%s]}\n",
                ensemble::formatFloat(params[ensemble::kStart]).c_str(), ensemble::formatFloat(end).c_str(),
                ensemble::formatFloat(params[ensemble::kSourceBpm]).c_str(),
                ensemble::formatFloat(params[ensemble::kTempo]).c_str(), result.results[0].rate,
                static_cast<unsigned long long>(result.results[0].frames()), slices.c_str());
}

} // namespace

int runRenderCommand(int argc, char** argv) {
    RenderRequest request;
    const std::string problem = parseRequest(argc, argv, request);
    if (!problem.empty())
        return usageError(problem);

    try {
        // Reserved before the slow part, so a folder that cannot be made fails at once.
        ensemble::NewWavFolder folder(request.outDir);
        const ensemble::Audio song = ensemble::loadAudioFile(*request.songPath);
        ensemble::ParameterSnapshot& params = request.params;
        // A fragment the user placed past the song's end is refused; the default end (the first
        // 8 seconds) is cut to a shorter song, as in the plug-in.
        const float songSeconds = static_cast<float>(static_cast<double>(song.frames()) / song.rate);
        for (const auto& [option, index] :
             {std::pair{"--start", ensemble::kStart}, std::pair{"--end", ensemble::kEnd}}) {
            const std::string pastTheEnd =
                request.given[index] ? checkWithinSong(option, params[index], songSeconds) : std::string();
            if (!pastTheEnd.empty())
                return usageError(pastTheEnd); // the reserved folder is removed on the way out
        }
        if (!request.given[ensemble::kSourceBpm]) {
            const std::atomic<bool> neverCancelled{false};
            params[ensemble::kSourceBpm] = ensemble::estimateSourceBpm(song, params, neverCancelled);
        }
        const ensemble::GenerationResult result = generateWithProgress(song, params);
        ensemble::MidiClipFiles clips;
        ensemble::fillAndPublish(folder, renderFiles(result, params, clips), params);
        printSummary(params, std::min(params[ensemble::kEnd], songSeconds), result);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
