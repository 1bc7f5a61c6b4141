// The whole generation at 44.1 kHz: cold (stretching) and warm (stretch taken from the cache, as
// for "OTRA VARIANTE" or a change of mode), on an 8 s fragment and the longest one (32 s), and
// the stretch alone for comparison.
#include "engine/Adaptation.hpp"
#include "engine/Parameters.hpp"
#include "engine/ProposalGenerator.hpp"
#include "engine/Selection.hpp"
#include "tests/support/SynthAudio.hpp"

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

/** A drum loop at 100 BPM brought to 120 BPM and up 3 semitones, 8 slices, shuffled. */
ensemble::ParameterSnapshot generateParams(float seconds) {
    ensemble::ParameterSnapshot params = ensemble::defaultParameterSnapshot();
    params[ensemble::kStart] = 0.0f;
    params[ensemble::kEnd] = seconds;
    params[ensemble::kSourceBpm] = 100.0f;
    params[ensemble::kTempo] = 120.0f;
    params[ensemble::kPitch] = 3.0f;
    params[ensemble::kMode] = 1.0f;
    return params;
}

void generateCold(benchmark::State& state, float seconds) {
    const ensemble::Audio song = synth::drumLoop(44100, seconds + 1.0, 100.0);
    const ensemble::ParameterSnapshot params = generateParams(seconds);
    const std::atomic<bool> cancelFlag{false};
    for (auto _ : state)
        benchmark::DoNotOptimize(ensemble::generateProposals(song, params, cancelFlag));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(seconds * 44100));
}

void BM_Generate_8s_Cold(benchmark::State& state) {
    generateCold(state, 8.0f);
}

void BM_Generate_32s_Cold(benchmark::State& state) {
    generateCold(state, 32.0f);
}

void BM_Generate_8s_Warm(benchmark::State& state) {
    const ensemble::Audio song = synth::drumLoop(44100, 9.0, 100.0);
    ensemble::ParameterSnapshot params = generateParams(8.0f);
    const std::atomic<bool> cancelFlag{false};
    ensemble::StretchCache cache;
    ensemble::generateProposals(song, params, cancelFlag, nullptr, &cache);
    float seed = 0.0f;
    for (auto _ : state) {
        params[ensemble::kSeed] = seed; // a new variant each time: only the shuffles change
        seed = seed >= 9999.0f ? 0.0f : seed + 1.0f;
        benchmark::DoNotOptimize(ensemble::generateProposals(song, params, cancelFlag, nullptr, &cache));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(8.0 * 44100));
}

/** The stretch alone on the same fragment, what the cold generation is measured against. */
void BM_Stretch_8s(benchmark::State& state) {
    const ensemble::Audio song = synth::drumLoop(44100, 9.0, 100.0);
    const ensemble::ParameterSnapshot params = generateParams(8.0f);
    const ensemble::Audio fragment = ensemble::extractSelection(song, params);
    const std::atomic<bool> cancelFlag{false};
    const double ratio = static_cast<double>(params[ensemble::kSourceBpm] / params[ensemble::kTempo]);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ensemble::adaptTempoAndPitch(fragment, cancelFlag, ratio, params[ensemble::kPitch]));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(fragment.frames()));
}

BENCHMARK(BM_Stretch_8s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Generate_8s_Cold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Generate_8s_Warm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Generate_32s_Cold)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
