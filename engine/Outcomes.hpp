// How the worker publishes what a job found. Jobs compute without stateMutex; each call here
// takes it, and publishes only while the job is still the request its outcome answers
// (isCurrent). A finished export always publishes: once the file exists the user must hear it.
#pragma once

#include "EngineState.hpp"

#include <memory>
#include <optional>
#include <string>

namespace ensemble {

/** Load: installs the song and its wave text, limits the selection to the song and clears the
    results. False when a newer song request or "cancel" dropped the song. */
bool publishSong(EngineState& state, const Job& job, std::shared_ptr<const Audio> song, std::string wave)
    EXCLUDES(state.stateMutex);

/** Analyze: stores `sourceBpm` (already in the parameter's range) and reports `message`. */
void publishEstimate(EngineState& state, const Job& job, float sourceBpm, const std::string& message)
    EXCLUDES(state.stateMutex);

/** What a generation did about a sample tempo nobody gave. */
struct SourceTempo {
    std::optional<float> estimate; // estimated first: stored and reported as an estimate is
    bool notEstimated = false;     // the estimate failed: made from source_bpm as it was
};

/** Generate: hands the results over to the audio thread unless the job was superseded or
    cancelled meanwhile; a dropped record is freed after the lock is released. The message says
    what `tempo` tells. A restored project's results leave the preview stopped. */
void publishResults(EngineState& state, const Job& job, std::unique_ptr<GenerationResult> results,
                    const SourceTempo& tempo = {}) EXCLUDES(state.stateMutex);

/** Export: the file or folder is written (`what`: ExportedWav or ExportedCuts). */
void publishExported(EngineState& state, const Job& job, Outcome what, const char* message)
    EXCLUDES(state.stateMutex);

/** Any job that raised an error: its message, with status 9 when the job was cancelled, else 6. */
void publishFailure(EngineState& state, const Job& job, const char* message) EXCLUDES(state.stateMutex);

} // namespace ensemble
