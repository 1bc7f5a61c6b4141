#include "Jobs.hpp"

#include "Outcomes.hpp"
#include "StatusText.hpp"
#include "audiofile/AudioFileReader.hpp"

namespace ensemble {

void runLoadJob(EngineState& state, const Job& job) {
    auto song = std::make_shared<const Audio>(loadAudioFile(job.songPath));
    std::string wave = buildWaveText(*song);
    if (!publishSong(state, job, std::move(song), std::move(wave)))
        return;
    // The cached stretch belongs to the old song. Only the worker touches it, so its buffers are
    // freed here, outside the lock the editor and host wait on.
    state.stretchCache.clear();
}

} // namespace ensemble
