#include "dsp/BpmEstimator.hpp"
#include "support/CaseNames.hpp"
#include "support/Checks.hpp"
#include "synth/SynthAudio.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace ensemble;

namespace {

constexpr DspError kTooShort = DspError::BpmTooShort;
constexpr DspError kSilent = DspError::BpmSilent;
constexpr DspError kAmbiguous = DspError::BpmAmbiguous;
constexpr DspError kCancelled = DspError::Cancelled;

std::optional<DspError> failureOf(const Audio& fragment, bool cancelled = false) {
    const std::atomic<bool> cancelFlag{cancelled};
    return testsupport::dspFailureOf([&] { estimateBpm(fragment, cancelFlag); });
}

float estimate(const Audio& fragment) {
    const std::atomic<bool> cancelFlag{false};
    return estimateBpm(fragment, cancelFlag);
}

/** A groove on a step grid: which steps of a bar the kick, snare, hats and a plucked tone play.
    Odd steps are delayed by `swing` of a step. */
struct Groove {
    int beatsPerBar;
    int stepsPerBeat;
    std::vector<int> kick, snare, hat, tone;
    double swing;
    std::vector<int> stroke = {}; // guitar-like strokes
};

/** A plucked tone (a few decaying harmonics of 220 Hz): a pitched onset, no drum. */
void addPluck(Audio& audio, uint64_t first) {
    const uint64_t count = synth::framesFor(audio.rate, 0.25);
    for (uint64_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / audio.rate;
        double value = 0.0;
        for (int k = 1; k <= 4; ++k)
            value += std::sin(2.0 * synth::kPi * 220.0 * k * t) / k;
        synth::mix(audio, first + i, 0.3 * std::exp(-t / 0.06) * value);
    }
}

Audio play(const Groove& groove, uint32_t rate, double seconds, double bpm) {
    Audio audio = synth::silence(rate, seconds);
    synth::Noise noise(3);
    const double step = 60.0 * rate / bpm / groove.stepsPerBeat;
    const int barSteps = groove.beatsPerBar * groove.stepsPerBeat;
    auto has = [](const std::vector<int>& steps, int s) {
        return std::find(steps.begin(), steps.end(), s) != steps.end();
    };
    for (int s = 0;; ++s) {
        const uint64_t frame = static_cast<uint64_t>((s + (s % 2 ? groove.swing : 0.0)) * step);
        if (frame >= audio.frames())
            break;
        const int inBar = s % barSteps;
        if (has(groove.kick, inBar))
            synth::addHit(audio, synth::Drum::Kick, frame, noise);
        if (has(groove.snare, inBar))
            synth::addHit(audio, synth::Drum::Snare, frame, noise);
        if (has(groove.hat, inBar))
            synth::addHit(audio, synth::Drum::Hat, frame, noise);
        if (has(groove.tone, inBar))
            addPluck(audio, frame);
        if (has(groove.stroke, inBar))
            synth::addStroke(audio, frame, noise);
    }
    return audio;
}

const std::vector<int> kEighths = {0, 2, 4, 6, 8, 10, 12, 14};
const std::vector<int> kSixteenths = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const std::vector<int> kTriplets = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

struct GrooveCase {
    const char* name;
    Groove groove;
    double bpm;
};

void PrintTo(const GrooveCase& c, std::ostream* out) {
    *out << c.name << " at " << c.bpm << " BPM";
}

class BpmGroove : public ::testing::TestWithParam<GrooveCase> {};

// Grooves whose beat no listener would doubt, including the kinds that pull an autocorrelation
// towards a pulse of 1.5 or 0.75 beats (syncopated kicks, a dotted-eighth figure, half-time drums)
// or towards half the tempo (fast backbeats).
TEST_P(BpmGroove, FindsTheNotatedBeatWithinTwoPercent) {
    const GrooveCase& c = GetParam();
    for (double seconds : {8.0, 30.0})
        EXPECT_NEAR(estimate(play(c.groove, 44100, seconds, c.bpm)), c.bpm, 0.02 * c.bpm) << seconds << " s";
}

INSTANTIATE_TEST_SUITE_P(
    Styles, BpmGroove,
    ::testing::Values(
        GrooveCase{"Rock100", {4, 4, {0, 8, 10}, {4, 12}, kEighths, {}, 0.0}, 100},
        GrooveCase{"SyncopatedKick140", {4, 4, {0, 3, 6, 10}, {4, 12}, kEighths, {}, 0.0}, 140},
        GrooveCase{"DottedEighthOverHats120", {4, 4, {0, 8}, {}, kEighths, {0, 3, 6, 9, 12, 15}, 0.0}, 120},
        GrooveCase{"DottedEighthKickAndTone116",
                   {4, 4, {0, 3, 6, 9, 12, 15}, {4, 12}, kEighths, {0, 3, 6, 9, 12, 15}, 0.0},
                   116},
        GrooveCase{"FourOnTheFloor128", {4, 4, {0, 4, 8, 12}, {4, 12}, {2, 6, 10, 14}, {}, 0.0}, 128},
        GrooveCase{"Shuffle96", {4, 2, {0, 4}, {2, 6}, {0, 1, 2, 3, 4, 5, 6, 7}, {}, 1.0 / 3.0}, 96},
        GrooveCase{"Waltz150", {3, 2, {0}, {2, 4}, {}, {0, 2, 4}, 0.0}, 150},
        GrooveCase{"FiveFour132", {5, 2, {0, 6}, {2, 4, 8}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, 0.0}, 132},
        // Fast backbeats: the kick and the snare take turns on the beat, each repeating only every
        // two beats; the beat is where they alternate, not its half.
        GrooveCase{"Rock140", {4, 4, {0, 8}, {4, 12}, kEighths, {}, 0.0}, 140},
        GrooveCase{"Punk150", {4, 4, {0, 6, 8}, {4, 12}, kEighths, {}, 0.0}, 150},
        GrooveCase{"EighthStrokes145", {4, 4, {0, 8}, {4, 12}, kEighths, {}, 0.0, kEighths}, 145},
        GrooveCase{"SyncopatedEighths150", {4, 4, {0, 3, 6, 10}, {4, 12}, kEighths, {}, 0.0, kEighths}, 150},
        GrooveCase{"Punk160", {4, 4, {0, 6, 8}, {4, 12}, kEighths, {}, 0.0}, 160},
        GrooveCase{"Punk170", {4, 4, {0, 6, 8}, {4, 12}, kEighths, {}, 0.0}, 170},
        GrooveCase{"EighthStrokes160", {4, 4, {0, 8}, {4, 12}, kEighths, {}, 0.0, kEighths}, 160},
        GrooveCase{"EighthPlucks180", {4, 4, {0, 8, 10}, {4, 12}, kEighths, kEighths, 0.0}, 180},
        GrooveCase{"FourOnTheFloor145", {4, 4, {0, 4, 8, 12}, {4, 12}, {2, 6, 10, 14}, {}, 0.0}, 145},
        // Fast and dense: an onset on every eighth or sixteenth note, where the half tempo repeats as
        // well as the beat and a pulse of 1.5 beats nearly as well. The beat holds two eighth notes,
        // its half four.
        GrooveCase{"FastRock176", {4, 4, {0, 8}, {4, 12}, {0, 4, 8, 12}, kEighths, 0.0}, 176},
        GrooveCase{"Punk188", {4, 4, {0, 6, 8}, {4, 12}, kEighths, {}, 0.0}, 188},
        GrooveCase{"EighthStrokes140", {4, 4, {0, 8}, {4, 12}, kEighths, {}, 0.0, kEighths}, 140},
        GrooveCase{"DoubleKick160", {4, 4, kSixteenths, {4, 12}, {0, 4, 8, 12}, {}, 0.0, kSixteenths}, 160},
        GrooveCase{"DBeat180", {4, 4, {0, 3, 8, 10}, {4, 12}, kEighths, {}, 0.0, kEighths}, 180},
        GrooveCase{"OffbeatChops190", {4, 4, {0, 8}, {4, 12}, kEighths, {}, 0.0, {2, 6, 10, 14}}, 190},
        GrooveCase{"EighthPlucks200", {4, 4, {0, 8, 10}, {4, 12}, kEighths, kEighths, 0.0}, 200},
        // Slow and dense: sixteenth notes over a slower beat, which holds four of them, must not be
        // read at their double, nor at a pulse of 4/3 or 2/3 of the beat.
        GrooveCase{"SixteenthHats85", {4, 4, {0, 7, 10}, {4, 12}, kSixteenths, {}, 0.0}, 85},
        GrooveCase{"SixteenthPlucks90", {4, 4, {0, 8}, {4, 12}, kEighths, kSixteenths, 0.0}, 90},
        GrooveCase{"SixteenthPlucksAlone80", {4, 4, {}, {}, {}, kSixteenths, 0.0}, 80},
        // Slow and sparse: a backbeat or a few plucked notes a bar under 80 BPM, whose eighth notes
        // the preference for tempos near 120 would otherwise take for the beat.
        GrooveCase{"SlowBackbeat74", {4, 4, {0, 8}, {4, 12}, kEighths, {}, 0.0}, 74},
        GrooveCase{"SlowBackbeatAndChords74", {4, 4, {0, 10}, {4, 12}, kEighths, {0, 8}, 0.0}, 74},
        GrooveCase{"SlowPlucksAlone74", {4, 4, {}, {}, {}, {0, 2, 4, 6, 8, 12}, 0.0}, 74},
        GrooveCase{"SlowBackbeat66", {4, 4, {0, 8}, {4, 12}, kEighths, {}, 0.0}, 66},
        GrooveCase{"SlowPlucksAlone66", {4, 4, {}, {}, {}, {0, 4, 6, 8, 12}, 0.0}, 66},
        // Fast backbeats under sixteenth notes: the beat holds four of them, its half eight, which
        // no slow beat holds.
        GrooveCase{"SixteenthHatsBackbeat172", {4, 4, {0, 8}, {4, 12}, kSixteenths, {}, 0.0}, 172},
        GrooveCase{"SixteenthHatsBackbeat180", {4, 4, {0, 8}, {4, 12}, kSixteenths, {}, 0.0}, 180},
        GrooveCase{"SyncopatedPlucks180", {4, 4, {0, 7}, {4, 12}, kEighths, {0, 3, 8, 11}, 0.0}, 180},
        // Fast backbeats at 170-200 under a swung ride or a double kick, which repeat about as well
        // at their half: only the tempo tells them from a slow groove.
        GrooveCase{"SwungRideBackbeat172", {4, 3, {0}, {3, 9}, {0, 2, 3, 5, 6, 8, 9, 11}, {}, 0.0}, 172},
        GrooveCase{"SwungRideBackbeat188", {4, 3, {0}, {3, 9}, {0, 2, 3, 5, 6, 8, 9, 11}, {}, 0.0}, 188},
        GrooveCase{"DoubleKickBackbeat196", {4, 4, kSixteenths, {4, 12}, {0, 4, 8, 12}, {}, 0.0}, 196},
        // Slow grooves in triplets (a 12/8 ballad, a slow blues): the beat's half falls between the
        // triplets, and two triplets, 1.5 times the tempo, repeat well on their own.
        GrooveCase{"SlowTripletBackbeat76", {4, 3, {0, 6}, {3, 9}, kTriplets, {}, 0.0}, 76},
        GrooveCase{"SlowTripletBackbeat62", {4, 3, {0, 6}, {3, 9}, kTriplets, {}, 0.0}, 62},
        GrooveCase{"SlowSwungPlucks64", {4, 3, {0}, {}, {}, {0, 3, 5, 6, 9, 11}, 0.0}, 64}),
    testsupport::namedBy(&GrooveCase::name));

class BpmBeatOrHalf : public ::testing::TestWithParam<GrooveCase> {};

// Grooves that are as much their half tempo: a half-time groove (the snare on the third beat only)
// and a syncopated kick under eighth notes at 170 BPM, whose kick and snare do not take turns on
// the beat. The preference for tempos near the middle may pick either, but never a pulse of 2/3,
// 3/2 or 4/3 of the beat.
TEST_P(BpmBeatOrHalf, FindsTheBeatOrItsHalf) {
    const GrooveCase& c = GetParam();
    for (double seconds : {8.0, 30.0}) {
        const float bpm = estimate(play(c.groove, 44100, seconds, c.bpm));
        EXPECT_TRUE(std::fabs(bpm - c.bpm) <= 0.02 * c.bpm || std::fabs(bpm - c.bpm / 2) <= 0.01 * c.bpm)
            << bpm << " at " << seconds << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Styles, BpmBeatOrHalf,
    ::testing::Values(
        GrooveCase{"HalfTime140", {4, 4, {0, 6, 10}, {8}, kEighths, {}, 0.0}, 140},
        GrooveCase{"SyncopatedEighths170", {4, 4, {0, 3, 6, 10}, {4, 12}, kEighths, {}, 0.0, kEighths}, 170}),
    testsupport::namedBy(&GrooveCase::name));

struct TempoCase {
    const char* name;
    Audio (*make)(uint32_t rate, double bpm);
    uint32_t rate;
    double bpm;
};

Audio clicks8s(uint32_t rate, double bpm) {
    return synth::clickTrack(rate, 8.0, bpm);
}
Audio drums8s(uint32_t rate, double bpm) {
    return synth::drumLoop(rate, 8.0, bpm);
}

class BpmTempo : public ::testing::TestWithParam<TempoCase> {};

TEST_P(BpmTempo, FindsTheBeatWithinHalfABpm) {
    const TempoCase& c = GetParam();
    EXPECT_NEAR(estimate(c.make(c.rate, c.bpm)), c.bpm, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Synthesised, BpmTempo,
                         ::testing::Values(TempoCase{"Clicks120At44k", clicks8s, 44100, 120},
                                           TempoCase{"Clicks60At44k", clicks8s, 44100, 60},
                                           TempoCase{"Clicks120At48k", clicks8s, 48000, 120},
                                           TempoCase{"Clicks60At48k", clicks8s, 48000, 60},
                                           TempoCase{"Drums85", drums8s, 44100, 85},
                                           TempoCase{"Drums100", drums8s, 44100, 100},
                                           TempoCase{"Drums128", drums8s, 44100, 128},
                                           TempoCase{"Drums140", drums8s, 44100, 140},
                                           TempoCase{"Drums128At48k", drums8s, 48000, 128}),
                         testsupport::namedBy(&TempoCase::name));

TEST(BpmEstimate, SameMusicGivesTheSameTempoAtEveryRate) {
    const Groove syncopated{4, 4, {0, 3, 6, 10}, {4, 12}, kEighths, {0, 7, 11}, 0.0};
    float lowest = 1e9f;
    float highest = 0.0f;
    for (uint32_t rate : {44100u, 48000u, 88200u, 96000u}) {
        const float bpm = estimate(play(syncopated, rate, 12.0, 123.0));
        lowest = std::min(lowest, bpm);
        highest = std::max(highest, bpm);
    }
    EXPECT_LE(highest - lowest, 0.1f) << lowest << " .. " << highest;
    EXPECT_NEAR(lowest, 123.0f, 1.0f);
}

TEST(BpmEstimate, NoOctaveCorrectionAfterTheSearch) {
    // A click every 0.3 s is as much 200 as 100 BPM: nothing in the sound tells them apart, so
    // the preference for tempos near 120 picks 100, and the result is not doubled afterwards.
    EXPECT_NEAR(estimate(synth::clickTrack(44100, 8.0, 200)), 100.0, 1.0);
}

TEST(BpmEstimate, ReturnsTheRefinedValueUnrounded) {
    // 123 BPM is a period of 97.56 onset values (5 ms each); only the refinement between whole
    // lags gets close to it.
    const float bpm = estimate(synth::clickTrack(44100, 8.0, 123));
    EXPECT_NE(bpm, std::round(bpm * 10.0f) / 10.0f);
    EXPECT_LT(std::fabs(bpm - 123.0f), std::fabs(12000.0f / 98.0f - 123.0f) / 4.0f);
}

TEST(BpmEstimate, TooShortFragmentIsRejectedBeforeAnyAnalysis) {
    EXPECT_EQ(failureOf(synth::clickTrack(44100, 1.9, 120)), kTooShort);
    // The length check comes before the cancellation checks.
    EXPECT_EQ(failureOf(synth::clickTrack(48000, 1.9, 120), true), kTooShort);
    EXPECT_EQ(failureOf(synth::silence(44100, 0.0)), kTooShort);
}

TEST(BpmEstimate, DigitalSilenceGivesTheSilenceMessage) {
    EXPECT_EQ(failureOf(synth::silence(44100, 4.0)), kSilent);
    EXPECT_EQ(failureOf(synth::silence(48000, 4.0)), kSilent);
}

TEST(BpmEstimate, SoundWithoutPulsesIsAmbiguous) {
    // A steady tone: one onset where it starts, nothing periodic after it.
    EXPECT_EQ(failureOf(synth::sine(44100, 4.0, 440.0)), kAmbiguous);
}

/** Steady noise on both channels at `rmsDb` dBFS: white, or pink (Paul Kellet's filter, -3 dB per
    octave). With `lsb16` every sample is rounded to the 16-bit grid, as a file stores it. */
Audio steadyNoise(double seconds, bool pink, double rmsDb, bool lsb16) {
    Audio audio = synth::silence(44100, seconds);
    synth::Noise noise(11);
    std::vector<double> values(audio.frames());
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0, b4 = 0.0, b5 = 0.0, b6 = 0.0;
    double energy = 0.0;
    for (double& value : values) {
        const double white = noise.next();
        value = white;
        if (pink) {
            b0 = 0.99886 * b0 + white * 0.0555179;
            b1 = 0.99332 * b1 + white * 0.0750759;
            b2 = 0.96900 * b2 + white * 0.1538520;
            b3 = 0.86650 * b3 + white * 0.3104856;
            b4 = 0.55000 * b4 + white * 0.5329522;
            b5 = -0.7616 * b5 - white * 0.0168980;
            value = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
            b6 = white * 0.115926;
        }
        energy += value * value;
    }
    const double gain = std::pow(10.0, rmsDb / 20.0) / std::sqrt(energy / static_cast<double>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        const double v = lsb16 ? std::round(values[i] * gain * 32768.0) / 32768.0 : values[i] * gain;
        audio.samples[2 * i] = static_cast<float>(v);
        audio.samples[2 * i + 1] = static_cast<float>(v);
    }
    return audio;
}

/** 16-bit dither alone: triangular noise of two least significant bits' width, rounded to the grid. */
Audio ditherLevel(double seconds) {
    Audio audio = synth::silence(44100, seconds);
    synth::Noise noise(5);
    for (float& sample : audio.samples)
        sample = static_cast<float>(std::round(noise.next() + noise.next()) / 32768.0);
    return audio;
}

struct NoiseCase {
    const char* name;
    Audio (*make)(double seconds);
};

void PrintTo(const NoiseCase& c, std::ostream* out) {
    *out << c.name;
}

class BpmNoise : public ::testing::TestWithParam<NoiseCase> {};

// Noise has no beat, however its autocorrelation happens to peak: it must not get a tempo, loud or
// at the level of a silent intro, short or long.
TEST_P(BpmNoise, IsAmbiguous) {
    for (double seconds : {8.0, 30.0})
        EXPECT_EQ(failureOf(GetParam().make(seconds)), kAmbiguous) << seconds << " s";
}

INSTANTIATE_TEST_SUITE_P(
    Steady, BpmNoise,
    ::testing::Values(
        NoiseCase{"White", [](double s) { return steadyNoise(s, false, -14.0, false); }},
        NoiseCase{"Pink", [](double s) { return steadyNoise(s, true, -14.0, false); }},
        NoiseCase{"LoudPink", [](double s) { return steadyNoise(s, true, -6.0, false); }},
        NoiseCase{"DitherLevel", ditherLevel},
        NoiseCase{"HissAtMinus95dB", [](double s) { return steadyNoise(s, false, -95.0, true); }},
        NoiseCase{"PinkAtMinus95dB", [](double s) { return steadyNoise(s, true, -95.0, true); }}),
    testsupport::namedBy(&NoiseCase::name));

struct EvidenceCase {
    const char* name;
    Audio (*make)();
};

void PrintTo(const EvidenceCase& c, std::ostream* out) {
    *out << c.name;
}

class BpmEvidenceAgrees : public ::testing::TestWithParam<EvidenceCase> {};

// The evidence is what the estimate decides on: the same tempo, or ambiguity where the estimate
// says "ambiguous", and a beat that is one of the three periods the vote chose among.
TEST_P(BpmEvidenceAgrees, WithTheEstimate) {
    const Audio fragment = GetParam().make();
    const std::atomic<bool> cancelFlag{false};
    const BpmEvidence evidence = bpmEvidence(fragment, cancelFlag);
    const std::optional<DspError> failure = failureOf(fragment);
    EXPECT_EQ(evidence.ambiguous, failure == kAmbiguous);
    if (!failure) {
        EXPECT_EQ(evidence.bpm, estimate(fragment));
    }
    const double beat = evidence.beat.bpm;
    EXPECT_TRUE(beat == evidence.found.bpm || beat == evidence.half.bpm || beat == evidence.twice.bpm)
        << beat;
    EXPECT_NEAR(evidence.bpm, beat, 0.04 * beat);
}

INSTANTIATE_TEST_SUITE_P(
    Fragments, BpmEvidenceAgrees,
    ::testing::Values(
        EvidenceCase{"Clicks120", [] { return synth::clickTrack(44100, 8.0, 120); }},
        EvidenceCase{"Punk170",
                     [] {
                         return play({4, 4, {0, 6, 8}, {4, 12}, kEighths, {}, 0.0}, 44100, 8.0, 170);
                     }},
        EvidenceCase{"SlowBackbeat66",
                     [] {
                         return play({4, 4, {0, 8}, {4, 12}, kEighths, {}, 0.0}, 44100, 8.0, 66);
                     }},
        EvidenceCase{"WhiteNoise", [] { return steadyNoise(8.0, false, -14.0, false); }}),
    testsupport::namedBy(&EvidenceCase::name));

TEST(BpmEvidence, ConfidenceFallsWhereAPulseOutsideTheBeatsOctavesRepeats) {
    // Clicks repeat at the beat and its multiples only; a dotted-eighth figure over eighth notes
    // also repeats every 1.5 and 0.75 beats.
    const std::atomic<bool> cancelFlag{false};
    const double clicks = bpmEvidence(synth::clickTrack(44100, 8.0, 120), cancelFlag).confidence;
    const Groove dotted{4, 4, {0, 8}, {}, kEighths, {0, 3, 6, 9, 12, 15}, 0.0};
    const double figure = bpmEvidence(play(dotted, 44100, 8.0, 120), cancelFlag).confidence;
    EXPECT_GT(clicks, 0.8);
    EXPECT_LT(figure, clicks);
}

TEST(BpmEstimate, SlowestTempoNeedsTwoPeriodsInTheFragment) {
    // 2.5 s at 48 kHz is 500 hops, so lags stop at 250 (48 BPM): a 40 BPM pulse (300 hops)
    // cannot be found there, but it is in 6 s.
    EXPECT_EQ(failureOf(synth::clickTrack(48000, 2.5, 40)), kAmbiguous);
    EXPECT_NEAR(estimate(synth::clickTrack(48000, 6.0, 40)), 40.0, 0.5);
}

TEST(BpmEstimate, CancelFlagStopsTheAnalysis) {
    EXPECT_EQ(failureOf(synth::clickTrack(44100, 8.0, 120), true), kCancelled);
    // Cancellation is seen during the onset pass, before the silence check.
    EXPECT_EQ(failureOf(synth::silence(44100, 4.0), true), kCancelled);
}

struct StoredCase {
    float estimate;
    float stored;
};

class StoredSourceBpm : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredSourceBpm, LimitsThenRoundsToOneDecimal) {
    EXPECT_EQ(storedSourceBpm(GetParam().estimate), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Rule, StoredSourceBpm,
                         ::testing::Values(StoredCase{250.0f, 240.0f}, StoredCase{99.96f, 100.0f},
                                           StoredCase{20.0f, 30.0f}, StoredCase{127.46f, 127.5f},
                                           StoredCase{240.04f, 240.0f}, StoredCase{29.96f, 30.0f},
                                           // Exact halves go away from zero.
                                           StoredCase{100.25f, 100.3f}, StoredCase{100.75f, 100.8f},
                                           StoredCase{84.94f, 84.9f},
                                           // A value that is not a number never escapes the range.
                                           StoredCase{std::numeric_limits<float>::quiet_NaN(), 240.0f},
                                           StoredCase{std::numeric_limits<float>::infinity(), 240.0f}),
                         [](const ::testing::TestParamInfo<StoredCase>& info) {
                             return testsupport::nameOf("estimate", info.param.estimate);
                         });

} // namespace

namespace {

TEST(BpmEstimate, CancelFromAnotherThreadEndsARunningAnalysis) {
    const Audio loop = synth::drumLoop(48000, 32.0, 128);
    std::atomic<bool> cancelFlag{false};
    std::optional<DspError> outcome;
    std::thread analysis([&] {
        // Repeats until the flag, set while an analysis runs, ends one.
        for (int attempt = 0; attempt < 1000 && !outcome; ++attempt) {
            try {
                estimateBpm(loop, cancelFlag);
            } catch (const DspFailure& failure) {
                outcome = failure.error();
            }
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    cancelFlag.store(true);
    analysis.join();
    EXPECT_EQ(outcome, kCancelled);
}

} // namespace
