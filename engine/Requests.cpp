#include "Requests.hpp"

#include "Messages.hpp"
#include "Pads.hpp"
#include "Selection.hpp"

namespace ensemble {

namespace {

/** Ends the running job (jobs poll cancelFlag) and drops its outcome: outcomes publish only while
    generation still matches the job's. */
void dropRunningJob(EngineState& state) {
    state.cancelFlag.store(true);
    state.generation.fetch_add(1);
}

/** Marks a posted job busy for the request `serial` and wakes the worker. */
void wakeWorker(EngineState& state, uint32_t serial) REQUIRES(state.stateMutex) {
    state.requestSerial = serial;
    state.outcome = Outcome::None;
    state.setStatus(StatusCode::Busy);
    state.progressValue.store(0.0f);
    state.jobSignal.notify_one();
}

/** An invalidating edit. Generation advances before dirtyFlag is set: the Generate job clears
    the flag and then re-reads generation, and this order lets it see every edit it must not hide. */
void invalidateResults(EngineState& state) {
    dropRunningJob(state);
    state.dirtyFlag.store(true);
    stopPreview(state);
    int32_t busy = static_cast<int32_t>(StatusCode::Busy);
    state.statusCode.compare_exchange_strong(busy, static_cast<int32_t>(StatusCode::Cancelled));
}

/** Drops the command still waiting, if any; answers the serial of its request (0: none, or the
    engine's own). */
uint32_t dropWaitingCommand(EngineState& state) REQUIRES(state.stateMutex) {
    const uint32_t replaced = state.pendingJob != JobKind::None ? state.pendingSerial : 0;
    state.pendingJob = JobKind::None;
    state.pendingSerial = 0;
    return replaced;
}

/** Once the replacing request is marked busy: the dropped command's request is answered as
    cancelled under its own serial, the status staying busy for what replaced it, so the editor
    does not wait for an outcome that would never come. */
void answerReplaced(EngineState& state, uint32_t replaced) REQUIRES(state.stateMutex) {
    if (replaced == 0)
        return;
    state.requestSerial = replaced;
    state.outcome = Outcome::Cancelled;
}

/** A command's job. It replaces a command still waiting, but never a waiting load: it queues
    behind that, since it is meant for the song being loaded. */
void postJob(EngineState& state, JobKind kind, uint32_t serial) REQUIRES(state.stateMutex) {
    const uint32_t replaced = dropWaitingCommand(state);
    state.pendingJob = kind;
    state.pendingSerial = serial;
    wakeWorker(state, serial);
    answerReplaced(state, replaced);
}

} // namespace

void supersedeJobs(EngineState& state) {
    dropRunningJob(state);
    stopPreview(state);
}

void requestLoad(EngineState& state, const char* path, uint32_t serial) {
    supersedeJobs(state);
    state.songPath = path;
    ++state.songRequest;
    state.restoringProject = false;
    state.sourceTempoKnown.store(false);
    state.resultsCurrentBeforeLoad = !state.dirtyFlag.exchange(true);
    // A command still waiting was meant for the song this one replaces.
    const uint32_t replaced = dropWaitingCommand(state);
    state.loadWaiting = true;
    state.loadSerial = serial;
    wakeWorker(state, serial);
    answerReplaced(state, replaced);
}

bool takeEditorSerial(EngineState& state, uint32_t serial) {
    // Compared as a difference, so the order holds across the wrap of 32 bits.
    if (static_cast<int32_t>(serial - state.newestEditorSerial) <= 0)
        return false;
    state.newestEditorSerial = serial;
    return true;
}

void restoreSong(EngineState& state, const char* path) {
    requestLoad(state, path);
    state.restoringProject = true;
    state.restoredSongMissing = false;
}

void noteRestoredInfo(EngineState& state, const char* text) {
    InfoRecord record;
    if (parseInfoRecord(text, record) && record.duration > 0.0f)
        state.restoredSongLength = record.duration;
}

void resumeProjectRestore(EngineState& state) {
    MutexLock lock(state.stateMutex);
    if (!state.restoringProject || hasWaitingJob(state) || !state.sourceAudio ||
        state.loadedSongPath != state.songPath)
        return;
    // A project saved without a usable fragment simply stays without results, with no failure
    // to explain: the song is ready, even if the restore's own settings cancelled a generation
    // of the fragment the load had chosen.
    ParameterSnapshot params{};
    for (int i = 0; i < kParameterCount; ++i)
        params[i] = state.param(i);
    if (selectionProblem(*state.sourceAudio, params) != nullptr) {
        state.restoringProject = false;
        if (isStatus(state.statusCode.load(), StatusCode::Cancelled)) {
            state.setStatus(StatusCode::Ready);
            state.statusMessage = kMsgAudioReady;
            state.requestSerial = 0;
            state.outcome = Outcome::Loaded;
        }
        return;
    }
    dropRunningJob(state);
    state.dirtyFlag.store(true);
    postJob(state, JobKind::Generate, 0);
}

void requestGenerate(EngineState& state, uint32_t serial) {
    supersedeJobs(state);
    state.restoringProject = false;
    state.dirtyFlag.store(true);
    postJob(state, JobKind::Generate, serial);
}

void requestAnalyze(EngineState& state, uint32_t serial) {
    supersedeJobs(state);
    state.restoringProject = false;
    state.statusMessage = kMsgAnalysing;
    postJob(state, JobKind::Analyze, serial);
}

void requestExport(EngineState& state, JobKind kind, const char* target, uint32_t serial) {
    supersedeJobs(state);
    state.restoringProject = false;
    state.exportTarget = target;
    postJob(state, kind, serial);
}

void cancelJobs(EngineState& state, uint32_t serial) {
    dropRunningJob(state);
    ++state.songRequest;
    state.loadWaiting = false;
    state.restoringProject = false;
    if (state.sourceAudio)
        state.songPath = state.loadedSongPath; // a song being loaded is dropped
    state.pendingJob = JobKind::None;
    state.dirtyFlag.store(true);
    state.setStatus(StatusCode::Cancelled);
    state.requestSerial = serial;
    state.outcome = Outcome::Cancelled;
}

void stopPlayback(EngineState& state) {
    stopPreview(state);
    state.padRequest.store(kPadRequestStop);
}

void requestPad(EngineState& state, int32_t pad) {
    if (isPadIndex(pad))
        state.padRequest.store(pad);
}

void applyParameterEdit(EngineState& state, int index, float value) {
    // A written tempo counts as given even when it equals the stored one: a restored project
    // or the user confirmed it.
    if (index == kSourceBpm)
        state.sourceTempoKnown.store(true);
    if (state.paramValues[index].exchange(value) == value)
        return;
    if (index == kStart || index == kEnd)
        state.sourceTempoKnown.store(false);
    if (isInvalidatingParameter(index))
        invalidateResults(state);
    else if (index == kVariation)
        stopPreview(state);
}

void stopWorker(EngineState& state) {
    {
        MutexLock lock(state.stateMutex);
        state.quitFlag.store(true);
        state.cancelFlag.store(true);
    }
    state.jobSignal.notify_all();
}

} // namespace ensemble
