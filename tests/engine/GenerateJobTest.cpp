/*
 * Runs Generate jobs through runJob on a fresh EngineState and checks what becomes visible: the
 * published results, status, message, progress and dirty flag. Each job is a snapshot of the
 * state's parameters and generation, so a test changes the state first and builds the job
 * afterwards, except where it wants the job to be out of date. A successful run replaces the
 * results and clears the dirty flag, while the superseded, cancelled and failed runs tested here
 * leave both alone. One test also compares a run that reuses the stretch cache with a direct call
 * that starts from nothing.
 */
#include "engine/EngineState.hpp"
#include "engine/Messages.hpp"
#include "engine/ProposalGenerator.hpp"
#include "engine/Selection.hpp"
#include "engine/StatusText.hpp"
#include "engine/WorkerTestAccess.hpp"
#include "support/Checks.hpp"
#include "synth/SynthAudio.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace ensemble;

namespace {

class GenerateJob : public ::testing::Test {
protected:
    GenerateJob() {
        // As the "generate" command leaves things: dirty, busy, progress 0.
        state.dirtyFlag.store(true);
        state.setStatus(StatusCode::Busy);
        state.statusMessage = "antes";
        // Selects the first second of the 1.5 s song; with the tempos below the stretch ratio is
        // 120 / 110.
        state.paramValues[kEnd].store(1.0f);
        state.paramValues[kSourceBpm].store(120.0f);
        state.paramValues[kTempo].store(110.0f);
        state.paramValues[kPitch].store(-1.0f);
        state.paramValues[kMode].store(1.0f);
    }

    // Copies the parameters at the moment of the call, so values stored in the state later do not
    // reach the job.
    Job generateJob() {
        Job job;
        job.kind = JobKind::Generate;
        job.song = song;
        for (int i = 0; i < kParameterCount; ++i)
            job.params[i] = state.param(i);
        job.generation = state.generation.load();
        job.sourceTempoKnown = true; // the fixture's source_bpm, as if set by hand
        return job;
    }

    StatusCode status() const { return static_cast<StatusCode>(state.statusCode.load()); }

    std::shared_ptr<const Audio> song = std::make_shared<const Audio>(synth::drumLoop(44100, 1.5, 120.0));
    EngineState state;
};

TEST_F(GenerateJob, PublishesTheResultsAndReportsReady) {
    runJob(state, generateJob());
    EXPECT_EQ(status(), StatusCode::ResultsReady);
    EXPECT_EQ(currentInfoRecord(state).message, kMsgResultsReady);
    EXPECT_FALSE(state.dirtyFlag.load());
    EXPECT_EQ(state.progressValue.load(), 100.0f);
    const GenerationResult* published = state.currentResults.load();
    ASSERT_NE(published, nullptr);
    // The fixture leaves kSlices at its default, which gives 8 slices.
    EXPECT_EQ(published->slices.size(), 8u);
    EXPECT_EQ(published->results[0].frames(), 48109u); // llround(44100 × 120 / 110)
}

TEST_F(GenerateJob, ASecondRunWithAnotherSeedReusesTheStretchAndMatchesAColdRun) {
    runJob(state, generateJob());
    // Without a filled cache the second run would be cold too, and the comparison below would show
    // nothing about reuse.
    ASSERT_TRUE(state.stretchCache.valid);
    // Kept for comparing addresses only; it is not dereferenced after the second run.
    const GenerationResult* first = state.currentResults.load();
    // Only the seed changes. Selection, tempos and pitch stay the same, so the cached stretch
    // still fits.
    state.paramValues[kSeed].store(77.0f);
    // Raised before the job is built, so the second job carries the current generation and is not
    // dropped.
    state.generation.fetch_add(1);
    const Job second = generateJob();
    runJob(state, second);
    const GenerationResult* warm = state.currentResults.load();
    ASSERT_NE(warm, nullptr);
    EXPECT_NE(warm, first);
    EXPECT_EQ(status(), StatusCode::ResultsReady);

    const std::atomic<bool> notCancelled{false};
    // Gets the song and the parameters but not the state, so the cache cannot influence it.
    const GenerationResult cold = generateProposals(*song, second.params, notCancelled);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(testsupport::sameBits(warm->results[i], cold.results[i])) << "result " << i;
    // Stops the test on a size mismatch, before the loop would index past the shorter list.
    ASSERT_EQ(warm->slices.size(), cold.slices.size());
    for (size_t j = 0; j < cold.slices.size(); ++j)
        EXPECT_TRUE(testsupport::sameBits(warm->slices[j], cold.slices[j])) << "slice " << j;
}

TEST_F(GenerateJob, ASupersededRunPublishesNothing) {
    Job job = generateJob();
    state.generation.fetch_add(1); // a newer command came in meanwhile
    runJob(state, job);
    EXPECT_EQ(state.currentResults.load(), nullptr);
    EXPECT_EQ(status(), StatusCode::Busy);
    EXPECT_EQ(currentInfoRecord(state).message, "antes");
    EXPECT_TRUE(state.dirtyFlag.load());
}

TEST_F(GenerateJob, ACancelledRunPublishesNoResults) {
    state.cancelFlag.store(true);
    runJob(state, generateJob());
    EXPECT_EQ(state.currentResults.load(), nullptr);
    EXPECT_EQ(status(), StatusCode::Cancelled);
    EXPECT_EQ(currentInfoRecord(state).message, kMsgCancelled);
    EXPECT_TRUE(state.dirtyFlag.load());
}

TEST_F(GenerateJob, AFailureKeepsThePreviousResults) {
    runJob(state, generateJob());
    const GenerationResult* previous = state.currentResults.load();
    // 0.1 s is too short a selection, so the second job fails after a first one has succeeded.
    state.paramValues[kEnd].store(0.1f);
    // The first run cleared the flag. Setting it again lets the last check show that a failure
    // does not clear it.
    state.dirtyFlag.store(true);
    runJob(state, generateJob());
    EXPECT_EQ(status(), StatusCode::Failed);
    EXPECT_EQ(currentInfoRecord(state).message, kMsgSelectionTooShort);
    EXPECT_EQ(state.currentResults.load(), previous);
    EXPECT_TRUE(state.dirtyFlag.load());
}

TEST_F(GenerateJob, WithoutASongItAsksForOne) {
    Job job = generateJob();
    // Drops only the job's reference; the fixture still holds the song.
    job.song.reset();
    runJob(state, job);
    EXPECT_EQ(status(), StatusCode::Failed);
    EXPECT_EQ(currentInfoRecord(state).message, kMsgLoadSongFirst);
}

} // namespace
