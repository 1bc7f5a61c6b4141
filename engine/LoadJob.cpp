#include "Jobs.hpp"

#include "Messages.hpp"
#include "Outcomes.hpp"
#include "StatusText.hpp"
#include "audiofile/AudioFileReader.hpp"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace ensemble {

namespace {

/** The song at `path`. A file that is not there is named in the message: a reopened project
    tries the path it saved, which the user may not remember. */
Audio loadSong(const std::string& path) {
    try {
        return loadAudioFile(path);
    } catch (const std::runtime_error&) {
        std::error_code error;
        if (!std::filesystem::exists(path, error) && !error)
            throw std::runtime_error(kMsgSongMissing + path);
        throw;
    }
}

} // namespace

void runLoadJob(EngineState& state, const Job& job) {
    auto song = std::make_shared<const Audio>(loadSong(job.songPath));
    std::string wave = buildWaveText(*song);
    if (!publishSong(state, job, std::move(song), std::move(wave)))
        return;
    // The cached stretch belongs to the old song. Only the worker touches it, so its buffers are
    // freed here, outside the lock the editor and host wait on.
    state.stretchCache.clear();
}

} // namespace ensemble
