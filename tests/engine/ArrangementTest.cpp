/*
 * Checks how slices are put in order and rendered into a proposal. Orders are compared with a
 * fixed table and with general properties, and the random draws behind the shuffles are followed
 * output by output against a second generator. Rendering is tested with constant or numbered
 * slices at 1000 Hz, where a millisecond is one frame, so fades, cuts and delays can be read off
 * single samples. The last test runs the three proposals together and compares them with separate
 * renders.
 */
#include "engine/Arrangement.hpp"
#include "engine/Messages.hpp"
#include "support/CaseNames.hpp"
#include "synth/SynthAudio.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace ensemble {
namespace {

using Order = std::vector<uint32_t>;

// The entry at position i of an order is the slice that plays in slot i. Proposals are numbered
// from 1.
struct OrderCase {
    int mode;
    uint32_t seed;
    uint32_t sliceCount;
    Order proposal1, proposal2, proposal3;
};

class SlotOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SlotOrderTest, MatchesTheTable) {
    const OrderCase c = GetParam();
    EXPECT_EQ(slotOrder(c.mode, c.seed, 1, c.sliceCount), c.proposal1);
    EXPECT_EQ(slotOrder(c.mode, c.seed, 2, c.sliceCount), c.proposal2);
    EXPECT_EQ(slotOrder(c.mode, c.seed, 3, c.sliceCount), c.proposal3);
}

// Mode 0 keeps the order but repeats a slice in each group of four, in the third slot for proposal
// 2 and the fourth for proposal 3. Mode 1 swaps the middle pair of each four in proposal 1 and
// shuffles in the others. Mode 2 takes slot plus proposal, wrapped at the slice count, and one
// less in the third slot of each four: with 4 slices, proposal 3 gives 3, 4 → 0, 5 - 1 → 0 and 6 →
// 2.
INSTANTIATE_TEST_SUITE_P(
    ArrangementOrders, SlotOrderTest,
    ::testing::Values(
        OrderCase{0, 1, 4, {0, 1, 2, 3}, {0, 1, 1, 3}, {0, 1, 2, 2}},
        OrderCase{0, 1, 8, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 1, 3, 4, 5, 5, 7}, {0, 1, 2, 2, 4, 5, 6, 6}},
        OrderCase{1, 1, 4, {0, 2, 1, 3}, {2, 3, 0, 1}, {0, 3, 2, 1}},
        OrderCase{1, 1, 8, {0, 2, 1, 3, 4, 6, 5, 7}, {2, 7, 6, 1, 3, 4, 5, 0}, {0, 4, 5, 2, 1, 7, 3, 6}},
        OrderCase{1, 0, 8, {0, 2, 1, 3, 4, 6, 5, 7}, {2, 0, 1, 6, 3, 7, 5, 4}, {6, 1, 2, 4, 7, 5, 3, 0}},
        OrderCase{1, 9999, 8, {0, 2, 1, 3, 4, 6, 5, 7}, {7, 3, 1, 2, 4, 5, 0, 6}, {7, 5, 4, 0, 1, 6, 3, 2}},
        OrderCase{2, 1, 4, {1, 2, 2, 0}, {2, 3, 3, 1}, {3, 0, 0, 2}},
        OrderCase{2, 1, 8, {1, 2, 2, 4, 5, 6, 6, 0}, {2, 3, 3, 5, 6, 7, 7, 1}, {3, 4, 4, 6, 7, 0, 0, 2}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) {
        return testsupport::nameOf("mode", info.param.mode, "seed", info.param.seed, "slices",
                                   info.param.sliceCount);
    });

TEST(ArrangementTest, SeedChangesOnlyTheShuffles) {
    for (int mode : {0, 2})
        for (uint32_t n : {4u, 8u, 16u})
            for (int p = 1; p <= 3; ++p)
                EXPECT_EQ(slotOrder(mode, 0, p, n), slotOrder(mode, 9999, p, n))
                    << mode << " " << n << " " << p;
    // Proposal 2 is used because proposal 1 of this mode has the same order for the different
    // seeds in the table.
    EXPECT_NE(slotOrder(1, 0, 2, 16), slotOrder(1, 1, 2, 16));
    // A shuffle is a permutation.
    Order sorted = slotOrder(1, 4242, 3, 16);
    // Once sorted, a permutation of 16 slices reads 0 to 15, so a repeated or missing slice shows
    // at its index.
    std::sort(sorted.begin(), sorted.end());
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(sorted[i], i);
}

