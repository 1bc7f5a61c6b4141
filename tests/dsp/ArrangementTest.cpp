/*
 * Checks how the slices of a fragment are put in order, slot by slot, and how that order becomes
 * audio. The first tests pin the order tables and the random draw behind drawUpTo; the later ones
 * build a Material, whose sample values tell which slice and frame they came from, and read the
 * rendered left channel back. Renders run at 1000 Hz, so one millisecond is one frame and the
 * expected gains can be worked out by hand. The last test ties arrangeProposals to renderProposal:
 * same samples, plus progress and cancellation.
 */
#include "dsp/Arrangement.hpp"
#include "dsp/DspError.hpp"
#include "support/CaseNames.hpp"
#include "synth/SynthAudio.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ensemble {
namespace {

using Order = std::vector<uint32_t>;

// One row of the order table. Entry i of a proposal is the slice played in slot i, so each list
// holds sliceCount entries with values below sliceCount.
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

// Mode 0 repeats a neighbour within each group of four. Mode 2 can be checked by hand: it is mode
// 0's second proposal plus the proposal number, modulo the slice count, so {0, 1, 1, 3} plus 1
// gives {1, 2, 2, 0}. In mode 1 the first proposal has the same swap for each seed listed, and
// only proposals 2 and 3 vary with it.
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
        // GoogleTest needs unique names within a suite, so a new row must differ from the others
        // in mode, seed or slice count.
        return testsupport::nameOf("mode", info.param.mode, "seed", info.param.seed, "slices",
                                   info.param.sliceCount);
    });

TEST(ArrangementTest, SeedChangesOnlyTheShuffles) {
    for (int mode : {0, 2})
        for (uint32_t n : {4u, 8u, 16u})
            for (int p = 1; p <= 3; ++p)
                EXPECT_EQ(slotOrder(mode, 0, p, n), slotOrder(mode, 9999, p, n))
                    << mode << " " << n << " " << p;
    // Compares proposal 2, since proposal 1 of this mode is a fixed swap in the table above.
    EXPECT_NE(slotOrder(1, 0, 2, 16), slotOrder(1, 1, 2, 16));
    // A shuffle is a permutation.
    Order sorted = slotOrder(1, 4242, 3, 16);
    std::sort(sorted.begin(), sorted.end());
    // After sorting, a repeated or lost slice would leave some position i holding another value.
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(sorted[i], i);
}

// The C++ standard fixes the 10000th output of a generator seeded with 5489: 9999 are discarded
// and the next one is compared.
TEST(ArrangementTest, GeneratorIsTheStandardMersenneTwister) {
    std::mt19937 generator(5489u);
    generator.discard(9999);
    EXPECT_EQ(generator(), 4123659995u);
}

TEST(ArrangementTest, DrawTakesTheFirstInRangeLowBitsOneOutputPerTry) {
    for (uint32_t d : {1u, 2u, 4u, 6u, 15u}) {
        uint32_t bits = 0;
        // Finds the fewest bits that can hold d. For d = 4 that is 3 bits, giving 0 to 7, of which
        // 5, 6 and 7 are drawn again; for d = 15 it is 4 bits and no value is rejected.
        while ((1u << bits) < d + 1)
            ++bits;
        // Two generators with one seed: drawUpTo advances the first, the rule written out below
        // advances the second. They stay in step only if both use one output per try.
        std::mt19937 drawn(77u), reference(77u);
        for (int draw = 0; draw < 50; ++draw) {
            uint32_t expected;
            do
                expected = static_cast<uint32_t>(reference()) & ((1u << bits) - 1);
            while (expected > d);
            ASSERT_EQ(drawUpTo(drawn, d), expected) << "d " << d << " draw " << draw;
        }
        EXPECT_EQ(drawn(), reference()) << "a draw consumed more outputs than its tries";
    }
}

// Samples are interleaved in pairs, so the left one of a frame is at twice its index.
float leftAt(const Audio& audio, uint64_t frame) {
    return audio.samples[2 * frame];
}

/** A fragment cut at `bounds`, with its slices as cut (no fades, so the frames are easy to
    follow); `value(frame)` gives both channels. */
struct Material {
    Audio fragment;
    // Ascending frame positions, one more than there are slices: slice j runs from bounds[j] up
    // to, not including, bounds[j + 1]. The last entry is the fragment's length, so the list must
    // not be empty.
    std::vector<uint64_t> bounds;
    std::vector<Audio> slices;

