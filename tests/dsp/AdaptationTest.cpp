#include "dsp/Adaptation.hpp"
#include "AdaptationTestSignals.hpp"
#include "dsp/BpmEstimator.hpp"
#include "support/CaseNames.hpp"
#include "support/Checks.hpp"
#include "support/Unprivileged.hpp"
#include "synth/SynthAudio.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

namespace ensemble {
namespace {

using testing::findOnsets;
using testing::makeSine;
using testing::measureFrequency;

std::atomic<bool> noCancel{false};

double bpmRatio(float sourceBpm, float tempo) {
    return static_cast<double>(sourceBpm / tempo);
}

std::optional<DspError> failureOf(const Audio& input, double ratio, float semitones,
                                  const std::atomic<bool>& cancel = noCancel) {
    return testsupport::dspFailureOf([&] { adaptTempoAndPitch(input, cancel, ratio, semitones); });
}

// The library normally runs on a thread of its own; a process that cannot start one (a process
// limit) still gets its stretch, run on the caller's thread, and the very same one; a long one
// in two parts has both made there, one after the other.
TEST(AdaptationTest, WithoutAThreadToSpareTheStretchRunsOnTheCaller) {
    for (const uint64_t frames : {uint64_t{20000}, uint64_t{5 * 44100}}) {
        SCOPED_TRACE(frames);
        const Audio input = makeSine(44100, frames, 440.0);
        const Audio expected = adaptTempoAndPitch(input, noCancel, 1.25, 2.0f, StretchPasses::TwoWhenLong);
        testsupport::expectAsOrdinaryUser(testsupport::NewThreads::Fail, [&]() -> std::string {
            try {
                const Audio output =
                    adaptTempoAndPitch(input, noCancel, 1.25, 2.0f, StretchPasses::TwoWhenLong);
                return testsupport::sameBits(output, expected) ? ""
                                                               : "the stretch differs from the threaded one";
            } catch (const std::exception& error) {
                return std::string("the stretch failed: ") + error.what();
            }
        });
    }
}

TEST(AdaptationTest, UnchangedTempoAndPitchIsABitExactCopy) {
    Audio input = makeSine(44100, 3000, 440.0);
    input.samples[10] = -0.0f;
    input.samples[11] = std::numeric_limits<float>::denorm_min();
    const Audio output = adaptTempoAndPitch(input, noCancel, bpmRatio(128.0f, 128.0f), 0.0f);
    EXPECT_EQ(output.rate, 44100u);
    ASSERT_EQ(output.samples.size(), input.samples.size());
    EXPECT_EQ(std::memcmp(output.samples.data(), input.samples.data(), input.samples.size() * sizeof(float)),
              0);
}

struct LengthCase {
    uint32_t rate;
    uint64_t frames;
    float sourceBpm;
    float tempo;
    float semitones;
    uint64_t expectedFrames;
};

class AdaptationLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(AdaptationLengthTest, GivesExactlyTheRoundedFrameCountAtTheInputRate) {
    const LengthCase c = GetParam();
    const Audio input = makeSine(c.rate, c.frames, 220.0);
    const Audio output = adaptTempoAndPitch(input, noCancel, bpmRatio(c.sourceBpm, c.tempo), c.semitones);
    EXPECT_EQ(output.rate, c.rate);
    EXPECT_EQ(output.frames(), c.expectedFrames);
    EXPECT_EQ(output.samples.size() % 2, 0u);
    if (c.frames >= 4096) {
        EXPECT_GT(testing::peakOf(output), 0.2f) << "the stretch produced silence";
    }
}

INSTANTIATE_TEST_SUITE_P(AdaptationLengths, AdaptationLengthTest,
                         ::testing::Values(
                             // 100 BPM to 120: llround(44100 × 0.8333333134651184).
                             LengthCase{44100, 44100, 100.0f, 120.0f, 0.0f, 36750},
                             // The ratio limits themselves are accepted.
                             LengthCase{44100, 8000, 60.0f, 120.0f, 0.0f, 4000},
                             LengthCase{48000, 8000, 240.0f, 120.0f, 0.0f, 16000},
                             // A pure transposition still goes through the stretch and keeps the length.
                             LengthCase{48000, 12345, 120.0f, 120.0f, 3.0f, 12345},
                             // Inputs too short for the library still come back at the exact length, padded.
                             LengthCase{44100, 10, 100.0f, 120.0f, 0.0f, 8},
                             LengthCase{44100, 0, 100.0f, 120.0f, 0.0f, 0}),
                         [](const ::testing::TestParamInfo<LengthCase>& info) {
                             const LengthCase& c = info.param;
                             return testsupport::nameOf(c.frames, "frames at", c.rate, "from", c.sourceBpm,
                                                        "to", c.tempo, "up", c.semitones);
                         });

TEST(AdaptationTest, RejectsRatiosAndPitchesOutsideTheContractInOrder) {
    const Audio input = makeSine(44100, 2048, 440.0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(failureOf(input, bpmRatio(50.0f, 120.0f), 0.0f), DspError::TempoRatioOutOfRange);
    EXPECT_EQ(failureOf(input, 2.0001, 0.0f), DspError::TempoRatioOutOfRange);
    EXPECT_EQ(failureOf(input, inf, 0.0f), DspError::TempoRatioOutOfRange);
    // A NaN ratio passes the range test and fails the finiteness test; a bad ratio beats a bad pitch.
    EXPECT_EQ(failureOf(input, std::nan(""), 0.0f), DspError::TempoOrPitchInvalid);
    EXPECT_EQ(failureOf(input, 1.0, nan), DspError::TempoOrPitchInvalid);
    EXPECT_EQ(failureOf(input, 1.0, std::numeric_limits<float>::infinity()), DspError::TempoOrPitchInvalid);
    EXPECT_EQ(failureOf(input, 3.0, nan), DspError::TempoRatioOutOfRange);
}

TEST(AdaptationTest, NonFiniteInputFailsAsAStretchFailure) {
    Audio input = makeSine(44100, 4096, 440.0);
    input.samples[1001] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(failureOf(input, 0.9, 0.0f), DspError::StretchFailed);
}

TEST(AdaptationTest, ASetCancelFlagStopsTheStretch) {
    const Audio input = makeSine(44100, 4096, 440.0);
    std::atomic<bool> cancel{true};
    EXPECT_EQ(failureOf(input, 0.9, 0.0f, cancel), DspError::Cancelled);
}

// A cancel that arrives while the library is busy ends the call; the given-up work finishes on
// its own, and the stretches after it give the same samples as ever. A long stretch in two parts
// has both given up.
TEST(AdaptationTest, ACancelDuringTheStretchLeavesLaterStretchesIntact) {
    for (const double seconds : {2.0, 5.0}) {
        SCOPED_TRACE(seconds);
        const Audio input = synth::clickTrack(44100, seconds, 150.0);
        const StretchPasses passes = StretchPasses::TwoWhenLong;
        const Audio before = adaptTempoAndPitch(input, noCancel, 0.8, 3.0f, passes);
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::atomic<bool> cancel{false};
            std::thread canceller([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
                cancel.store(true);
            });
            const std::optional<DspError> failure =
                testsupport::dspFailureOf([&] { adaptTempoAndPitch(input, cancel, 0.8, 3.0f, passes); });
            canceller.join();
            EXPECT_TRUE(!failure || *failure == DspError::Cancelled) << DspFailure(*failure).what();
        }
        const Audio after = adaptTempoAndPitch(input, noCancel, 0.8, 3.0f, passes);
        ASSERT_EQ(after.samples.size(), before.samples.size());
        EXPECT_EQ(
            std::memcmp(after.samples.data(), before.samples.data(), after.samples.size() * sizeof(float)),
            0);
    }
}

// One pass and two parts alike: neither the threads nor the cut depend on timing.
TEST(AdaptationTest, SameInputGivesTheSameSamples) {
    for (const StretchPasses passes : {StretchPasses::One, StretchPasses::TwoWhenLong}) {
        const Audio input = synth::clickTrack(44100, 4.5, 150.0);
        const Audio first = adaptTempoAndPitch(input, noCancel, 1.25, -2.0f, passes);
        const Audio second = adaptTempoAndPitch(input, noCancel, 1.25, -2.0f, passes);
        ASSERT_EQ(first.samples.size(), second.samples.size());
        EXPECT_EQ(
            std::memcmp(first.samples.data(), second.samples.data(), first.samples.size() * sizeof(float)),
            0);
    }
}

TEST(AdaptationTest, TranspositionLandsOnTheEqualTemperedPitch) {
    struct Case {
        float semitones;
        double ratio;
        double expectedHz;
    };
    for (const Case c : {Case{3.0f, 1.0, 523.2511}, Case{-12.0f, 0.8, 220.0}}) {
        const Audio input = makeSine(44100, 44100, 440.0);
        const Audio output = adaptTempoAndPitch(input, noCancel, c.ratio, c.semitones);
        const uint64_t frames = output.frames();
        const double hz = measureFrequency(output, frames / 5, frames * 4 / 5);
        const double cents = 1200.0 * std::log2(hz / c.expectedHz);
        EXPECT_LT(std::abs(cents), 3.0) << c.semitones << " st measured " << hz << " Hz";
    }
}

TEST(AdaptationTest, ClicksAt100BpmComeOutAt120BpmWhereTheyBelong) {
    const Audio input = synth::clickTrack(44100, 3.0, 100.0);
    const Audio output = adaptTempoAndPitch(input, noCancel, bpmRatio(100.0f, 120.0f), 0.0f);
    const std::vector<uint64_t> onsets = findOnsets(output, 0.1f, 44100 / 10);
    ASSERT_EQ(onsets.size(), 5u);
    // Each click sits on the 120 BPM grid from frame 0; a latency-trim mistake would be ≥ 23 ms off.
    for (size_t k = 0; k < onsets.size(); ++k)
        EXPECT_NEAR(onsets[k] / 44100.0, k * 0.5, 0.015) << "click " << k;
    const double span = double(onsets.back() - onsets.front()) / 44100.0;
    EXPECT_NEAR(60.0 * double(onsets.size() - 1) / span, 120.0, 1.0);
    EXPECT_NEAR(estimateBpm(output, noCancel), 120.0f, 1.0f);
}

} // namespace
} // namespace ensemble
