// The audio callback under its heaviest regular load: the transport playing a looped result and
// all 16 pad voices sounding, one 512-frame block at 48 kHz per iteration. Built only when the
// plug-in and the host that drives it through the framework are part of the build.
#ifdef SNIPWRIGHT_BENCH_PLUGIN

#include "PluginHost.hpp"
#include "engine/ResultsHandOver.hpp"
#include "synth/SynthAudio.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kBlock = 512;
constexpr uint64_t kSliceFrames = 4 * 48000;
// Voices are started again before their slices run out, so every timed block has 16 of them.
constexpr int kBlocksPerTrigger = static_cast<int>(kSliceFrames / kBlock) - 4;

ensemble::Audio noise(uint64_t frames, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-0.05f, 0.05f);
    return synth::makeAudio(48000, frames, [&](uint64_t, int) { return sample(random); });
}

void BM_AudioRun_16Voices(benchmark::State& state) {
    using namespace ensemble;
    using DISTRHO_NAMESPACE::MidiEvent;
    testhost::PluginHost host(48000.0, kBlock);
    auto record = std::make_unique<GenerationResult>();
    for (int v = 0; v < 4; ++v)
        record->results[v] = noise(10 * 48000, 1 + v);
    for (int n = 0; n < 16; ++n)
        record->slices.push_back(noise(kSliceFrames, 100 + n));
    {
        // Handed over as a finished generation hands its results to the audio thread.
        EngineState& engine = host.engine();
        MutexLock lock(engine.stateMutex);
        handOverResults(engine, record.release());
        engine.dirtyFlag.store(false);
    }
    host.setParameter(kPlay, 1.0f);
    host.setParameter(kLoop, 1.0f);
    host.activate();

    std::vector<MidiEvent> notes(16);
    for (int n = 0; n < 16; ++n) {
        notes[n].frame = 0;
        notes[n].size = 3;
        notes[n].data[0] = 0x90;
        notes[n].data[1] = static_cast<uint8_t>(36 + n);
        notes[n].data[2] = 110;
    }
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    auto& plugin = host.plugin();

    int sinceTrigger = kBlocksPerTrigger;
    for (auto _ : state) {
        const bool trigger = sinceTrigger >= kBlocksPerTrigger;
        sinceTrigger = trigger ? 0 : sinceTrigger + 1;
        plugin.run(nullptr, outputs, kBlock, trigger ? notes.data() : nullptr, trigger ? 16u : 0u);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    const auto frames = static_cast<double>(state.iterations()) * kBlock;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["ns_per_frame"] =
        benchmark::Counter(frames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_AudioRun_16Voices)->Unit(benchmark::kMicrosecond);

} // namespace

#endif
