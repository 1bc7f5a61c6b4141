/*
 * Runs Analyze jobs through runJob on an EngineState that is fresh for each test, then reads back
 * what the job left there. The fixture plants recognisable values first, so a job that publishes
 * nothing can be told from one that does. Three endings are covered: an estimate that is applied,
 * a failure or cancellation that is reported and still advances the estimate counter, and a
 * superseded job that leaves no trace. Which ending applies depends on the generation copied into
 * the job, so tests that supersede a job raise the state's generation after building it.
 */
#include "engine/BpmEstimator.hpp"
#include "engine/EngineState.hpp"
#include "engine/Messages.hpp"
#include "engine/Selection.hpp"
#include "engine/StatusText.hpp"
#include "engine/WorkerTestAccess.hpp"
#include "support/CaseNames.hpp"
#include "synth/SynthAudio.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace ensemble;

namespace {

const std::string kAppliedTail = kMsgBpmEstimatedAppliedEnd;

class AnalyzeJob : public ::testing::Test {
protected:
    // A clean dirty flag, the text "antes" and Busy are the marks a dropped job must leave in
    // place; a job that publishes replaces the message and the status.
    AnalyzeJob() {
        state.dirtyFlag.store(false);
        state.statusMessage = "antes";
        state.setStatus(StatusCode::Busy);
    }

    /** The job as the worker takes it: the song, a snapshot marking start..end, the generation. */
    Job analyzeJob(std::shared_ptr<const Audio> song, float start, float end) {
        Job job;
        job.kind = JobKind::Analyze;
        job.song = std::move(song);
        for (int i = 0; i < kParameterCount; ++i)
            job.params[i] = state.param(i);
        // The selection is set in the job's snapshot only; the state's own start and end stay as
        // they were.
        job.params[kStart] = start;
        job.params[kEnd] = end;
        // Taken when the job is built, so a later increment of state.generation makes this job out
        // of date.
        job.generation = state.generation.load();
        return job;
    }

    static std::shared_ptr<const Audio> drums(double bpm, double seconds = 10.0) {
        return std::make_shared<const Audio>(synth::drumLoop(44100, seconds, bpm));
    }

    /** What the job must store for this song and selection. */
    static float storedFor(const Job& job) {
        // Goes through the same extraction, estimate and rounding functions the tests expect of
        // the job. Equality with it therefore checks what the job publishes, not how good the
        // estimate is.
        const std::atomic<bool> notCancelled{false};
        return storedSourceBpm(estimateBpm(extractSelection(*job.song, job.params), notCancelled));
    }

    /** The estimate counter and flag as earlier analyses left them. */
    void setEstimates(uint32_t counter, bool applied) {
        MutexLock lock(state.stateMutex);
        state.estimateCounter = counter;
        state.estimateApplied = applied;
    }

    /** What the editor reads back, taken under the lock as the plug-in takes it. */
    InfoRecord info() { return currentInfoRecord(state); }

    // The counter and flag are parameters because the two users differ: a reported failure moves
    // the counter on and clears the flag, a superseded job changes neither. In both cases source
    // BPM must hold its value and no host notification may be pending.
    void expectUntouched(float sourceBpm, uint32_t counter, bool applied) {
        EXPECT_EQ(state.param(kSourceBpm), sourceBpm);
        const InfoRecord record = info();
        EXPECT_EQ(record.estimateCounter, counter);
        EXPECT_EQ(record.estimateApplied != 0, applied);
        EXPECT_EQ(state.hostNotifyMask.load(), 0u);
    }

