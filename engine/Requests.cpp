#include "Requests.hpp"

#include "Messages.hpp"
#include "Pads.hpp"

#include <cstring>

namespace ensemble {

namespace {

/** Ends the running job (jobs poll cancelFlag) and drops its outcome: outcomes publish only while
    generation still matches the job's. */
void dropRunningJob(EngineState& state) {
    state.cancelFlag.store(true);
    state.generation.fetch_add(1);
}

/** Marks a posted job busy and wakes the worker. */
void wakeWorker(EngineState& state) {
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

/** A command's job. It replaces a command still waiting, but never a waiting load: it queues
    behind that, since it is meant for the song being loaded. */
void postJob(EngineState& state, JobKind kind) {
    state.pendingJob = kind;
    wakeWorker(state);
}

} // namespace

void supersedeJobs(EngineState& state) {
    dropRunningJob(state);
    stopPreview(state);
}

void requestLoad(EngineState& state, const char* path) {
    supersedeJobs(state);
    state.songPath = path;
    ++state.songRequest;
    state.sourceAudio.reset();
    state.dirtyFlag.store(true);
    // A command still waiting was meant for the song this one replaces.
    state.pendingJob = JobKind::None;
    state.loadWaiting = true;
    wakeWorker(state);
}

bool isSavableSongPath(const char* path) {
    return std::strchr(path, '\xfe') == nullptr;
}

void refuseSongPath(EngineState& state) {
    supersedeJobs(state);
    state.setStatus(StatusCode::Failed);
    state.statusMessage = kMsgSongPathNotSavable;
}

void requestGenerate(EngineState& state) {
    supersedeJobs(state);
    state.dirtyFlag.store(true);
    postJob(state, JobKind::Generate);
}

void requestAnalyze(EngineState& state) {
    supersedeJobs(state);
    state.statusMessage = kMsgAnalysing;
    postJob(state, JobKind::Analyze);
}

void requestExport(EngineState& state, JobKind kind, const char* target) {
    supersedeJobs(state);
    state.exportTarget = target;
    postJob(state, kind);
}

void cancelJobs(EngineState& state) {
    dropRunningJob(state);
    ++state.songRequest;
    state.loadWaiting = false;
    state.pendingJob = JobKind::None;
    state.dirtyFlag.store(true);
    state.setStatus(StatusCode::Cancelled);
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
    if (state.paramValues[index].exchange(value) == value)
        return;
    if (isInvalidatingParameter(index))
        invalidateResults(state);
    else if (index == kVariation)
        stopPreview(state);
}

void stopWorker(EngineState& state) {
    {
        std::lock_guard<std::mutex> lock(state.stateMutex);
        state.quitFlag.store(true);
        state.cancelFlag.store(true);
    }
    state.jobSignal.notify_all();
}

} // namespace ensemble