TEST(ArrangementTest, GeneratorIsTheStandardMersenneTwister) {
    std::mt19937 generator(5489u);
    // Skips 9999 outputs so that the next is the 10000th, whose value the C++ standard fixes for
    // this seed. The shuffled orders in the table depend on this sequence.
    generator.discard(9999);
    EXPECT_EQ(generator(), 4123659995u);
}

TEST(ArrangementTest, DrawTakesTheFirstInRangeLowBitsOneOutputPerTry) {
    // The upper bound d is itself a possible result. 1 and 15 fill their bit range, so no try is
    // rejected, while 2, 4 and 6 leave values over: for 2 the mask is 3, and a 3 must be drawn
    // again.
    for (uint32_t d : {1u, 2u, 4u, 6u, 15u}) {
        uint32_t bits = 0;
        // Finds the fewest bits that can hold d: for 4 it stops at 3, since 8 is the first power
        // of two not under 5.
        while ((1u << bits) < d + 1)
            ++bits;
        // Both start from the same seed and so give the same outputs, as long as the same number
        // has been taken from each.
        std::mt19937 drawn(77u), reference(77u);
        for (int draw = 0; draw < 50; ++draw) {
            uint32_t expected;
            do
                expected = static_cast<uint32_t>(reference()) & ((1u << bits) - 1);
            while (expected > d);
            ASSERT_EQ(drawUpTo(drawn, d), expected) << "d " << d << " draw " << draw;
        }
        // If the two generators agree on the next output, they stand at the same place. A draw
        // that took an extra output would shift the later slots of a shuffle.
        EXPECT_EQ(drawn(), reference()) << "a draw consumed more outputs than its tries";
    }
}

// Samples are interleaved in pairs, left first.
float leftAt(const Audio& audio, uint64_t frame) {
    return audio.samples[2 * frame];
}

TEST(ArrangementTest, ShortLengthKeepsTheFirstPartOfEachSlotFadedAtTheCut) {
    // Four 100-frame slots at 1000 Hz, fade 10 ms = 10 frames; length 25 keeps 25 frames.
    std::vector<Audio> slices(4, synth::constantAudio(1000, 100, 1.0f, 1.0f));
    // The fields are mode, seed, length in percent and fade in milliseconds.
    ArrangementSettings settings{0, 1, 25.0f, 10.0f};
    const Audio out = renderProposal(slices, settings, 1, 400, 1000);
    ASSERT_EQ(out.frames(), 400u);
    for (uint64_t slot = 0; slot < 4; ++slot) {
        const uint64_t base = slot * 100;
        EXPECT_EQ(leftAt(out, base), 0.0f);
        // The gain is the distance to the nearer end of the kept part divided by the 10 fade
        // frames, at most 1: frame 5 gives 0.5, and frame 12 is past both fades.
        EXPECT_FLOAT_EQ(leftAt(out, base + 5), 0.5f);
        EXPECT_EQ(leftAt(out, base + 12), 1.0f);
        EXPECT_FLOAT_EQ(leftAt(out, base + 19), 0.5f); // min(k, 24 - k) = 5
        EXPECT_EQ(leftAt(out, base + 24), 0.0f);
        for (uint64_t k = 25; k < 100; ++k)
            ASSERT_EQ(leftAt(out, base + k), 0.0f) << "slot " << slot << " frame " << k;
    }
}

