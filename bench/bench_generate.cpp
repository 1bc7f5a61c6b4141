// The whole generation at 44.1 kHz: cold (stretching) and warm (stretch taken from the cache, as
// for "OTRA VARIANTE" or a change of mode), on an 8 s fragment and the longest one (32 s), the
// stretch alone for comparison, and how fast a cancel ends a running generation.
#include "ColdMemory.hpp"
#include "dsp/Adaptation.hpp"
#include "engine/Generation.hpp"
#include "engine/Parameters.hpp"
#include "engine/Selection.hpp"
#include "synth/SynthAudio.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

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
    for (auto _ : state) {
        returnFreedMemory(state);
        benchmark::DoNotOptimize(ensemble::generateProposals(song, params, cancelFlag));
    }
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
    for (auto _ : state) {
        returnFreedMemory(state);
        benchmark::DoNotOptimize(
            ensemble::adaptTempoAndPitch(fragment, cancelFlag, ratio, params[ensemble::kPitch]));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(fragment.frames()));
}

/** Time from setting the cancel flag to the generation giving up, with cancels spread over the
    first 600 ms of a cold 8 s generation (its first stretch call, which builds the pitch
    shifter's filter, included), one at a time. The reported time is the mean latency; worst_ms the largest.
 */
void BM_CancelLatency(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const ensemble::Audio song = synth::drumLoop(44100, 9.0, 100.0);
    const ensemble::ParameterSnapshot params = generateParams(8.0f);
    const int delaysMs[] = {0, 5, 20, 50, 100, 150, 200, 300, 450, 600};
    double worst = 0.0;
    size_t next = 0;
    for (auto _ : state) {
        std::atomic<bool> cancelFlag{false};
        Clock::time_point ended;
        std::thread generation([&] {
            try {
                ensemble::generateProposals(song, params, cancelFlag);
            } catch (const std::runtime_error&) {
            }
            ended = Clock::now();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(delaysMs[next++ % std::size(delaysMs)]));
        const Clock::time_point cancelled = Clock::now();
        cancelFlag.store(true);
        generation.join();
        const double latency = std::max(0.0, std::chrono::duration<double>(ended - cancelled).count());
        worst = std::max(worst, latency);
        state.SetIterationTime(latency);
        // A given-up library call may still be finishing on the other core; let it, so the next
        // cancel is measured on an idle machine.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    state.counters["worst_ms"] = worst * 1000.0;
}

BENCHMARK(BM_CancelLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
// The stretch runs on a thread of its own: CPU time is the whole process's, time is wall time.
BENCHMARK(BM_Stretch_8s)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Generate_8s_Cold)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Generate_8s_Warm)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Generate_32s_Cold)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

} // namespace
