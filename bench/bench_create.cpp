// CREAR from the press to results ready, through the engine's request path as the editor's
// "generate" reaches it (requestGenerate, the worker loop on its own thread, the published
// results): after the selection was left still for 4 s, when the stretch is made ahead of the
// press, and cold, pressed right after the edit. Each iteration first moves the target tempo, so
// no iteration finds the stretch of the one before.
#include "engine/EngineState.hpp"
#include "engine/Requests.hpp"
#include "engine/Worker.hpp"
#include "synth/SynthAudio.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

void createAfter(benchmark::State& bench, float seconds, std::chrono::milliseconds pause) {
    using namespace ensemble;
    EngineState state;
    const auto song = std::make_shared<const Audio>(synth::drumLoop(44100, seconds + 1.0, 100.0));
    applyParameterEdit(state, kEnd, seconds);
    applyParameterEdit(state, kSourceBpm, 100.0f);
    applyParameterEdit(state, kPitch, 3.0f);
    applyParameterEdit(state, kMode, 1.0f);
    {
        std::lock_guard<std::mutex> lock(state.stateMutex);
        state.sourceAudio = song;
    }
    std::thread worker([&] { workerLoop(state); });
    float tempo = 120.0f;
    for (auto _ : bench) {
        bench.PauseTiming();
        tempo = tempo >= 130.0f ? 120.0f : tempo + 1.0f;
        applyParameterEdit(state, kTempo, tempo);
        std::this_thread::sleep_for(pause);
        bench.ResumeTiming();
        {
            std::lock_guard<std::mutex> lock(state.stateMutex);
            requestGenerate(state, 1);
        }
        while (state.statusCode.load() == static_cast<int32_t>(StatusCode::Busy))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (state.statusCode.load() != static_cast<int32_t>(StatusCode::ResultsReady))
            bench.SkipWithError("the generation failed");
    }
    stopWorker(state);
    worker.join();
}

void BM_Create_8s_Settled(benchmark::State& bench) {
    createAfter(bench, 8.0f, std::chrono::seconds(4));
}
void BM_Create_32s_Settled(benchmark::State& bench) {
    createAfter(bench, 32.0f, std::chrono::seconds(4));
}
void BM_Create_8s_Cold(benchmark::State& bench) {
    createAfter(bench, 8.0f, std::chrono::milliseconds(0));
}
void BM_Create_32s_Cold(benchmark::State& bench) {
    createAfter(bench, 32.0f, std::chrono::milliseconds(0));
}

// Wall time: the press and the results are on different threads.
BENCHMARK(BM_Create_8s_Settled)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Create_32s_Settled)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Create_8s_Cold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Create_32s_Cold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