    Material(uint32_t rate, std::vector<uint64_t> cuts, const std::function<float(uint64_t)>& value)
        : bounds(std::move(cuts)) {
        fragment = synth::makeAudio(rate, bounds.back(), [&](uint64_t f, int) { return value(f); });
        for (size_t j = 0; j + 1 < bounds.size(); ++j) {
            Audio slice;
            slice.rate = rate;
            slice.samples.assign(fragment.samples.begin() + 2 * bounds[j],
                                 fragment.samples.begin() + 2 * bounds[j + 1]);
            slices.push_back(slice);
        }
    }

    SlicedFragment view() const { return {fragment, bounds, slices}; }
};

TEST(ArrangementTest, ShortLengthKeepsTheFirstPartOfEachSlotFadedAtTheCut) {
    // Four 100-frame slots at 1000 Hz, fade 10 ms = 10 frames; length 25 keeps 25 frames.
    const Material material(1000, {0, 100, 200, 300, 400}, [](uint64_t) { return 1.0f; });
    // Mode, seed, length in percent of the slot, fade in milliseconds.
    ArrangementSettings settings{0, 1, 25.0f, 10.0f};
    const Audio out = renderProposal(material.view(), settings, 1);
    ASSERT_EQ(out.frames(), 400u);
    for (uint64_t slot = 0; slot < 4; ++slot) {
        const uint64_t base = slot * 100;
        EXPECT_EQ(leftAt(out, base), 0.0f);
        // The gain is the distance to the nearer end of the kept part divided by the fade, at most
        // 1: here 5 / 10.
        EXPECT_FLOAT_EQ(leftAt(out, base + 5), 0.5f);
        EXPECT_EQ(leftAt(out, base + 12), 1.0f);
        EXPECT_FLOAT_EQ(leftAt(out, base + 19), 0.5f); // min(k, 24 - k) = 5
        EXPECT_EQ(leftAt(out, base + 24), 0.0f);
        for (uint64_t k = 25; k < 100; ++k)
            ASSERT_EQ(leftAt(out, base + k), 0.0f) << "slot " << slot << " frame " << k;
    }
}

TEST(ArrangementTest, OffBeatModeDelaysEachSliceByAQuarter) {
    const Material material(1000, {0, 100, 200, 300, 400},
                            [](uint64_t f) { return float((f / 100) * 1000 + f % 100); });
    // Each value is slice number times 1000 plus the frame within the slice, so 2003 can only be
    // frame 3 of slice 2.
    ArrangementSettings settings{2, 1, 100.0f, 1.0f}; // fade 1 frame: only k = 0 and k = m - 1 faded
    const Audio out = renderProposal(material.view(), settings, 1);
    const Order order{1, 2, 2, 0};
    for (uint64_t slot = 0; slot < 4; ++slot) {
        const uint64_t base = slot * 100;
        // A quarter of the 100-frame slot stays silent, which leaves room for slice frames 0 to
        // 74.
        for (uint64_t k = 0; k < 25; ++k)
            ASSERT_EQ(leftAt(out, base + k), 0.0f);
        EXPECT_EQ(leftAt(out, base + 25), 0.0f); // faded first frame
        for (uint64_t k = 1; k < 74; ++k)
            ASSERT_EQ(leftAt(out, base + 25 + k), float(order[slot] * 1000 + k)) << slot << " " << k;
        EXPECT_EQ(leftAt(out, base + 99), 0.0f); // faded last frame, slice frame 74
    }
}

// Slots follow the cuts: played in their order, the slices give the fragment back.
TEST(ArrangementTest, SlicesInTheirOrderPlayTheFragmentAgainInItsOwnTiming) {
    // The values start at 0.001 rather than 0, so a zero at a slot's start comes from the fade and
    // not from the material.
    const Material material(1000, {0, 137, 300, 612, 640, 1001},
                            [](uint64_t f) { return 0.001f * float(f + 1); });
    ArrangementSettings settings{0, 1, 100.0f, 5.0f};
    const Audio out = renderProposal(material.view(), settings, 1);
    ASSERT_EQ(out.frames(), 1001u);
    for (size_t slot = 0; slot + 1 < material.bounds.size(); ++slot) {
        const uint64_t start = material.bounds[slot], end = material.bounds[slot + 1];
        // A fade takes at most half a slot. The shortest slot here has 28 frames, so the full 5
        // apply throughout.
        const uint64_t fade = std::min<uint64_t>(5, (end - start) / 2);
        for (uint64_t f = start + fade; f + fade < end; ++f)
            ASSERT_EQ(leftAt(out, f), leftAt(material.fragment, f)) << "frame " << f;
        EXPECT_EQ(leftAt(out, start), 0.0f);
    }
}

