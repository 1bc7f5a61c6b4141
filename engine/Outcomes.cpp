#include "Outcomes.hpp"

#include "Messages.hpp"
#include "ProposalGenerator.hpp"
#include "ResultsHandOver.hpp"

#include <algorithm>
#include <cmath>

namespace ensemble {

namespace {

/** Stores a value the engine chose itself; marks it for the host when the stored value changed. */
void storeOwnValue(EngineState& state, int index, float value) {
    if (state.paramValues[index].exchange(value) != value)
        state.hostNotifyMask.fetch_or(notifyBit(index));
}

/** Limits parameter `index` to [0, limit]; marks it for the host when the stored value changed. */
void limitToDuration(EngineState& state, int index, float limit) {
    const float value = state.param(index);
    const float limited = std::clamp(value, 0.0f, limit);
    if (limited != value) {
        state.paramValues[index].store(limited);
        state.hostNotifyMask.fetch_or(notifyBit(index));
    }
}

/** The status, message and outcome kind that answer `job`. */
void answer(EngineState& state, const Job& job, StatusCode status, Outcome outcome, std::string message)
    REQUIRES(state.stateMutex) {
    state.setStatus(status);
    state.statusMessage = std::move(message);
    state.requestSerial = job.requestSerial;
    state.outcome = outcome;
}

/** Whether a song of `duration` seconds can be the one the restored project was saved with: of
    its length as the saved info text gives it (six significant digits), when the host saved it. */
bool isRestoredSongLength(const EngineState& state, float duration) REQUIRES(state.stateMutex) {
    const float saved = state.restoredSongLength;
    return !(saved > 0.0f) || std::fabs(duration - saved) <= 1e-5f * saved;
}

/** Publishes a decoded song under stateMutex: texts, duration, the corrected selection. */
void installSong(EngineState& state, const Job& job, std::shared_ptr<const Audio> song, std::string wave)
    REQUIRES(state.stateMutex) {
    const float duration = static_cast<float>(static_cast<double>(song->frames()) / song->rate);
    state.sourceAudio = std::move(song);
    state.loadedSongPath = job.songPath;
    // A reopened project does not start playing by itself.
    if (state.restoringProject)
        stopPreview(state);
    state.waveOverview = std::move(wave);
    state.paramValues[kDuration].store(duration);
    // The fragment changes only now that the new song is in: a load that fails keeps the song,
    // its fragment and its results. A reopened project keeps the fragment it saved, and so does
    // the song the user finds in place of a reopened project's missing one, whose results are
    // then made again; any other new song starts with its first seconds marked.
    const bool relocated = state.restoredSongMissing && !state.restoringProject &&
                           isRestoredSongLength(state, duration) && state.param(kStart) < state.param(kEnd) &&
                           state.param(kEnd) <= duration;
    state.restoredSongMissing = false;
    state.restoredSongLength = 0.0f;
    if (relocated) {
        state.restoringProject = true;
        stopPreview(state);
    } else if (!state.restoringProject) {
        storeOwnValue(state, kStart, 0.0f);
        storeOwnValue(state, kEnd, std::min(duration, kDefaultFragmentEnd));
    }
    limitToDuration(state, kStart, duration);
    limitToDuration(state, kEnd, duration);
    if (!(state.param(kStart) < state.param(kEnd))) {
        storeOwnValue(state, kStart, 0.0f);
        storeOwnValue(state, kEnd, std::min(duration, kDefaultFragmentEnd));
    }
    state.dirtyFlag.store(true);
    handOverResults(state, nullptr);
    // A command posted while the song loaded (a new song or "cancel" would have dropped this
    // load) is waiting: it runs on this song next and its busy status and message stay.
    if (state.pendingJob != JobKind::None)
        return;
    answer(state, job, StatusCode::Ready, Outcome::Loaded, kMsgAudioReady);
}

/** The status a failure of `job` is published with. A load does not poll cancelFlag, and the
    only requests that supersede it (a new song, "cancel") drop its outcome; a flag left by a
    parameter edit therefore says nothing about why the load failed. */
StatusCode failureStatus(const EngineState& state, const Job& job) {
    if (job.kind != JobKind::Load && state.cancelFlag.load())
        return StatusCode::Cancelled;
    return StatusCode::Failed;
}

} // namespace

bool publishSong(EngineState& state, const Job& job, std::shared_ptr<const Audio> song, std::string wave) {
    MutexLock lock(state.stateMutex);
    if (!isCurrent(state, job))
        return false;
    installSong(state, job, std::move(song), std::move(wave));
    return true;
}

/** An estimate becomes source_bpm, reported to the host and counted for the editor. */
void applyEstimate(EngineState& state, float sourceBpm) REQUIRES(state.stateMutex) {
    storeOwnValue(state, kSourceBpm, sourceBpm);
    state.sourceTempoKnown.store(true);
    state.estimateApplied = true;
    ++state.estimateCounter;
}

void publishEstimate(EngineState& state, const Job& job, float sourceBpm, const std::string& message) {
    MutexLock lock(state.stateMutex);
    if (!isCurrent(state, job))
        return;
    applyEstimate(state, sourceBpm);
    state.dirtyFlag.store(true);
    answer(state, job, StatusCode::Ready, Outcome::Estimated, message);
}

void publishResults(EngineState& state, const Job& job, std::unique_ptr<GenerationResult> results,
                    const SourceTempo& tempo) {
    MutexLock lock(state.stateMutex);
    if (!isCurrent(state, job) || state.cancelFlag.load())
        return; // superseded or cancelled meanwhile: the new record is dropped unseen
    if (job.restoresProject) {
        state.restoringProject = false;
        stopPreview(state);
    }
    std::string message = kMsgResultsReady;
    if (tempo.estimate) {
        // Stored before the flag settles below: the stored tempo is the one the results used.
        applyEstimate(state, *tempo.estimate);
        message = kMsgBpmEstimated + formatFloat(*tempo.estimate) + kMsgEstimatedBeforeCreatingEnd + message;
    } else if (tempo.notEstimated) {
        message = kMsgNotEstimatedBeforeCreating + formatFloat(job.params[kSourceBpm]) + ". " + message;
    }
    handOverResults(state, results.release());
    // Parameter edits do not take the lock: one may have advanced generation since the check
    // above. Edits advance generation before they set dirtyFlag, so reading generation after
    // clearing the flag either sees the edit, or the edit's own store of the flag comes later.
    // The flag settles before status 3 appears, so whoever sees "ready" also sees whether the
    // results are current.
    state.dirtyFlag.store(false);
    if (state.generation.load() != job.generation)
        state.dirtyFlag.store(true);
    answer(state, job, StatusCode::ResultsReady, Outcome::Generated, std::move(message));
}

void publishExported(EngineState& state, const Job& job, Outcome what, const char* message) {
    MutexLock lock(state.stateMutex);
    answer(state, job, StatusCode::Exported, what, message);
}

void publishFailure(EngineState& state, const Job& job, const char* message) {
    MutexLock lock(state.stateMutex);
    if (!isCurrent(state, job))
        return;
    if (job.kind == JobKind::Load) {
        // The song that was loaded stays, and with it the path the host saves and its results.
        if (state.sourceAudio) {
            state.songPath = state.loadedSongPath;
            // As in publishResults: an edit since the job was taken keeps the results stale.
            if (state.resultsCurrentBeforeLoad) {
                state.dirtyFlag.store(false);
                if (state.generation.load() != job.generation)
                    state.dirtyFlag.store(true);
            }
        }
        // A reopened project whose song is not there keeps its fragment for the song found in
        // its place.
        if (job.restoresProject && !state.sourceAudio)
            state.restoredSongMissing = true;
        state.restoringProject = false;
    } else if (job.restoresProject) {
        state.restoringProject = false; // no retry of a generation that cannot succeed
    }
    // A job posted while the song loaded is waiting and owns the status; without the song
    // it fails in its turn.
    if (job.kind == JobKind::Load && state.pendingJob != JobKind::None)
        return;
    if (job.kind == JobKind::Analyze) {
        ++state.estimateCounter;
        state.estimateApplied = false;
    }
    const StatusCode status = failureStatus(state, job);
    answer(state, job, status, status == StatusCode::Cancelled ? Outcome::Cancelled : Outcome::Failed,
           message);
}

} // namespace ensemble
