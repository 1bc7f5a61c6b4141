// The "export" and "cuts" jobs: write the result being previewed, or every slice into a folder
// the job creates itself. Files are written without the lock; only the final status is published
// under it, and always, because once the file exists the user must hear about it.
#include "FolderExport.hpp"
#include "Jobs.hpp"
#include "Messages.hpp"
#include "MidiClip.hpp"
#include "Outcomes.hpp"

#include "audiofile/ExportPaths.hpp"
#include "audiofile/WavFolder.hpp"
#include "audiofile/WavWriter.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace ensemble {

namespace {

// Only this worker replaces or frees published records, and it is busy here, so the record
// stays valid for the whole job without the lock.
const GenerationResult& exportableResults(const EngineState& state, const Job& job) {
    const GenerationResult* results = state.currentResults.load();
    if (results == nullptr || state.dirtyFlag.load())
        throw std::runtime_error(kMsgStaleResults);
    // A hard link or another spelling of the song's path must not be overwritten either.
    if (isSameFile(job.songPath, job.exportTarget))
        throw std::runtime_error(kMsgKeepSong);
    return *results;
}

} // namespace

void runExportWavJob(EngineState& state, const Job& job) {
    const GenerationResult& results = exportableResults(state, job);
    // The parameter is clamped to 0..3 on every write; the clamp here only guards the index.
    const int variation =
        std::clamp(static_cast<int>(job.params[kVariation]), 0, static_cast<int>(results.results.size()) - 1);
    writeWavFile(job.exportTarget, results.results[variation], outputGain(job.params));
    publishExported(state, job, Outcome::ExportedWav, kMsgWavExported);
}

void runExportCutsJob(EngineState& state, const Job& job) {
    const GenerationResult& results = exportableResults(state, job);
    NewWavFolder folder(job.exportTarget);
    // The kit and its patterns stay together: the clips of the four results go in with the slices.
    std::vector<WavFolderFile> files = sliceFiles(results.slices);
    MidiClipFiles clips;
    makeMidiClipFiles(results, job.params, clips);
    files.insert(files.end(), clips.files.begin(), clips.files.end());
    fillAndPublish(folder, files, job.params);
    publishExported(state, job, Outcome::ExportedCuts, kMsgCutsExported);
}

} // namespace ensemble
