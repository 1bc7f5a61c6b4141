#include "dsp/SliceBoundaries.hpp"
#include "dsp/DspError.hpp"
#include "synth/SynthAudio.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ensemble {
namespace {

constexpr uint32_t kRate = 44100;

uint64_t ms(double milliseconds) {
    return static_cast<uint64_t>(milliseconds * 0.001 * kRate);
}

/** A steady tone (or chord) under hits at known frames. */
struct Mixture {
    Audio audio;
    std::vector<uint64_t> hits;
};

/** `count` hits every `periodMs`, the first at `firstMs`, over `background`, `seconds` long. */
Mixture hitsOver(synth::Drum drum, double firstMs, double periodMs, int count, double seconds,
                 const std::function<double(double)>& background) {
    Mixture m{synth::silence(kRate, seconds), {}};
    for (uint64_t i = 0; i < m.audio.frames(); ++i)
        synth::mix(m.audio, i, background(static_cast<double>(i) / kRate));
    synth::Noise noise(11);
    for (int k = 0; k < count; ++k) {
        m.hits.push_back(ms(firstMs + periodMs * k));
        synth::addHit(m.audio, drum, m.hits.back(), noise);
    }
    return m;
}

/** Every inner boundary lies 0-10 ms before the hit nearest to it. */
void expectCutsJustBeforeHits(const Mixture& m, uint32_t sliceCount) {
    const std::vector<uint64_t> bounds = sliceBoundaries(m.audio, sliceCount);
    ASSERT_EQ(bounds.size(), sliceCount + 1u);
    for (uint32_t i = 1; i < sliceCount; ++i) {
        uint64_t nearest = m.hits.front();
        for (uint64_t hit : m.hits)
            if (std::llabs(static_cast<long long>(hit) - static_cast<long long>(bounds[i])) <
                std::llabs(static_cast<long long>(nearest) - static_cast<long long>(bounds[i])))
                nearest = hit;
        EXPECT_LE(bounds[i], nearest) << "boundary " << i << " cuts into the hit at " << nearest;
        EXPECT_GE(bounds[i] + ms(10), nearest)
            << "boundary " << i << " at " << bounds[i] << " is far before the hit at " << nearest;
    }
}

// A held bass's own ripple is no attack: every cut still sits just before its snare. (Energy
// windows shorter than the bass's cycle took the bass's peaks for rises and cut there.)
TEST(SliceBoundariesTest, ASnareOverAHeldBassIsCutJustBeforeItsAttack) {
    const Mixture m = hitsOver(synth::Drum::Snare, 330.0, 300.0, 15, 4.8, [](double t) {
        // A buzzy 55 Hz bass about 6 dB under the snare: eight equal harmonics, peaking once a cycle.
        double bass = 0.0;
        for (int k = 1; k <= 8; ++k)
            bass += 0.075 * std::cos(2.0 * synth::kPi * 55.0 * k * t);
        return bass;
    });
    expectCutsJustBeforeHits(m, 16);
}

// Hats that barely raise the level of a loud pad are still its attacks.
TEST(SliceBoundariesTest, HatsOverALoudPadAreCutJustBeforeTheirAttack) {
    const Mixture m = hitsOver(synth::Drum::Hat, 280.0, 300.0, 15, 4.8, [](double t) {
        double pad = 0.0;
        for (double hz : {220.0, 277.18, 329.63, 440.0})
            pad += 0.2 * std::sin(2.0 * synth::kPi * hz * t + hz);
        return pad * (1.0 + 0.1 * std::sin(2.0 * synth::kPi * 0.7 * t));
    });
    expectCutsJustBeforeHits(m, 16);
}

// Kicks (whose energy is all below 150 Hz) over a chord, at 8 slices.
TEST(SliceBoundariesTest, KicksOverAChordAreCutJustBeforeTheirAttack) {
    const Mixture m = hitsOver(synth::Drum::Kick, 60.0, 500.0, 16, 8.0, [](double t) {
        return 0.1 * (std::sin(2.0 * synth::kPi * 220.0 * t) + std::sin(2.0 * synth::kPi * 330.0 * t));
    });
    expectCutsJustBeforeHits(m, 8);
}

TEST(SliceBoundariesTest, WithoutAClearAttackNearItABoundaryStaysOnTheGrid) {
    const std::vector<uint64_t> grid{0, 11025, 22051, 33077, 44103};
    struct Case {
        std::string name;
        Audio audio;
    };
    Audio faint = synth::silence(kRate, 44103.0 / kRate);
    synth::Noise noise(5);
    for (uint64_t f = 20000; f < 22000; ++f)
        faint.samples[2 * f] = static_cast<float>(0.005 * noise.next()); // under 1e-4 mean energy
    Audio rumble = synth::silence(kRate, 44103.0 / kRate);
    for (uint64_t i = 0; i < rumble.frames(); ++i)
        synth::mix(rumble, i, 0.7 * std::sin(2.0 * synth::kPi * 41.0 * static_cast<double>(i) / kRate));
    Audio hiss = synth::silence(kRate, 44103.0 / kRate);
    for (uint64_t i = 0; i < hiss.frames(); ++i)
        synth::mix(hiss, i, 0.3 * noise.next());
    const Case cases[] = {{"silence", synth::silence(kRate, 44103.0 / kRate)},
                          {"a steady 300 Hz tone", synth::sine(kRate, 44103.0 / kRate, 300.0)},
                          {"a steady 41 Hz tone", rumble},
                          {"steady white noise", hiss},
                          {"a near-silent burst", faint}};
    for (const Case& c : cases) {
        ASSERT_EQ(c.audio.frames(), 44103u);
        EXPECT_EQ(sliceBoundaries(c.audio, 4), grid) << c.name;
    }
}

TEST(SliceBoundariesTest, ABurstFromSilenceIsCutJustBeforeItAndItsEndIsNoAttack) {
    // 8 slices over 48000 frames at 48 kHz: nominal boundary 3 at 18000, radius 1500.
    Audio audio = synth::constantAudio(48000, 48000, 0.0f, 0.0f);
    const uint64_t onset = 18000 + 700;
    for (uint64_t f = onset; f < onset + 2000; ++f)
        audio.samples[2 * f] = audio.samples[2 * f + 1] = (f % 7 < 3) ? 0.6f : -0.4f;
    const std::vector<uint64_t> bounds = sliceBoundaries(audio, 8);
    EXPECT_LE(bounds[3], onset);
    EXPECT_GE(bounds[3] + 480, onset);
    EXPECT_EQ(bounds[4], 24000u);
}

TEST(SliceBoundariesTest, BoundariesStayInOrderWithinAQuarterSliceOfTheGrid) {
    // Dense hits everywhere: every boundary has attacks on both sides of its range.
    for (uint32_t slices : {4u, 8u, 16u}) {
        const Audio loop = synth::drumLoop(kRate, 3.0, 173.0);
        const std::vector<uint64_t> bounds = sliceBoundaries(loop, slices);
        const uint64_t frames = loop.frames();
        const uint64_t radius = frames / slices / 4;
        ASSERT_EQ(bounds.front(), 0u);
        ASSERT_EQ(bounds.back(), frames);
        for (uint32_t i = 1; i < slices; ++i) {
            const uint64_t nominal = frames * i / slices;
            EXPECT_LT(bounds[i - 1], bounds[i]) << slices << " slices, boundary " << i;
            EXPECT_LE(std::llabs(static_cast<long long>(bounds[i]) - static_cast<long long>(nominal)),
                      static_cast<long long>(radius))
                << slices << " slices, boundary " << i;
        }
    }
}

TEST(SliceBoundariesTest, ASetCancelFlagStopsTheSearch) {
    const Audio loop = synth::drumLoop(kRate, 2.0, 120.0);
    const std::atomic<bool> cancelled{true};
    try {
        sliceBoundaries(loop, 8, &cancelled);
        FAIL() << "no cancellation";
    } catch (const DspFailure& failure) {
        EXPECT_EQ(failure.error(), DspError::Cancelled);
    }
}

} // namespace
} // namespace ensemble
