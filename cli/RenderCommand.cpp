// snipwright render SONG --out DIR [options]: what "CREAR 3 PROPUESTAS" builds, written as WAV
// files into a new folder.
#include "Arguments.hpp"
#include "Commands.hpp"

#include "audiofile/AudioFileReader.hpp"
#include "audiofile/WavFolder.hpp"
#include "engine/BpmEstimator.hpp"
#include "engine/FolderExport.hpp"
#include "engine/Messages.hpp"
#include "engine/Parameters.hpp"
#include "engine/ProposalGenerator.hpp"
#include "engine/Selection.hpp"
#include "engine/SourceTempo.hpp"
#include "engine/StatusText.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

/** The parameters a render takes, by their symbols. */
constexpr int kRenderParameters[] = {
    ensemble::kStart,   ensemble::kEnd,  ensemble::kSourceBpm, ensemble::kTempo, ensemble::kPitch,
    ensemble::kSlices,  ensemble::kMode, ensemble::kSeed,      ensemble::kFade,  ensemble::kLength,
    ensemble::kReverse, ensemble::kTone, ensemble::kOutput,
};

// Turns "--" plus a parameter symbol into that parameter's index in ensemble::kParameters. Only
// the indices listed in kRenderParameters are tried, so a symbol outside that list gives -1, as
// does a word without the dashes; parseRequest then decides whether the word is a song path or bad
// usage.
int renderParameterIndex(const char* option) {
    if (std::strncmp(option, "--", 2) != 0)
        return -1;
    for (int index : kRenderParameters)
        if (std::strcmp(option + 2, ensemble::kParameters[index].symbol) == 0)
            return index;
    return -1;
}

struct RenderRequest {
    const char* songPath = nullptr;
    std::string outDir;
    // Records whether a source tempo was given, because params holds a default in that slot either
    // way.
    bool haveSourceBpm = false;
    ensemble::ParameterSnapshot params = ensemble::defaultParameterSnapshot();
};

/** False on bad usage. */
bool parseRequest(int argc, char** argv, RenderRequest& request) {
    // The arguments start after the command name, so index 0 is already an option or the song. A
    // repeated option overwrites the earlier value.
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return false;
            // Stepping i over the value keeps the next round from reading the folder name as the
            // song path.
            request.outDir = argv[++i];
            continue;
        }
        const int index = renderParameterIndex(argv[i]);
        if (index >= 0) {
            float value = 0.0f;
            // The value is consumed here, before the leading dash test below can see it, so a
            // negative number such as -3 is accepted.
            if (i + 1 >= argc || !parseNumber(argv[++i], value))
                return false;
            // The same clamping and rounding as a host's parameter write.
            request.params[index] = ensemble::normaliseParameterValue(index, value);
            // Stays true once set, whatever options follow.
            request.haveSourceBpm = request.haveSourceBpm || index == ensemble::kSourceBpm;
        } else if (argv[i][0] == '-' || request.songPath) {
            // Reached by an unknown option, or by a second plain word once the song path is set.
            return false;
        } else {
            request.songPath = argv[i];
        }
    }
    return request.songPath && !request.outDir.empty();
}

// Redraws the bar in place, the carriage return going back to the start of the line. At 50
// percent, 15 of the 30 cells are '#'. percent must stay within 0..100, since both the filled and
// the empty cells are used as string lengths.
void drawProgress(float percent) {
    const int width = 30;
    const int filled = static_cast<int>(percent / 100.0f * width);
    std::string bar(filled, '#');
    bar.append(width - filled, '.');
    std::fprintf(stderr, "\r[%s] %3d%%", bar.c_str(), static_cast<int>(percent));
    std::fflush(stderr);
}

