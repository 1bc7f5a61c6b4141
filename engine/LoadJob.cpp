#include "Jobs.hpp"

#include "Messages.hpp"
#include "ResultsHandOver.hpp"
#include "StatusText.hpp"
#include "audiofile/AudioFileReader.hpp"

#include <algorithm>

namespace ensemble {

namespace {

/** Limits parameter `index` to [0, limit]; marks it for the host when the stored value changed. */
void limitToDuration(EngineState& state, int index, float limit) {
    const float value = state.param(index);
    const float limited = std::clamp(value, 0.0f, limit);
    if (limited != value) {
        state.paramValues[index].store(limited);
        state.hostNotifyMask.fetch_or(notifyBit(index));
    }
}

/** Publishes a decoded song under stateMutex: texts, duration, the corrected selection. */
void installSong(EngineState& state, std::shared_ptr<const Audio> song, std::string wave) {
    const float duration = static_cast<float>(static_cast<double>(song->frames()) / song->rate);
    state.sourceAudio = std::move(song);
    state.waveOverview = std::move(wave);
    state.paramValues[kDuration].store(duration);
    limitToDuration(state, kStart, duration);
    limitToDuration(state, kEnd, duration);
    if (!(state.param(kStart) < state.param(kEnd))) {
        if (state.paramValues[kStart].exchange(0.0f) != 0.0f)
            state.hostNotifyMask.fetch_or(notifyBit(kStart));
        const float end = std::min(duration, kDefaultFragmentEnd);
        if (state.paramValues[kEnd].exchange(end) != end)
            state.hostNotifyMask.fetch_or(notifyBit(kEnd));
    }
    state.dirtyFlag.store(true);
    handOverResults(state, nullptr);
    // A command posted while the song loaded (a new song or "cancel" would have dropped this
    // load) is waiting: it runs on this song next and its busy status and message stay.
    if (state.pendingJob != JobKind::None)
        return;
    state.setStatus(StatusCode::Ready);
    state.statusMessage = kMsgAudioReady;
}

} // namespace

void runLoadJob(EngineState& state, const Job& job) {
    auto song = std::make_shared<const Audio>(loadAudioFile(job.songPath));
    std::string wave = buildWaveText(*song);

    {
        std::lock_guard<std::mutex> lock(state.stateMutex);
        if (!isCurrent(state, job))
            return;
        installSong(state, std::move(song), std::move(wave));
    }
    // The cached stretch belongs to the old song. Only the worker touches it, so its buffers are
    // freed here, outside the lock the editor and host wait on.
    state.stretchCache.clear();
}

} // namespace ensemble