// Slices of 100, 300, 150 and 451 frames, each opening with a loud attack (10 + slice number)
// over a quiet sustain; CORTES' first proposal plays 0 2 1 3, LOOP's second 0 1 1 3.
const Material kAttacks(1000, {0, 100, 400, 550, 1001}, [](uint64_t f) {
    const uint64_t bounds[] = {0, 100, 400, 550, 1001};
    int j = 0;
    // Ends only for frames below 1001, the last bound.
    while (f >= bounds[j + 1])
        ++j;
    return f - bounds[j] < 5 ? 10.0f + float(j) : 0.1f * float(j + 1);
});

TEST(ArrangementTest, ALongSliceIsCutAtTheSlotEndWithAFreshFadeOut) {
    ArrangementSettings settings{1, 1, 100.0f, 5.0f};
    const Audio out = renderProposal(kAttacks.view(), settings, 1);
    // Slot 1 (frames 100-399) gets slice 2, only 150 frames; slot 2 (400-549) gets slice 1, 300.
    EXPECT_EQ(leftAt(out, 400), 0.0f);
    // Third frame of slice 1: attack level 11, faded in by 2 / 5.
    EXPECT_EQ(leftAt(out, 402), 11.0f * 0.4f);
    EXPECT_FLOAT_EQ(leftAt(out, 500), 0.2f);
    // Two frames before the slot's last one, 549, so the sustain of 0.2 is scaled by 2 / 5.
    EXPECT_FLOAT_EQ(leftAt(out, 547), 0.2f * 0.4f);
    EXPECT_EQ(leftAt(out, 549), 0.0f);
}

TEST(ArrangementTest, AShortSliceSoundsToTheEndOfItsSlotWithoutTheAttackThatFollowsIt) {
    struct Case {
        int mode;
        int proposal;
    };
    for (const Case c : {Case{1, 1}, Case{0, 2}, Case{1, 2}, Case{1, 3}}) {
        ArrangementSettings settings{c.mode, 1, 100.0f, 5.0f};
        const Audio out = renderProposal(kAttacks.view(), settings, c.proposal);
        const Order order = slotOrder(c.mode, 1, c.proposal, 4);
        for (uint32_t slot = 0; slot < 4; ++slot) {
            const uint64_t start = kAttacks.bounds[slot], end = kAttacks.bounds[slot + 1];
            const float sustain = 0.1f * float(order[slot] + 1);
            // Skips 5 frames at each end: the opening attack and fade-in, then the fade-out. In
            // between, slice 2 must stay between about 0.3 and 0.4245; a gap would fall below that
            // and any attack, 10 or louder, would rise above it.
            for (uint64_t f = start + 5; f + 5 < end; ++f) {
                // The slice's own sustain, or its crossfade with itself (at most sqrt 2 louder).
                ASSERT_GE(leftAt(out, f), sustain * 0.999f) << c.mode << "/" << c.proposal << " frame " << f;
                ASSERT_LE(leftAt(out, f), sustain * 1.415f) << c.mode << "/" << c.proposal << " frame " << f;
            }
        }
    }
}

TEST(ArrangementTest, ProposalsReportProgressAndStopWhenCancelled) {
    const Material material(1000, {0, 50, 100, 150, 200, 250, 300, 350, 400},
                            [](uint64_t f) { return 0.001f * float(f); });
    ArrangementSettings settings{1, 3, 100.0f, 5.0f};
    std::atomic<bool> cancel{false};
    std::atomic<float> progress{0.0f};
    const auto proposals = arrangeProposals(material.view(), settings, cancel, &progress);
    EXPECT_EQ(progress.load(), 100.0f);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(proposals[p].frames(), 400u);
        // The array counts from 0, proposals from 1.
        EXPECT_EQ(proposals[p].samples, renderProposal(material.view(), settings, p + 1).samples);
    }
    cancel = true;
    // The first run left 100 here; without the reset the final check could not show that a
    // cancelled run reports no progress.
    progress = 0.0f;
    try {
        arrangeProposals(material.view(), settings, cancel, &progress);
        FAIL() << "no cancellation";
    } catch (const DspFailure& failure) {
        EXPECT_EQ(failure.error(), DspError::Cancelled);
    }
    EXPECT_EQ(progress.load(), 0.0f);
}

} // namespace
} // namespace ensemble
