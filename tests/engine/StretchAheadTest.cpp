// The stretch made ahead of CREAR, with the real worker loop on its own thread and the requests
// as the host's threads make them: an edit abandons it, CREAR takes it over, and until CREAR
// nothing the producer sees changes. Built alone, so scripts/test-tsan.sh runs it under
// ThreadSanitizer.
#include "engine/EngineState.hpp"
#include "engine/ProposalGenerator.hpp"
#include "engine/Requests.hpp"
#include "engine/Worker.hpp"
#include "support/Checks.hpp"
#include "synth/SynthAudio.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using namespace ensemble;

namespace {

using Outcome = StretchAhead::Outcome;

class StretchAheadWorker : public ::testing::Test {
protected:
    StretchAheadWorker() {
        setParam(kStart, 1.0f);
        setParam(kEnd, 11.0f); // a 10 s stretch: long enough to be caught running
        setParam(kSourceBpm, 120.0f);
        setParam(kTempo, 100.0f);
        setParam(kPitch, 2.0f);
        state.dirtyFlag.store(true);
        {
            MutexLock lock(state.stateMutex);
            state.sourceAudio = song;
            state.statusMessage = "antes";
        }
        state.sourceTempoKnown.store(true); // as after "ESTIMAR BPM"
        worker = std::thread([this] { workerLoop(state); });
    }

    ~StretchAheadWorker() override {
        stopWorker(state);
        worker.join();
    }

    void setParam(int index, float value) { applyParameterEdit(state, index, value); }

    ParameterSnapshot params() const {
        ParameterSnapshot snapshot{};
        for (int i = 0; i < kParameterCount; ++i)
            snapshot[i] = state.param(i);
        return snapshot;
    }

    StretchInputs inputs() const { return stretchInputsOf(song, params()); }

    /** Polls until `holds` or a deadline generous enough for a sanitizer build. */
    static bool eventually(const std::function<bool()>& holds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (!holds()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    void create() {
        MutexLock lock(state.stateMutex);
        requestGenerate(state, 7);
    }

    StatusCode status() const { return static_cast<StatusCode>(state.statusCode.load()); }

    /** The published results against a generation of the current parameters from scratch. */
    void expectResultsOfAColdRun() {
        ASSERT_TRUE(eventually([&] { return status() == StatusCode::ResultsReady; }));
        const GenerationResult* published = state.currentResults.load();
        ASSERT_NE(published, nullptr);
        const std::atomic<bool> notCancelled{false};
        const GenerationResult cold = generateProposals(*song, params(), notCancelled);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(testsupport::sameBits(published->results[i], cold.results[i])) << "result " << i;
    }

    std::shared_ptr<const Audio> song = std::make_shared<const Audio>(synth::drumLoop(44100, 14.0, 120.0));
    EngineState state;
    std::thread worker;
};

TEST_F(StretchAheadWorker, StartsOnceTheSelectionIsStillAndPublishesNothing) {
    const StretchInputs settled = inputs();
    ASSERT_TRUE(eventually([&] { return state.stretchAhead.isFor(settled); }));
    ASSERT_TRUE(eventually([&] { return state.stretchAhead.outcome() == Outcome::Stored; }));
    // Nothing the producer or the host sees moved: no status, message, progress or results,
    // no parameter reported, and the results are still stale.
    EXPECT_EQ(status(), StatusCode::Idle);
    EXPECT_EQ(state.progressValue.load(), 0.0f);
    EXPECT_EQ(state.currentResults.load(), nullptr);
    EXPECT_EQ(state.hostNotifyMask.load(), 0u);
    EXPECT_TRUE(state.dirtyFlag.load());
    {
        MutexLock lock(state.stateMutex);
        EXPECT_EQ(state.statusMessage, "antes");
        EXPECT_EQ(state.requestSerial, 0u);
        EXPECT_EQ(state.outcome, ensemble::Outcome::None);
    }
    // Still nothing a while later: it is not started again for the same selection.
    std::this_thread::sleep_for(2 * kStretchAheadSettle);
    EXPECT_EQ(state.stretchAhead.outcome(), Outcome::Stored);
    EXPECT_EQ(state.currentResults.load(), nullptr);

    create();
    expectResultsOfAColdRun();
}

TEST_F(StretchAheadWorker, AnEditAbandonsItAndTheNextCreateIsRight) {
    ASSERT_TRUE(eventually([&] { return state.stretchAhead.isFor(inputs()); }));
    // A new start: the fragment's tempo is no longer known, so nothing starts ahead again.
    setParam(kStart, 2.0f);
    ASSERT_TRUE(eventually([&] { return state.stretchAhead.outcome() == Outcome::Abandoned; }));
    EXPECT_EQ(state.currentResults.load(), nullptr);

    setParam(kSourceBpm, 121.0f);
    create();
    expectResultsOfAColdRun();
}

TEST_F(StretchAheadWorker, CreateWhileItRunsTakesItOver) {
    ASSERT_TRUE(eventually([&] { return state.stretchAhead.isFor(inputs()); }));
    create();
    expectResultsOfAColdRun();
    EXPECT_EQ(state.stretchAhead.outcome(), Outcome::TakenOver);
}

TEST_F(StretchAheadWorker, AnotherCommandAbandonsIt) {
    ASSERT_TRUE(eventually([&] { return state.stretchAhead.isFor(inputs()); }));
    {
        MutexLock lock(state.stateMutex);
        requestAnalyze(state, 3);
    }
    ASSERT_TRUE(eventually([&] { return state.stretchAhead.outcome() == Outcome::Abandoned; }));
    ASSERT_TRUE(eventually([&] { return status() != StatusCode::Busy; }));
}

} // namespace