    EngineState state;
};

TEST_F(AnalyzeJob, AppliesTheRoundedEstimateToSourceBpm) {
    const Job job = analyzeJob(drums(128), 1.0f, 9.0f);
    const float expected = storedFor(job);
    // These two checks guard the test itself: the estimate must be near the real tempo, and it
    // must differ from the value already stored, or the notification expected below would prove
    // nothing.
    ASSERT_NEAR(expected, 128.0f, 0.5f);
    ASSERT_NE(expected, state.param(kSourceBpm));

    runJob(state, job);

    EXPECT_EQ(state.param(kSourceBpm), expected);
    // Equality with the single bit also shows that no other parameter was announced.
    EXPECT_EQ(state.hostNotifyMask.load(), notifyBit(kSourceBpm));
    EXPECT_TRUE(info().estimateApplied);
    EXPECT_EQ(info().estimateCounter, 1u);
    EXPECT_TRUE(state.dirtyFlag.load());
    EXPECT_EQ(state.statusCode.load(), static_cast<int32_t>(StatusCode::Ready));
    EXPECT_EQ(info().message, kMsgBpmEstimated + formatFloat(expected) + kAppliedTail);
}

TEST_F(AnalyzeJob, SameValueAgainDoesNotNotifyTheHostButCountsTheEstimate) {
    const Job job = analyzeJob(drums(100), 0.0f, 8.0f);
    // Stores the coming result in advance, so the job finds nothing to change. The counter must
    // still go from 4 to 5 and the flag turn true, which is how a repeated estimate stays visible.
    state.paramValues[kSourceBpm].store(storedFor(job));
    setEstimates(4, false);

    runJob(state, job);

    EXPECT_EQ(state.hostNotifyMask.load(), 0u);
    EXPECT_EQ(info().estimateCounter, 5u);
    EXPECT_TRUE(info().estimateApplied);
    EXPECT_EQ(state.statusCode.load(), static_cast<int32_t>(StatusCode::Ready));
}

TEST_F(AnalyzeJob, MessageShowsTheStoredValue) {
    // A click track at 60 BPM is stored as 60: the message carries "60", not the raw estimate.
    auto clicks = std::make_shared<const Audio>(synth::clickTrack(48000, 8.0, 60));
    runJob(state, analyzeJob(clicks, 0.0f, 8.0f));
    EXPECT_EQ(state.param(kSourceBpm), 60.0f);
    EXPECT_EQ(info().message, kMsgBpmEstimated + std::string("60") + kAppliedTail);
}

TEST_F(AnalyzeJob, SupersededEstimateIsDropped) {
    const Job job = analyzeJob(drums(128), 0.0f, 8.0f);
    state.generation.fetch_add(1); // a newer command arrived while the job ran
    // The flag starts true, so a dropped job that cleared it would show.
    setEstimates(0, true);

    runJob(state, job);

    expectUntouched(100.0f, 0, true);
    EXPECT_FALSE(state.dirtyFlag.load());
    EXPECT_EQ(state.statusCode.load(), static_cast<int32_t>(StatusCode::Busy));
    EXPECT_EQ(info().message, "antes");
}

// One way for an analysis to fail; `name` becomes the test's suffix, and `status` and `message`
// are what must be published.
struct FailureCase {
    const char* name;
    float start, end;
    bool silent;
    bool cancelled;
    StatusCode status;
    const char* message;
};

class AnalyzeJobFailure : public AnalyzeJob, public ::testing::WithParamInterface<FailureCase> {};

// Starts from counter 2 with the flag set, so each case must end at 3 with the flag cleared. The
// two short cases fail for different reasons: 2.0 to 3.9 is 1.9 s, enough for a selection but not
// for a tempo, while 1.0 to 1.2 is only 0.2 s and is refused as a selection.
TEST_P(AnalyzeJobFailure, AdvancesTheCounterAndKeepsSourceBpm) {
    const FailureCase& c = GetParam();
    auto song = c.silent ? std::make_shared<const Audio>(synth::silence(44100, 10.0)) : drums(128);
    const Job job = analyzeJob(song, c.start, c.end);
    setEstimates(2, true);
    // Set before the run; the Cancelled case relies on runJob not clearing it at the start.
    state.cancelFlag.store(c.cancelled);

    runJob(state, job);

    expectUntouched(100.0f, 3, false);
    EXPECT_EQ(state.statusCode.load(), static_cast<int32_t>(c.status));
    EXPECT_EQ(info().message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Published, AnalyzeJobFailure,
    ::testing::Values(
        FailureCase{"Silence", 0.0f, 4.0f, true, false, StatusCode::Failed, kMsgBpmSilent},
        FailureCase{"TooShortForTempo", 2.0f, 3.9f, false, false, StatusCode::Failed, kMsgBpmTooShort},
        FailureCase{"SelectionTooShort", 1.0f, 1.2f, false, false, StatusCode::Failed, kMsgSelectionTooShort},
        FailureCase{"Cancelled", 0.0f, 8.0f, false, true, StatusCode::Cancelled, kMsgCancelled}),
    testsupport::namedBy(&FailureCase::name));

TEST_F(AnalyzeJob, NoSongFailsAndStillCountsTheEstimate) {
    setEstimates(0, true);
    runJob(state, analyzeJob(nullptr, 0.0f, 8.0f));
    expectUntouched(100.0f, 1, false);
    EXPECT_EQ(state.statusCode.load(), static_cast<int32_t>(StatusCode::Failed));
    EXPECT_EQ(info().message, kMsgLoadSongFirst);
}

TEST_F(AnalyzeJob, SupersededFailureIsDropped) {
    const Job job = analyzeJob(std::make_shared<const Audio>(synth::silence(44100, 5.0)), 0.0f, 4.0f);
    // The generation outranks the failure: silence would normally be reported and counted, but
    // here the counter stays 0 and the old message remains.
    state.generation.fetch_add(1);
    runJob(state, job);
    expectUntouched(100.0f, 0, false);
    EXPECT_EQ(state.statusCode.load(), static_cast<int32_t>(StatusCode::Busy));
    EXPECT_EQ(info().message, "antes");
}

} // namespace
