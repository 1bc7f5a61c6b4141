/*
 * Checks the proposal pipeline stage by stage (tone, end fades, reversing, normalising), then as a
 * whole through generateProposals. The stage tests edit small buffers in place and compare them
 * with values worked out by hand or by a plain filter loop. The pipeline tests start from
 * paramsFor, whose settings need no stretch, and change the parameters under test. Samples are
 * interleaved stereo, so frame f sits at indices 2f and 2f + 1. Many checks demand exact float
 * equality, so a change in rounding or in the order of arithmetic can fail them.
 */
#include "dsp/ProposalGenerator.hpp"
#include "AdaptationTestSignals.hpp"
#include "dsp/Adaptation.hpp"
#include "engine/Generation.hpp"
#include "engine/Messages.hpp"
#include "engine/Parameters.hpp"
#include "engine/Selection.hpp"
#include "support/Checks.hpp"
#include "synth/SynthAudio.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

namespace ensemble {
namespace {

using testsupport::failureOf;
using testsupport::sameBits;

using testing::makeSine;
using testing::peakOf;

// Shared by the tests that run to completion or fail for other reasons. It must stay false; the
// cancelling tests use flags of their own.
std::atomic<bool> noCancel{false};

bool sameResult(const GenerationResult& a, const GenerationResult& b) {
    for (int i = 0; i < 4; ++i)
        if (!sameBits(a.results[i], b.results[i]))
            return false;
    // The counts must match before the loop below may index b.slices with a's positions.
    if (a.slices.size() != b.slices.size())
        return false;
    for (size_t j = 0; j < a.slices.size(); ++j)
        if (!sameBits(a.slices[j], b.slices[j]))
            return false;
    return true;
}

/** Parameters for a fragment of `seconds` from the start, without a stretch unless changed. */
ParameterSnapshot paramsFor(float seconds) {
    ParameterSnapshot params = defaultParameterSnapshot();
    params[kStart] = 0.0f;
    params[kEnd] = seconds;
    // Equal tempi give a stretch ratio of 120 / 120 = 1, and with zero pitch the stretch leaves
    // the fragment as it is.
    params[kSourceBpm] = 120.0f;
    params[kTempo] = 120.0f;
    params[kPitch] = 0.0f;
    params[kFade] = 5.0f;
    return params;
}

// Tone ------------------------------------------------------------------------------------------

TEST(ProposalToneTest, ExtremesAreTheLowPassAndTheEmphasisAndZeroIsUntouched) {
    const Audio input = synth::clickTrack(48000, 0.2, 600.0);
    // One-pole coefficient for a 1800 Hz corner at 48 kHz: 1 - exp(-0.2356), about 0.21.
    const double alpha = 1.0 - std::exp(-2.0 * M_PI * 1800.0 / 48000.0);
    Audio lowPassed = input, emphasised = input, untouched = input;
    applyTone(lowPassed, -100.0f);
    applyTone(emphasised, 100.0f);
    applyTone(untouched, 0.0f);
    EXPECT_TRUE(sameBits(untouched, input));
    double lp[2] = {0.0, 0.0};
    for (size_t i = 0; i < input.samples.size(); ++i) {
        const double x = input.samples[i];
        // The low bit of the index picks the channel, so left and right each keep their own filter
        // state. The state stays in double and is rounded to float just for the comparison, which
        // the exact check on the low pass depends on.
        lp[i & 1] += alpha * (x - lp[i & 1]);
        ASSERT_EQ(lowPassed.samples[i], static_cast<float>(lp[i & 1])) << i;
        // Full emphasis adds half of what the low pass removes: x + 0.5 * (x - lp) = 1.5x - 0.5lp.
        ASSERT_NEAR(emphasised.samples[i], 1.5 * x - 0.5 * lp[i & 1], 1e-6) << i;
    }
}

// Fades -----------------------------------------------------------------------------------------

TEST(ProposalFadeTest, FortyMillisecondsAt48kHzFade1920FramesAtEachEnd) {
    Audio audio = synth::constantAudio(48000, 10000, 1.0f, 1.0f);
    applyEndFades(audio, 40.0f);
    // 40 ms * 48 frames per ms = 1920, and the gain at frame i is i / 1920: 0 at the very end, 0.5
    // at 960. The fade-in is read on the left channel and its mirror image, 9999 - i, on the
    // right, so both channels are covered.
    for (uint64_t i : {0ull, 1ull, 960ull, 1919ull}) {
        const float expected = static_cast<float>(i) / 1920.0f;
        EXPECT_EQ(audio.samples[2 * i], expected) << i;
        EXPECT_EQ(audio.samples[2 * (9999 - i) + 1], expected) << i;
    }
    EXPECT_EQ(audio.samples[2 * 1920], 1.0f);
    EXPECT_EQ(audio.samples[2 * (9999 - 1920)], 1.0f);
}

TEST(ProposalFadeTest, AShortBufferGetsHalfLengthFadesThatDoNotOverlap) {
    Audio audio = synth::constantAudio(48000, 1001, 1.0f, 1.0f); // nf = 500 instead of 1920
    applyEndFades(audio, 40.0f);
    // With nf = 500 frame 250 has gain 250 / 500. Frame 750 is its mirror, 250 frames before the
    // last frame, 1000.
    EXPECT_EQ(audio.samples[2 * 250], 0.5f);
    EXPECT_EQ(audio.samples[2 * 500], 1.0f); // the middle frame is left alone
    EXPECT_EQ(audio.samples[2 * 1000], 0.0f);
    EXPECT_EQ(audio.samples[2 * 750], 0.5f);
}

// Reverse ---------------------------------------------------------------------------------------

TEST(ProposalReverseTest, FramesSwapEndsAndChannelsStayPut) {
    Audio audio;
    // Three frames with opposite signs per channel. Reversing the floats one by one would put -3
    // first and so swap the channels.
    audio.samples = {1, -1, 2, -2, 3, -3};
    reverseFrames(audio);
    EXPECT_EQ(audio.samples, (std::vector<float>{3, -3, 2, -2, 1, -1}));
}

// Normalisation ---------------------------------------------------------------------------------

GenerationResult resultWithPeak(float peak) {
    GenerationResult result;
    for (Audio& audio : result.results)
        audio = synth::constantAudio(48000, 10, 0.1f, 0.1f);
    result.slices = {synth::constantAudio(48000, 5, 0.2f, 0.2f), synth::constantAudio(48000, 5, 0.2f, 0.2f)};
    // The peak sits in a slice, not in a result, and is negative, so it counts only if the slices
    // are scanned too and by absolute value.
    result.slices[1].samples[3] = -peak;
    return result;
}

TEST(ProposalNormaliseTest, ALoudSliceScalesEverythingByTheSameGain) {
    // The gain is 0.98 / 1.96 = 0.5, which takes 0.1 to 0.05, 0.2 to 0.1 and the peak to -0.98.
    // One gain for everything keeps the slices level with the proposals they belong to.
    GenerationResult result = resultWithPeak(1.96f);
    normaliseResult(result);
    EXPECT_EQ(result.results[0].samples[0], 0.05f);
    EXPECT_EQ(result.results[3].samples[7], 0.05f);
    EXPECT_EQ(result.slices[0].samples[0], 0.1f);
    EXPECT_EQ(result.slices[1].samples[3], -0.98f);
}

TEST(ProposalNormaliseTest, AQuietResultIsLeftAsItIs) {
    GenerationResult result = resultWithPeak(0.5f);
    normaliseResult(result);
    EXPECT_EQ(result.results[2].samples[0], 0.1f);
    EXPECT_EQ(result.slices[1].samples[3], -0.5f);
}

TEST(ProposalNormaliseTest, ANonFiniteResultSampleFails) {
    GenerationResult result = resultWithPeak(0.5f);
    // No gain brings an infinite sample into range, so normalising has to fail rather than scale.
    result.results[2].samples[4] = std::numeric_limits<float>::infinity();
    EXPECT_EQ(testsupport::dspFailureOf([&] { normaliseResult(result); }), DspError::InvalidResult);
}

// The whole pipeline ----------------------------------------------------------------------------

TEST(ProposalGeneratorTest, BuildsFourEqualResultsAndTheSlices) {
    const Audio song = synth::clickTrack(44100, 3.0, 120.0);
    ParameterSnapshot params = paramsFor(2.0f);
    params[kSlices] = 1.0f;
    params[kMode] = 1.0f;
    params[kReverse] = 1.0f;
    // 1 ms at 44.1 kHz is 44.1 frames, cut to 44; the comparison below leaves out that many at
    // each end.
    params[kFade] = 1.0f;
    std::atomic<float> progress{0.0f};
    const GenerationResult result = generateProposals(song, params, noCancel, &progress);
    EXPECT_EQ(progress.load(), 100.0f);
    for (const Audio& audio : result.results) {
        EXPECT_EQ(audio.rate, 44100u);
        EXPECT_EQ(audio.frames(), 88200u);
    }
    ASSERT_EQ(result.slices.size(), 8u);
    // The slices partition the proposal: their lengths add up to 2 s * 44100 = 88200 frames, with
    // no gap or overlap.
    uint64_t sliceFrames = 0;
    for (const Audio& slice : result.slices)
        sliceFrames += slice.frames();
    EXPECT_EQ(sliceFrames, 88200u);
    EXPECT_LE(peakOf(result.results[0]), kPeakLimit);
    // Identity stretch, reverse on, tone 0: the adapted fragment is the reversed selection,
    // faded over 44 frames at each end.
    Audio expected = extractSelection(song, params);
    reverseFrames(expected);
    // Exact equality here also requires that normalising left the level alone.
    for (uint64_t f = 44; f < 88200 - 44; ++f)
        ASSERT_EQ(result.results[0].samples[2 * f], expected.samples[2 * f]) << f;
    EXPECT_EQ(result.results[0].samples[0], 0.0f);
}

// Under a held pad a drum loop never falls silent, and neither may a proposal of it, except where
// the arrangement asks: a frame or two of fade at each slot's edges, CONTRATIEMPO's quarter delay.
TEST(ProposalGeneratorTest, NoProposalHoldsSilenceTheArrangementDidNotAskFor) {
    Audio song = synth::drumLoop(44100, 6.0, 112.0);
    for (uint64_t i = 0; i < song.frames(); ++i)
        synth::mix(song, i, 0.05 * std::sin(2.0 * synth::kPi * 220.0 * static_cast<double>(i) / 44100.0));
    for (int mode = 0; mode <= 2; ++mode) {
        for (int slices = 0; slices <= 2; ++slices) {
            ParameterSnapshot params = paramsFor(4.0f);
            params[kStart] = 0.37f; // off the beat, so the cuts move from the grid
            params[kEnd] = 4.37f;
            params[kMode] = static_cast<float>(mode);
            params[kSlices] = static_cast<float>(slices);
            const GenerationResult result = generateProposals(song, params, noCancel);
            // Running sums of the slice lengths: entry s is where slot s starts and entry s + 1
            // where it ends, so the last entry is the total length.
            std::vector<uint64_t> slotStarts{0};
            for (const Audio& slice : result.slices)
                slotStarts.push_back(slotStarts.back() + slice.frames());
            // Starts at 1 because results[0] is the adapted fragment itself, with no slots
            // rearranged.
            for (int p = 1; p <= 3; ++p) {
                const Audio& proposal = result.results[p];
                size_t slot = 0;
                uint64_t run = 0;
                for (uint64_t f = 0; f < proposal.frames(); ++f) {
                    // Stays within slotStarts as long as the slices add up to the proposal's
                    // length, since f is then below the last entry.
                    while (f >= slotStarts[slot + 1])
                        ++slot;
                    const uint64_t quarter = (slotStarts[slot + 1] - slotStarts[slot]) / 4;
                    // Excuses the quarter-slot delay and one faded frame after it. In a slot of
                    // 22050 frames the quarter is 5512, so frames 0 to 5512 may be silent.
                    const bool delayed = mode == kModeOffBeat && f < slotStarts[slot] + quarter + 1;
                    const bool silent =
                        proposal.samples[2 * f] == 0.0f && proposal.samples[2 * f + 1] == 0.0f;
                    // A run counts neighbouring frames with both channels exactly zero and starts
                    // again after any sound or excused frame. Two are allowed because the last
                    // frame of one slot's fade-out and the first of the next slot's fade-in can
                    // both be zero.
                    run = silent && !delayed ? run + 1 : 0;
                    ASSERT_LE(run, 2u) << "mode " << mode << ", " << result.slices.size()
                                       << " slices, proposal " << p << ": silent at frame " << f;
                }
            }
        }
    }
}

TEST(ProposalGeneratorTest, SongsAbove48kHzAreWorkedAt48kHz) {
    // Half a second is 48000 frames at 96 kHz and must come out as 24000 at 48 kHz, with the
    // tone's 0.3 peak kept.
    const Audio song = makeSine(96000, 96000, 1000.0, 0.3f);
    ParameterSnapshot params = paramsFor(0.5f);
    params[kSlices] = 0.0f;
    const GenerationResult result = generateProposals(song, params, noCancel);
    for (const Audio& audio : result.results) {
        EXPECT_EQ(audio.rate, 48000u);
        EXPECT_EQ(audio.frames(), 24000u);
    }
    for (const Audio& slice : result.slices)
        EXPECT_EQ(slice.rate, 48000u);
    EXPECT_NEAR(peakOf(result.results[0]), 0.3f, 0.01f);
    // 44.1 kHz stays as it is.
    EXPECT_EQ(generateProposals(makeSine(44100, 44100, 1000.0), params, noCancel).results[1].rate, 44100u);
}

TEST(ProposalGeneratorTest, FailuresCarryTheirMessages) {
    const Audio song = makeSine(44100, 44100, 440.0);
    ParameterSnapshot tooShort = paramsFor(0.2f);
    EXPECT_EQ(failureOf([&] { generateProposals(song, tooShort, noCancel); }), kMsgSelectionTooShort);
    ParameterSnapshot badRatio = paramsFor(1.0f);
    // Source 50 against tempo 120 asks for a ratio of 50 / 120, about 0.42, which is out of range.
    badRatio[kSourceBpm] = 50.0f;
    EXPECT_EQ(failureOf([&] { generateProposals(song, badRatio, noCancel); }), kMsgTempoRatio);
    std::atomic<bool> cancel{true};
    // Starts at an odd value so that an untouched progress can be told from one reset to 0. With
    // the flag set beforehand, nothing may be reported.
    std::atomic<float> progress{7.0f};
    EXPECT_EQ(failureOf([&] { generateProposals(song, paramsFor(1.0f), cancel, &progress); }), kMsgCancelled);
    EXPECT_EQ(progress.load(), 7.0f);
}

TEST(ProposalGeneratorTest, CancellingDuringTheStretchStopsTheGeneration) {
    // The stretch is the long stage; a flag raised while it runs ends the whole generation.
    const Audio song = synth::clickTrack(44100, 6.0, 100.0);
    ParameterSnapshot params = paramsFor(6.0f);
    // 120 BPM played at 90 stretches six seconds to eight, long enough to be still at work when
    // the flag goes up after 20 ms.
    params[kTempo] = 90.0f;
    std::atomic<bool> cancel{false};
    std::atomic<float> progress{0.0f};
    std::string message;
    // failureOf catches the exception inside the worker; one that escaped the thread's function
    // would end the process.
    std::thread worker(
        [&] { message = failureOf([&] { generateProposals(song, params, cancel, &progress); }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cancel = true;
    // The join must come before message is read, as the worker writes that string without a lock.
    worker.join();
    EXPECT_EQ(message, kMsgCancelled);
    EXPECT_EQ(progress.load(), 0.0f);
}

TEST(ProposalGeneratorTest, TheCachedStretchIsReusedAndMatchesAColdRun) {
    const Audio song = synth::clickTrack(44100, 1.0, 140.0);
    ParameterSnapshot params = paramsFor(0.5f);
    params[kTempo] = 100.0f;
    params[kPitch] = 2.0f;
    params[kMode] = 1.0f;
    StretchCache cache;
    // This first run is cold: it computes the stretch and leaves it in the cache for the runs
    // below.
    generateProposals(song, params, noCancel, nullptr, &cache);
    ASSERT_TRUE(cache.valid);
    EXPECT_EQ(cache.stretched.frames(), 26460u); // 120 BPM played at 100: 22050 × 1.2

    // Another seed, mode, tone and reverse: warm and cold runs agree bit for bit.
    params[kSeed] = 4321.0f;
    params[kTone] = -40.0f;
    params[kReverse] = 1.0f;
    params[kSlices] = 2.0f;
    const GenerationResult warm = generateProposals(song, params, noCancel, nullptr, &cache);
    EXPECT_TRUE(sameResult(warm, generateProposals(song, params, noCancel)));

    // The warm run really took the stored stretch: a marked cache entry shows up in the output.
    std::fill(cache.stretched.samples.begin(), cache.stretched.samples.end(), 0.0f);
    // Tone, reversing, fades and scaling all keep zeros at zero, so a silent result proves that
    // the zeroed entry was used.
    EXPECT_EQ(peakOf(generateProposals(song, params, noCancel, nullptr, &cache).results[0]), 0.0f);
    // Any change of the stretch inputs misses it.
    for (int index : {int(kPitch), int(kTempo), int(kStart)}) {
        // Copies params afresh so that each pass differs from them in a single stretch input.
        ParameterSnapshot changed = params;
        changed[index] += 0.05f;
        EXPECT_GT(peakOf(generateProposals(song, changed, noCancel, nullptr, &cache).results[0]), 0.1f)
            << index;
        // Silences the entry again, because a miss can store a real stretch and a wrong hit in the
        // next pass would then go unnoticed.
        std::fill(cache.stretched.samples.begin(), cache.stretched.samples.end(), 0.0f);
    }
    Audio edited = song;
    edited.samples[100] += 0.25f;
    EXPECT_GT(peakOf(generateProposals(edited, params, noCancel, nullptr, &cache).results[0]), 0.1f);
}

} // namespace
} // namespace ensemble
