#include "dsp/StretchSplit.hpp"
#include "AdaptationTestSignals.hpp"
#include "dsp/Adaptation.hpp"
#include "support/CaseNames.hpp"
#include "synth/SynthAudio.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace ensemble {
namespace {

std::atomic<bool> noCancel{false};
constexpr uint32_t kRate = 44100;

Audio noise(uint64_t frames, float gain) {
    synth::Noise source(11);
    Audio audio;
    audio.rate = kRate;
    audio.samples.resize(2 * frames);
    for (float& x : audio.samples)
        x = gain * static_cast<float>(source.next());
    return audio;
}

size_t framesOf(double seconds) {
    return static_cast<size_t>(std::llround(seconds * kRate));
}

// The split plan: the second part runs from before the cut to the end, the first from the start
// to a little after it, and the cut falls where the input is quietest, near the middle.

TEST(StretchSplitPlanTest, StartsAtFourSeconds) {
    EXPECT_FALSE(planStretchSplit(noise(framesOf(4.0) - 1, 0.3f)));
    EXPECT_TRUE(planStretchSplit(noise(framesOf(4.0), 0.3f)));
}

TEST(StretchSplitPlanTest, CutsInTheQuietestTwentyMillisecondsNearTheBalancedPoint) {
    const size_t frames = framesOf(6.0) + 123;
    // Where both parts, with what each takes along, are equally long.
    const double balanced = (static_cast<double>(frames) + framesOf(0.25) - framesOf(0.1)) / 2.0;
    struct Case {
        double gapFromBalanced; // seconds from the balanced point to the start of a 20 ms gap
        bool cutInTheGap;
    };
    for (const Case c : {Case{-0.09, true}, Case{-0.01, true}, Case{0.07, true}, Case{0.3, false}}) {
        Audio input = noise(frames, 0.3f);
        const size_t gapStart = static_cast<size_t>(balanced + c.gapFromBalanced * kRate);
        // Not quite silent, so the quietest place is the gap and not just any frame of it.
        for (size_t k = gapStart; k < gapStart + framesOf(0.02); ++k)
            input.samples[2 * k] = input.samples[2 * k + 1] = 0.001f * input.samples[2 * k];
        const auto split = planStretchSplit(input);
        ASSERT_TRUE(split);
        SCOPED_TRACE(testsupport::nameOf("gap at", c.gapFromBalanced, "s"));
        EXPECT_LE(std::abs(static_cast<double>(split->cut) - balanced), framesOf(0.1) + 1.0);
        const bool inGap = split->cut >= gapStart && split->cut < gapStart + framesOf(0.02);
        EXPECT_EQ(inGap, c.cutInTheGap) << "cut at " << split->cut << ", gap from " << gapStart;
        if (c.cutInTheGap) { // centred on the gap's 20 ms
            EXPECT_NEAR(static_cast<double>(split->cut), gapStart + framesOf(0.01), 1.0);
        }
        EXPECT_EQ(split->firstEnd, split->cut + framesOf(0.1));
        EXPECT_GE(split->cut - split->secondStart, framesOf(0.2));
        EXPECT_LE(split->cut - split->secondStart, framesOf(0.3));
    }
}

// The stretch in two parts against the same stretch in one pass.

struct SplitCase {
    const char* fixture;
    uint64_t frames;
    double ratio;
    float semitones;
};

Audio fixtureOf(const SplitCase& c) {
    return std::string(c.fixture) == "sine" ? testing::makeSine(kRate, c.frames, 440.0)
                                            : noise(c.frames, 0.3f);
}

/** The largest second difference (what a click or a step shows as) of either channel. */
float largestBend(const Audio& audio, size_t from, size_t to) {
    float largest = 0.0f;
    for (size_t k = from + 2; k < to; ++k)
        for (size_t ch = 0; ch < 2; ++ch) {
            const float* x = audio.samples.data() + ch;
            largest = std::max(largest, std::abs(x[2 * k] - 2.0f * x[2 * (k - 1)] + x[2 * (k - 2)]));
        }
    return largest;
}

class StretchSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(StretchSplitTest, IsExactAndMatchesTheOnePassUpToTheSeamWithoutAClick) {
    const SplitCase c = GetParam();
    const Audio input = fixtureOf(c);
    const Audio whole = adaptTempoAndPitch(input, noCancel, c.ratio, c.semitones, StretchPasses::One);
    const Audio parts = adaptTempoAndPitch(input, noCancel, c.ratio, c.semitones, StretchPasses::TwoWhenLong);
    ASSERT_EQ(parts.rate, kRate);
    ASSERT_EQ(parts.frames(), static_cast<uint64_t>(std::llround(c.frames * c.ratio)));
    ASSERT_EQ(whole.frames(), parts.frames());

    const auto split = planStretchSplit(input);
    ASSERT_TRUE(split);
    const size_t seam = static_cast<size_t>(std::llround(split->cut * c.ratio));
    const size_t fadeStart = seam - framesOf(0.005) / 2;
    size_t firstDifference = 0;
    while (firstDifference < whole.samples.size() &&
           whole.samples[firstDifference] == parts.samples[firstDifference])
        ++firstDifference;
    EXPECT_EQ(firstDifference / 2, fadeStart)
        << "the first part must be the one pass's own, up to the crossfade";

    // A click at the seam bends the waveform far more sharply than the one pass ever does
    // around there (joined without the crossfade, the two sine parts step by up to 0.5).
    const size_t around = framesOf(0.05);
    const float seamBend = largestBend(parts, seam - framesOf(0.005), seam + framesOf(0.005));
    const float ownBend = largestBend(whole, seam - around, seam + around);
    EXPECT_LE(seamBend, 2.0f * ownBend);
}

INSTANTIATE_TEST_SUITE_P(StretchSplits, StretchSplitTest,
                         ::testing::Values(SplitCase{"sine", framesOf(5.0) + 17, 0.8, 0.0f},
                                           SplitCase{"sine", framesOf(5.0) + 17, 1.25, 3.0f},
                                           SplitCase{"noise", framesOf(4.0), 0.8, 3.0f},
                                           SplitCase{"noise", framesOf(6.5) + 1, 1.25, 0.0f},
                                           SplitCase{"noise", framesOf(4.5), 0.5, -5.0f},
                                           SplitCase{"noise", framesOf(4.5), 2.0, 0.0f}),
                         [](const ::testing::TestParamInfo<SplitCase>& info) {
                             const SplitCase& c = info.param;
                             return testsupport::nameOf(c.fixture, c.frames, "frames ratio", c.ratio, "up",
                                                        c.semitones);
                         });

// Below four seconds the two-part stretch is the one pass, bit for bit.
TEST(StretchSplitTest, ShorterInputsKeepTheOnePass) {
    const Audio input = noise(framesOf(4.0) - 1, 0.3f);
    const Audio whole = adaptTempoAndPitch(input, noCancel, 0.8, 3.0f, StretchPasses::One);
    const Audio stretched = adaptTempoAndPitch(input, noCancel, 0.8, 3.0f, StretchPasses::TwoWhenLong);
    ASSERT_EQ(whole.samples.size(), stretched.samples.size());
    EXPECT_TRUE(std::equal(whole.samples.begin(), whole.samples.end(), stretched.samples.begin()));
}

} // namespace
} // namespace ensemble