TEST(ArrangementTest, OffBeatModeDelaysEachSliceByAQuarter) {
    std::vector<Audio> slices;
    for (int j = 0; j < 4; ++j) {
        Audio slice = synth::constantAudio(1000, 100, 0.0f, 0.0f);
        // The sample names its source: 2030 is frame 30 of slice 2. Whole numbers this small are
        // exact in a float, so the test can compare without a tolerance.
        for (uint64_t k = 0; k < 100; ++k)
            slice.samples[2 * k] = slice.samples[2 * k + 1] = float(j * 1000 + int(k));
        slices.push_back(slice);
    }
    ArrangementSettings settings{2, 1, 100.0f, 1.0f}; // fade 1 frame: only k = 0 and k = m - 1 faded
    const Audio out = renderProposal(slices, settings, 1, 400, 1000);
    const Order order{1, 2, 2, 0};
    for (uint64_t slot = 0; slot < 4; ++slot) {
        const uint64_t base = slot * 100;
        // A quarter of the 100-frame slot stays silent, which leaves room for slice frames 0 to
        // 74. The remaining 25 are dropped and must not run into the next slot.
        for (uint64_t k = 0; k < 25; ++k)
            ASSERT_EQ(leftAt(out, base + k), 0.0f);
        EXPECT_EQ(leftAt(out, base + 25), 0.0f); // faded first frame
        for (uint64_t k = 1; k < 74; ++k)
            ASSERT_EQ(leftAt(out, base + 25 + k), float(order[slot] * 1000 + k)) << slot << " " << k;
        EXPECT_EQ(leftAt(out, base + 99), 0.0f); // faded last frame, slice frame 74
    }
}

TEST(ArrangementTest, ALongSliceIsCutAtTheSlotEndWithAFreshFadeOut) {
    // 1001 frames give slots of 250, 250, 250 and 251 frames, each shorter than its slice.
    std::vector<Audio> slices(4, synth::constantAudio(1000, 600, 1.0f, 1.0f));
    ArrangementSettings settings{0, 1, 100.0f, 5.0f};
    const Audio out = renderProposal(slices, settings, 1, 1001, 1000);
    // Slot k starts at 1001 × k / 4 rounded down, so 250.25, 500.5 and 750.75 become 250, 500 and
    // 750, and the last slot takes the extra frame.
    const uint64_t starts[] = {0, 250, 500, 750, 1001};
    for (int slot = 0; slot < 4; ++slot) {
        const uint64_t start = starts[slot], end = starts[slot + 1];
        EXPECT_EQ(leftAt(out, start), 0.0f);
        EXPECT_FLOAT_EQ(leftAt(out, start + 1), 0.2f);
        EXPECT_EQ(leftAt(out, start + 100), 1.0f);
        // The slice would go on at full level for hundreds of frames, so the fade-out must be
        // measured back from the slot end. One frame before the last gives 1 / 5 = 0.2.
        EXPECT_FLOAT_EQ(leftAt(out, end - 2), 0.2f);
        EXPECT_EQ(leftAt(out, end - 1), 0.0f);
    }
}

TEST(ArrangementTest, ProposalsReportProgressAndStopWhenCancelled) {
    std::vector<Audio> slices(8, synth::constantAudio(1000, 50, 0.5f, 0.5f));
    ArrangementSettings settings{1, 3, 100.0f, 5.0f};
    std::atomic<bool> cancel{false};
    std::atomic<float> progress{0.0f};
    const auto proposals = arrangeProposals(slices, settings, 400, 1000, cancel, &progress);
    EXPECT_EQ(progress.load(), 100.0f);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(proposals[p].frames(), 400u);
        // The array counts from 0 and the proposals from 1. Equal samples show that rendering them
        // together changes nothing about any of them.
        EXPECT_EQ(proposals[p].samples, renderProposal(slices, settings, p + 1, 400, 1000).samples);
    }
    cancel = true;
    // Reset so that the final check can tell whether the cancelled run reported any progress, as
    // the first run left it at 100.
    progress = 0.0f;
    try {
        arrangeProposals(slices, settings, 400, 1000, cancel, &progress);
        FAIL() << "no cancellation";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), kMsgCancelled);
    }
    EXPECT_EQ(progress.load(), 0.0f);
}

} // namespace
} // namespace ensemble
