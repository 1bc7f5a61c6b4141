// CREAR from the press to results ready, through the engine's request path as the editor's
// "generate" reaches it (requestGenerate, the worker loop on its own thread, the published
// results): after the selection was left still for 4 s, when the stretch is made ahead of the
// press, and cold, pressed right after the edit. Each iteration first moves the target tempo, so
// no iteration finds the stretch of the one before. Last, how soon an edit abandons the stretch
// running ahead.
#include "engine/EngineState.hpp"
#include "engine/Requests.hpp"
#include "engine/Worker.hpp"
#include "synth/SynthAudio.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <thread>

namespace {

/** The engine's worker loop on its own thread over a drum loop at 100 BPM of `songSeconds`,
    stopped and joined when the benchmark ends. */
class RunningWorker {
public:
    RunningWorker(ensemble::EngineState& state, double songSeconds) : state_(state) {
        using namespace ensemble;
        const auto song = std::make_shared<const Audio>(synth::drumLoop(44100, songSeconds, 100.0));
        {
            MutexLock lock(state.stateMutex);
            state.sourceAudio = song;
        }
        thread_ = std::thread([this] { ensemble::workerLoop(state_); });
    }
    ~RunningWorker() {
        ensemble::stopWorker(state_);
        thread_.join();
    }
    RunningWorker(const RunningWorker&) = delete;
    RunningWorker& operator=(const RunningWorker&) = delete;

private:
    ensemble::EngineState& state_;
    std::thread thread_;
};

void createAfter(benchmark::State& bench, float seconds, std::chrono::milliseconds pause) {
    using namespace ensemble;
    EngineState state;
    applyParameterEdit(state, kEnd, seconds);
    applyParameterEdit(state, kSourceBpm, 100.0f);
    applyParameterEdit(state, kPitch, 3.0f);
    applyParameterEdit(state, kMode, 1.0f);
    const RunningWorker worker(state, seconds + 1.0);
    float tempo = 120.0f;
    for (auto _ : bench) {
        bench.PauseTiming();
        tempo = tempo >= 130.0f ? 120.0f : tempo + 1.0f;
        applyParameterEdit(state, kTempo, tempo);
        std::this_thread::sleep_for(pause);
        bench.ResumeTiming();
        {
            MutexLock lock(state.stateMutex);
            requestGenerate(state, 1);
        }
        while (state.statusCode.load() == static_cast<int32_t>(StatusCode::Busy))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (state.statusCode.load() != static_cast<int32_t>(StatusCode::ResultsReady))
            bench.SkipWithError("the generation failed");
    }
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

/** Time from an edit of the fragment to the stretch ahead of it being abandoned, with the edit
    landing 0-450 ms into the stretch (its first library call, which builds the pitch shifter's
    filter, included). The reported time is the mean; worst_ms the largest. */
void BM_StretchAheadAbandon(benchmark::State& bench) {
    using namespace ensemble;
    using Clock = std::chrono::steady_clock;
    EngineState state;
    applyParameterEdit(state, kEnd, 8.0f);
    applyParameterEdit(state, kTempo, 120.0f);
    applyParameterEdit(state, kPitch, 3.0f);
    const RunningWorker worker(state, 9.0);
    const int delaysMs[] = {0, 5, 20, 50, 100, 150, 200, 300, 450};
    double worst = 0.0;
    size_t next = 0;
    float start = 0.0f;
    for (auto _ : bench) {
        // A known tempo lets the stretch start; the edit of the start below makes it unknown
        // again, so nothing starts after it.
        applyParameterEdit(state, kSourceBpm, 100.0f + static_cast<float>(next % 2));
        while (state.stretchAhead.outcome() != StretchAhead::Outcome::Running)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        std::this_thread::sleep_for(std::chrono::milliseconds(delaysMs[next++ % std::size(delaysMs)]));
        const Clock::time_point edited = Clock::now();
        start = start > 0.0f ? 0.0f : 0.01f;
        applyParameterEdit(state, kStart, start);
        while (state.stretchAhead.outcome() == StretchAhead::Outcome::Running)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        const double latency = std::chrono::duration<double>(Clock::now() - edited).count();
        worst = std::max(worst, latency);
        bench.SetIterationTime(latency);
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the given-up library call ends
    }
    bench.counters["worst_ms"] = worst * 1000.0;
}

// Wall time: the press and the results are on different threads.
BENCHMARK(BM_Create_8s_Settled)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Create_32s_Settled)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Create_8s_Cold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Create_32s_Cold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_StretchAheadAbandon)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(18);

} // namespace
