#include "Worker.hpp"

#include "HostTempo.hpp"
#include "Jobs.hpp"
#include "Messages.hpp"
#include "Outcomes.hpp"
#include "Requests.hpp"
#include "WorkerTestAccess.hpp"

#include <chrono>
#include <stdexcept>

namespace ensemble {

namespace {

constexpr std::chrono::milliseconds kHostTempoTick{50};

void runRoutine(EngineState& state, const Job& job) {
    if (job.kind == JobKind::Load) {
        runLoadJob(state, job);
        return;
    }
    if (!job.song)
        throw std::runtime_error(kMsgLoadSongFirst);
    switch (job.kind) {
    case JobKind::Analyze:
        runAnalyzeJob(state, job);
        break;
    case JobKind::Generate:
        runGenerateJob(state, job);
        break;
    case JobKind::ExportWav:
        runExportWavJob(state, job);
        break;
    case JobKind::ExportCuts:
        runExportCutsJob(state, job);
        break;
    default:
        break;
    }
}

} // namespace

Job takeJob(EngineState& state) {
    Job job;
    if (state.loadWaiting) {
        job.kind = JobKind::Load;
        job.requestSerial = state.loadSerial;
        state.loadWaiting = false;
    } else {
        job.kind = state.pendingJob;
        job.requestSerial = state.pendingSerial;
        state.pendingJob = JobKind::None;
    }
    job.songPath = state.songPath;
    job.exportTarget = state.exportTarget;
    job.song = state.sourceAudio;
    for (int i = 0; i < kParameterCount; ++i)
        job.params[i] = state.paramValues[i].load();
    job.generation = state.generation.load();
    job.songRequest = state.songRequest;
    job.restoresProject = state.restoringProject;
    job.sourceTempoKnown = state.sourceTempoKnown.load();
    state.cancelFlag.store(false);
    return job;
}

void runJob(EngineState& state, const Job& job) {
    try {
        runRoutine(state, job);
    } catch (const std::exception& error) {
        publishFailure(state, job, error.what());
    }
}

void workerLoop(EngineState& state) {
    while (!state.quitFlag.load()) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(state.stateMutex);
            // The audio thread may not wake this thread, so the host's tempo is looked at on a
            // short tick while there is nothing to do.
            bool regenerate = false;
            while (!state.quitFlag.load() && !hasWaitingJob(state) && !regenerate) {
                state.jobSignal.wait_for(lock, kHostTempoTick);
                regenerate = followHostTempo(state);
            }
            if (state.quitFlag.load())
                return;
            if (regenerate) {
                lock.unlock();
                resumeProjectRestore(state);
                continue;
            }
            job = takeJob(state);
        }
        runJob(state, job);
        resumeProjectRestore(state);
    }
}

} // namespace ensemble
