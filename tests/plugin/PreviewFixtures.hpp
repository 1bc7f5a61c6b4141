// Hand-made generation results for the preview and export tests: published the way the worker
// publishes them, so the audio thread and the export jobs see them without a generation run.
#pragma once

#include "PluginHost.hpp"
#include "engine/ResultsHandOver.hpp"
#include "synth/SynthAudio.hpp"

#include <cstdint>
#include <memory>

namespace testhost {

/** Level of result v on the left channel: tells the results apart (the right channel is 0.1). */
inline float resultLevel(int v) {
    return 0.1f * static_cast<float>(v + 1);
}
/** Level of slice n on both channels: tells the slices apart, and 16 of them stay below 1 at the
    preview's initial output gain. */
inline float sliceLevel(int n) {
    return 0.02f * static_cast<float>(n + 1);
}

/** Four constant results (left resultLevel(v), right 0.1) and `sliceCount` constant slices. */
inline std::unique_ptr<ensemble::GenerationResult> makeResults(uint32_t rate, uint64_t frames, int sliceCount,
                                                               uint64_t sliceFrames) {
    auto record = std::make_unique<ensemble::GenerationResult>();
    for (int v = 0; v < 4; ++v)
        record->results[v] = synth::constantAudio(rate, frames, resultLevel(v), 0.1f);
    for (int n = 0; n < sliceCount; ++n)
        record->slices.push_back(synth::constantAudio(rate, sliceFrames, sliceLevel(n), sliceLevel(n)));
    return record;
}

/** Publishes `record` as a finished generation would: hand-over under the lock, dirty cleared. */
inline void publishResults(PluginHost& host, std::unique_ptr<ensemble::GenerationResult> record) {
    ensemble::EngineState& engine = host.engine();
    ensemble::MutexLock lock(engine.stateMutex);
    ensemble::handOverResults(engine, record.release());
    engine.dirtyFlag.store(false);
}

} // namespace testhost
