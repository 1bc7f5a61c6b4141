// Tempo estimate of the longest fragment the plug-in accepts (32 s), at the two common rates.
#include "dsp/BpmEstimator.hpp"
#include "synth/SynthAudio.hpp"

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

void BM_EstimateBpm_32s(benchmark::State& state) {
    const uint32_t rate = static_cast<uint32_t>(state.range(0));
    const ensemble::Audio fragment = synth::drumLoop(rate, 32.0, 128.0);
    const std::atomic<bool> cancelFlag{false};
    for (auto _ : state)
        benchmark::DoNotOptimize(ensemble::estimateBpm(fragment, cancelFlag));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(fragment.frames()));
}

BENCHMARK(BM_EstimateBpm_32s)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);

} // namespace