/** Runs the generation; on a terminal a progress bar follows it on stderr. */
ensemble::GenerationResult generateWithProgress(const ensemble::Audio& song,
                                                const ensemble::ParameterSnapshot& params) {
    const std::atomic<bool> neverCancelled{false};
    std::atomic<float> progress{0.0f};
    // With stderr redirected there is no bar to draw, so the generation runs on this thread and
    // its exceptions reach the caller directly.
    if (!isatty(STDERR_FILENO))
        return ensemble::generateProposals(song, params, neverCancelled, &progress);

    // The worker writes result and failure, and this thread reads them only after join, so they
    // need no lock.
    ensemble::GenerationResult result;
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    std::thread worker;
    // Exceptions of the generation are caught inside the lambda, so the outer catch sees only a
    // failure to start the thread.
    try {
        worker = std::thread([&] {
            try {
                result = ensemble::generateProposals(song, params, neverCancelled, &progress);
            } catch (...) {
                failure = std::current_exception();
            }
            // Set after a failure as well, otherwise the drawing loop would never end.
            done.store(true);
        });
    } catch (const std::system_error&) {
        // No thread to spare: the bar is only a courtesy, so render without it.
        return ensemble::generateProposals(song, params, neverCancelled, &progress);
    }
    while (!done.load()) {
        drawProgress(progress.load());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A std::thread destroyed while still joinable terminates the program, so the join comes
    // before the rethrow and the return.
    worker.join();
    // The loop may have slept through the last change, so the bar is drawn once more with the
    // final value.
    drawProgress(progress.load());
    std::fputc('\n', stderr);
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

/** The adapted fragment, the three proposals and the slices, under the names they get on disk. */
std::vector<ensemble::WavFolderFile> renderFiles(const ensemble::GenerationResult& result) {
    // The entries for the fragment and the proposals point into result, which must outlive the
    // returned list.
    std::vector<ensemble::WavFolderFile> files = {{"Adaptado.wav", &result.results[0]}};
    for (int p = 1; p <= 3; ++p)
        files.push_back({"Propuesta-" + std::to_string(p) + ".wav", &result.results[p]});
    for (ensemble::WavFolderFile& slice : ensemble::sliceFiles(result.slices))
        files.push_back(std::move(slice));
    return files;
}

// Prints one JSON line on stdout; the bar and the errors go to stderr. Two slices of 100 and 120
// frames appear as "slices":[100,120].
void printSummary(const ensemble::ParameterSnapshot& params, const ensemble::GenerationResult& result) {
    std::string slices;
    for (const ensemble::Audio& slice : result.slices)
        slices += (slices.empty() ? "" : ",") + std::to_string(slice.frames());
    std::printf("{\"source_bpm\":%s,\"tempo\":%s,\"rate\":%u,\"frames\":%llu,\"slices\":[%s]}\n",
                ensemble::formatFloat(params[ensemble::kSourceBpm]).c_str(),
                ensemble::formatFloat(params[ensemble::kTempo]).c_str(), result.results[0].rate,
                static_cast<unsigned long long>(result.results[0].frames()), slices.c_str());
}

} // namespace

int runRenderCommand(int argc, char** argv) {
    RenderRequest request;
    if (!parseRequest(argc, argv, request))
        return usageError();

    try {
        // Reserved before the slow part, so a folder that cannot be made fails at once.
        ensemble::NewWavFolder folder(request.outDir, 0755);
        const ensemble::Audio song = ensemble::loadAudioFile(request.songPath);
        // A reference, so an estimated tempo reaches the generation, the published folder and the
        // summary alike.
        ensemble::ParameterSnapshot& params = request.params;
        // The estimate needs the loaded song and the parsed parameters, and has to be stored
        // before the generation reads them.
        if (!request.haveSourceBpm) {
            const std::atomic<bool> neverCancelled{false};
            params[ensemble::kSourceBpm] = ensemble::estimateSourceBpm(song, params, neverCancelled);
        }
        const ensemble::GenerationResult result = generateWithProgress(song, params);
        ensemble::fillAndPublish(folder, renderFiles(result), params);
        // Printed only once publishing has returned without throwing, so a failed render leaves no
        // summary.
        printSummary(params, result);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
