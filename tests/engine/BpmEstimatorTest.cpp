#include "engine/BpmEstimator.hpp"
#include "support/SynthAudio.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

using namespace ensemble;

namespace {

const std::string kTooShort =
    "BPM: seleccion demasiado corta. Marca 4-16 segundos con ritmo; valor sin cambios.";
const std::string kSilent = "BPM: el fragmento esta en silencio. Selecciona otra parte; valor sin cambios.";
const std::string kAmbiguous =
    "BPM ambiguo: no hay pulsos claros. Prueba otro fragmento o indica BPM manualmente.";
const std::string kCancelled = "Operacion cancelada.";

std::string failureOf(const Audio& fragment, bool cancelled = false) {
    const std::atomic<bool> cancelFlag{cancelled};
    try {
        const float bpm = estimateBpm(fragment, cancelFlag);
        return "no failure, estimate " + std::to_string(bpm);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
}

float estimate(const Audio& fragment) {
    const std::atomic<bool> cancelFlag{false};
    return estimateBpm(fragment, cancelFlag);
}

struct TempoCase {
    const char* name;
    Audio (*make)(uint32_t rate, double bpm);
    uint32_t rate;
    double bpm;
    double expected; // what the estimator picks, tempo octave included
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
    EXPECT_NEAR(estimate(c.make(c.rate, c.bpm)), c.expected, 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Synthesised, BpmTempo,
    ::testing::Values(
        // Click tracks: 120 BPM is a lag of 100.2 hops at 44.1 kHz, found by the parabola.
        TempoCase{"Clicks120At44k", clicks8s, 44100, 120, 120},
        TempoCase{"Clicks60At44k", clicks8s, 44100, 60, 60},
        TempoCase{"Clicks120At48k", clicks8s, 48000, 120, 120},
        TempoCase{"Clicks60At48k", clicks8s, 48000, 60, 60},
        // Kick, snare and hats. The prior centred on 110 BPM keeps these tempos as played...
        TempoCase{"Drums85", drums8s, 44100, 85, 85}, TempoCase{"Drums100", drums8s, 44100, 100, 100},
        TempoCase{"Drums128", drums8s, 44100, 128, 128}, TempoCase{"Drums140", drums8s, 44100, 140, 140},
        TempoCase{"Drums128At48k", drums8s, 48000, 128, 128},
        // ...but there is no octave correction: fast patterns are reported at half tempo,
        // which is why the status text asks the user to check half/double.
        TempoCase{"Drums160ReadAsHalf", drums8s, 44100, 160, 80},
        TempoCase{"Drums174ReadAsHalf", drums8s, 48000, 174, 87}),
    [](const ::testing::TestParamInfo<TempoCase>& info) { return std::string(info.param.name); });

TEST(BpmEstimate, ReturnsTheRefinedValueUnrounded) {
    // 120 BPM at 44.1 kHz lies between lags 100 and 101; only the parabola gets close to it.
    const float bpm = estimate(synth::clickTrack(44100, 8.0, 120));
    EXPECT_NE(bpm, std::round(bpm * 10.0f) / 10.0f);
    EXPECT_LT(std::fabs(bpm - 120.0f), std::fabs(12027.2727f / 100.0f - 120.0f));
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
                                           StoredCase{std::numeric_limits<float>::infinity(), 240.0f}));

} // namespace

namespace {

TEST(BpmEstimate, CancelFromAnotherThreadEndsARunningAnalysis) {
    const Audio loop = synth::drumLoop(48000, 32.0, 128);
    std::atomic<bool> cancelFlag{false};
    std::string outcome;
    std::thread analysis([&] {
        // Repeats until the flag, set while an analysis runs, ends one.
        for (int attempt = 0; attempt < 1000 && outcome.empty(); ++attempt) {
            try {
                estimateBpm(loop, cancelFlag);
            } catch (const std::runtime_error& error) {
                outcome = error.what();
            }
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    cancelFlag.store(true);
    analysis.join();
    EXPECT_EQ(outcome, kCancelled);
}

} // namespace
