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
    // No default: a kind added without its routine is a -Wswitch warning here, not a job that
    // stays busy for ever.
    case JobKind::None: // never taken as a job
    case JobKind::Load: // run above, before the song check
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

namespace {

/** Between jobs: abandons a stretch ahead whose inputs changed, stores one that finished, and
    starts one for inputs that have been still for kStretchAheadSettle. `tempoKnown`: without a
    known source tempo CREAR estimates one first, so the ratio is not settled yet. */
void watchStretchAhead(EngineState& state, StretchAheadWatch& watch, const StretchInputs& now,
                       bool tempoKnown) {
    StretchAhead& ahead = state.stretchAhead;
    ahead.storeFinished(state.stretchCache);
    const auto time = std::chrono::steady_clock::now();
    if (now != watch.seen) {
        watch.seen = now;
        watch.since = time;
        if (ahead.isRunning() && !ahead.isFor(now))
            ahead.abandon();
        return;
    }
    if (!now.song || !tempoKnown || now == watch.handled || time - watch.since < kStretchAheadSettle)
        return;
    watch.handled = now;
    ahead.start(now);
}

} // namespace

void workerLoop(EngineState& state) {
    StretchAheadWatch watch;
    for (;;) {
        Job job;
        StretchInputs inputs;
        bool tempoKnown = false;
        bool regenerate = false;
        {
            MutexLock lock(state.stateMutex);
            const auto ready = [&]() REQUIRES(state.stateMutex) {
                return state.quitFlag.load() || hasWaitingJob(state);
            };
            // Neither the audio thread nor an edit may wake this thread: between jobs it wakes
            // on a short tick to follow the host's tempo and to see whether the stretch's inputs
            // have settled (more often while a stretch runs ahead, so an edit abandons it soon).
            lock.waitFor(state.jobSignal, state.stretchAhead.isRunning() ? kStretchAheadPoll : kHostTempoTick,
                         ready);
            if (state.quitFlag.load())
                break;
            if (hasWaitingJob(state)) {
                job = takeJob(state);
            } else if (followHostTempo(state)) {
                regenerate = true;
            } else {
                ParameterSnapshot params{};
                for (int i = 0; i < kParameterCount; ++i)
                    params[i] = state.paramValues[i].load();
                inputs = stretchInputsOf(state.sourceAudio, params);
                tempoKnown = state.sourceTempoKnown.load();
            }
        }
        if (regenerate) {
            resumeProjectRestore(state);
            continue;
        }
        if (job.kind == JobKind::None) {
            watchStretchAhead(state, watch, inputs, tempoKnown);
            continue;
        }
        // A load, an estimate or an export never shares the machine with a stretch nobody asked
        // for; a generation takes over one of its own inputs.
        if (job.kind != JobKind::Generate)
            state.stretchAhead.abandon();
        runJob(state, job);
        if (job.kind == JobKind::Generate) // the stretch cache holds its stretch now
            watch.handled = stretchInputsOf(job.song, job.params);
        resumeProjectRestore(state);
    }
    state.stretchAhead.abandon();
}

} // namespace ensemble
