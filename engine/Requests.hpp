// What the host's threads ask of the engine: the editor's commands, parameter edits and transport
// requests. Each call owns the whole sequence of its request, in the order the worker and the
// audio thread rely on, so the plug-in only translates host calls into these.
#pragma once

#include "EngineState.hpp"

#include <cstdint>

namespace ensemble {

// Commands. The caller holds stateMutex. Every command but "stop", "cancel" and pad requests
// first supersedes what runs or waits: cancelFlag is set, generation advances (so the running
// job's outcome is dropped) and the preview stops. `serial` is the editor request's serial, which
// the info text gives back with the request's outcome (0: the host's or the engine's own). A
// command still waiting that a newer one replaces is answered as cancelled under its own serial,
// with the status still busy for the newer one, so the editor stops waiting for it.

/** Whether an editor request carrying `serial` is newer than every one taken so far; it is then
    taken, and later requests must be newer still. Serials only grow within one editor, and the
    editor starts above newestEditorSerial, so a request that fails this was replayed or sent
    again and must not run twice. */
bool takeEditorSerial(EngineState& state, uint32_t serial) REQUIRES(state.stateMutex);

/** "source" from the editor: the song at `path` is loaded; it replaces the loaded song once it is
    decoded, and a failed load keeps the loaded song (songPath returns to its path). */
void requestLoad(EngineState& state, const char* path, uint32_t serial = 0) REQUIRES(state.stateMutex);

/** "source" from a project or the host (a bare path): loaded as by requestLoad, then its results
    are generated from the restored parameters (resumeProjectRestore). */
void restoreSong(EngineState& state, const char* path) REQUIRES(state.stateMutex);

/** "info" from a project (hosts save it with the song path, before or after it): remembers the
    length of the song the project was saved with, which the song found in place of a missing
    one must have. Nothing else of it is taken: the status belongs to this session. */
void noteRestoredInfo(EngineState& state, const char* text) REQUIRES(state.stateMutex);

/** After each job (takes stateMutex): posts the generation a restored project still waits for,
    when its song is loaded, the parameters mark a fragment and nothing else waits. */
void resumeProjectRestore(EngineState& state) EXCLUDES(state.stateMutex);

/** "generate": new results from the loaded song and the current parameters. */
void requestGenerate(EngineState& state, uint32_t serial = 0) REQUIRES(state.stateMutex);

/** "analyze": a tempo estimate of the marked fragment. */
void requestAnalyze(EngineState& state, uint32_t serial = 0) REQUIRES(state.stateMutex);

/** "export" (JobKind::ExportWav) or "cuts" (JobKind::ExportCuts) to `target`. */
void requestExport(EngineState& state, JobKind kind, const char* target, uint32_t serial = 0)
    REQUIRES(state.stateMutex);

/** A command key that posts no job: what runs or waits is superseded all the same. */
void supersedeJobs(EngineState& state) REQUIRES(state.stateMutex);

/** "cancel": drops the waiting job and ends the running one without waking the worker; a song
    being loaded is dropped and the loaded one stays. */
void cancelJobs(EngineState& state, uint32_t serial = 0) REQUIRES(state.stateMutex);

/** "stop": the preview stops and the audio thread rewinds the transport and frees every pad. */
void stopPlayback(EngineState& state) REQUIRES(state.stateMutex);

/** A pad request: the audio thread starts slice `pad` (0..15) as a pad; other values do nothing. */
void requestPad(EngineState& state, int32_t pad) REQUIRES(state.stateMutex);

// Lock-free: hosts may write parameters from any thread, the audio thread included.

/** Stores an already normalised value of input parameter `index` and, when it changed, applies
    the edit's side effects: an edit that makes the results stale cancels the running job and
    stops the preview; choosing another result stops the preview. */
void applyParameterEdit(EngineState& state, int index, float value);

/** Asks the worker to leave its loop, ending a job that polls cancelFlag. Takes stateMutex. */
void stopWorker(EngineState& state) EXCLUDES(state.stateMutex);

} // namespace ensemble
