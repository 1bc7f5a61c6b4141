// The state one plug-in instance shares between the host's threads, the editor, the audio
// thread and the worker. One lock (stateMutex) guards the texts, paths, song and pending job;
// everything else is a single-value atomic so the audio thread never waits. The host's threads
// change it through Requests.hpp and the worker through Outcomes.hpp, which keep the order of
// each sequence that the other threads rely on.
#pragma once

#include "GenerationResult.hpp"
#include "InfoRecord.hpp"
#include "JobKind.hpp"
#include "Mutex.hpp"
#include "Pads.hpp"
#include "Parameters.hpp"
#include "StatusCode.hpp"
#include "StretchAhead.hpp"
#include "StretchCache.hpp"
#include "audiofile/Audio.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ensemble {

/** Bits of hostNotifyMask: parameters the plug-in changed itself and must report to the host. */
constexpr uint64_t notifyBit(int index) {
    return uint64_t(1) << index;
}

struct EngineState {
    std::atomic<uint64_t> hostNotifyMask{0};
    std::array<std::atomic<float>, kParameterCount> paramValues{};
    std::atomic<bool> quitFlag{false};
    std::atomic<bool> cancelFlag{false};
    std::atomic<bool> dirtyFlag{true};
    std::atomic<uint32_t> generation{0};
    std::atomic<int32_t> statusCode{0};
    std::atomic<int32_t> padRequest{kPadRequestNone};
    std::atomic<float> progressValue{0.0f};
    // Whether source_bpm was estimated or written by the host or the editor for the current song
    // and fragment; a generation estimates it first otherwise. Cleared by a new song request and
    // by a change of start or end, which hosts may write from any thread.
    std::atomic<bool> sourceTempoKnown{false};
    // The project's tempo as the audio thread last read it from the host (0: the host gives
    // none), what the tempo was last set to from it, and whether the user has set the tempo
    // by hand since (then the project's tempo no longer moves it). See HostTempo.hpp.
    std::atomic<float> hostTempo{0.0f};
    std::atomic<float> followedTempo{0.0f};
    std::atomic<bool> tempoByHand{false};

    Mutex stateMutex;
    std::condition_variable jobSignal;

    // Guarded by stateMutex (the compiler checks it: ThreadSafety.hpp).
    std::string songPath GUARDED_BY(stateMutex);
    // The path sourceAudio came from: songPath again after a failed load.
    std::string loadedSongPath GUARDED_BY(stateMutex);
    // dirtyFlag was clear when the last song was requested.
    bool resultsCurrentBeforeLoad GUARDED_BY(stateMutex) = false;
    std::string exportTarget GUARDED_BY(stateMutex);
    std::string statusMessage GUARDED_BY(stateMutex);
    std::string waveOverview GUARDED_BY(stateMutex);
    uint32_t estimateCounter GUARDED_BY(stateMutex) = 0;
    // The editor request the status and message answer (its serial; 0 for the host's or the
    // engine's own), and what finished for it; see InfoRecord.hpp.
    uint32_t requestSerial GUARDED_BY(stateMutex) = 0;
    Outcome outcome GUARDED_BY(stateMutex) = Outcome::None;
    uint32_t pendingSerial GUARDED_BY(stateMutex) = 0; // the serial of pendingJob's request
    // The newest serial taken from the editor: a request not newer than it was taken already (a
    // host replaying the editor's value) or overtaken, and is ignored.
    uint32_t newestEditorSerial GUARDED_BY(stateMutex) = 0;
    // Advanced by every "source" and "cancel" command: a load is superseded only by these. Hosts
    // restore a project's parameters (and the saved status texts) right after its song path, and
    // those writes must not discard the song being loaded.
    uint32_t songRequest GUARDED_BY(stateMutex) = 0;
    bool estimateApplied GUARDED_BY(stateMutex) = false;
    // A "source" posted and not yet taken. It waits apart from pendingJob so that a command
    // posted right after it queues behind the load instead of replacing it: the worker takes
    // the load first, and the command then runs on the song it installed.
    bool loadWaiting GUARDED_BY(stateMutex) = false;
    uint32_t loadSerial GUARDED_BY(stateMutex) = 0; // the serial of the waiting load's request
    JobKind pendingJob GUARDED_BY(stateMutex) = JobKind::None;
    // A song restored from a project (a bare path on "source") waits for its results: the worker
    // generates them once it is loaded, again after an edit cancelled them, until they are
    // published, fail, or the editor asks for something else.
    bool restoringProject GUARDED_BY(stateMutex) = false;
    // A restored project whose song could not be loaded (moved or renamed): the next song the
    // user loads in its place keeps the project's fragment, if it holds it, and its results are
    // made again. Any other song loaded by the user starts with a fragment of its own.
    bool restoredSongMissing GUARDED_BY(stateMutex) = false;
    // The length of the song a restored project was saved with, read from the info text the
    // host saved with it; 0 when the host gave none. A song found in place of a missing one must
    // have this length to be taken for it.
    float restoredSongLength GUARDED_BY(stateMutex) = 0.0f;
    std::shared_ptr<const Audio> sourceAudio GUARDED_BY(stateMutex);

    // Published results (hazard-pointer hand-over, see ResultsHandOver.hpp).
    std::atomic<GenerationResult*> currentResults{nullptr}; // owning; written by the worker under the lock
    std::atomic<GenerationResult*> resultsInUse{nullptr};   // not owning; the audio thread's hazard pointer
    std::vector<GenerationResult*> retiredResults GUARDED_BY(stateMutex); // owning; worker only

    // Worker only: the last stretched fragment, reused while its inputs are unchanged, and the
    // stretch made ahead of CREAR for it.
    StretchCache stretchCache;
    StretchAhead stretchAhead;

    EngineState();
    ~EngineState(); // frees the published and retired results
    EngineState(const EngineState&) = delete;
    EngineState& operator=(const EngineState&) = delete;

    float param(int index) const { return paramValues[index].load(); }
    void setStatus(StatusCode code) { statusCode.store(static_cast<int32_t>(code)); }
};

/** A job as the worker took it: copies of everything it needs, and the generation it belongs to. */
struct Job {
    JobKind kind = JobKind::None;
    std::string songPath;
    std::string exportTarget;
    std::shared_ptr<const Audio> song;
    ParameterSnapshot params{};
    uint32_t generation = 0;
    uint32_t songRequest = 0;
    uint32_t requestSerial = 0;    // the editor request the job answers; 0 for the host's own
    bool restoresProject = false;  // the job builds a restored project's results
    bool sourceTempoKnown = false; // else a generation estimates source_bpm first
};

/** Whether the job is still the request its outcome answers (stateMutex held): loads answer the
    newest song request, every other job the newest command or edit. */
bool isCurrent(const EngineState& state, const Job& job) REQUIRES(state.stateMutex);

/** Whether a job waits for the worker (stateMutex held). */
inline bool hasWaitingJob(const EngineState& state) REQUIRES(state.stateMutex) {
    return state.loadWaiting || state.pendingJob != JobKind::None;
}

/** Stops the preview: play becomes 0, and the host is told when it was not 0 already. */
void stopPreview(EngineState& state);

} // namespace ensemble
