/*
 * Tests resampleAudio against a slow, direct evaluation of the same windowed-sinc formula and
 * against properties that need no reference: constant input stays constant, impulses stay centred,
 * and lengths round predictably. The parameterised tests run once per rate pair; the rest pin down
 * the edge cases of equal rates, tiny or empty input, a zero rate and an odd float count. The
 * generated input is seeded, so a failure repeats exactly.
 */
#include "dsp/Resampler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace ensemble {
namespace {

// The conversion formula written out plainly, one cosine and one sine per tap: the reference
// the fast converter has to match.
Audio referenceResample(const Audio& source, uint32_t dst) {
    const double pi = 3.141592653589793;
    Audio out;
    out.rate = dst;
    // Integer division drops a stray last float that has no partner.
    const int64_t inFrames = static_cast<int64_t>(source.samples.size() / 2);
    const double step = static_cast<double>(source.rate) / dst;
    // Cutoff as a fraction of the source's Nyquist frequency. Halving the rate gives step = 2 and
    // fc = 0.47, below the new Nyquist limit; upsampling keeps 0.94.
    const double fc = 0.94 * std::min(1.0, 1.0 / step);
    const uint64_t outFrames =
        static_cast<uint64_t>(std::round(static_cast<double>(inFrames) * dst / source.rate));
    out.samples.assign(2 * outFrames, 0.0f);
    for (uint64_t i = 0; i < outFrames; ++i) {
        const double t = i * step;
        // t is not negative, so truncation is a floor and t - b lies in [0, 1).
        const int64_t b = static_cast<int64_t>(t);
        double l = 0, r = 0, ws = 0;
        for (int k = -24; k <= 24; ++k) {
            const int64_t h = b + k;
            // Near the ends some taps have no source frame. They are skipped, and dividing by the
            // sum of the weights used makes up for them.
            if (h < 0 || h >= inFrames)
                continue;
            const double x = (t - h) * pi;
            // A raised cosine that reaches zero 25 frames from t. The farthest tap, k = -24, is
            // less than 25 away, so no tap falls outside the window.
            const double window = 0.5 + 0.5 * std::cos(x / 25);
            // sin(x) / x tends to 1 at zero, where the division itself would give NaN.
            const double sinc = std::fabs(x * fc) < 1e-12 ? 1.0 : std::sin(x * fc) / (x * fc);
            const double w = window * sinc * fc;
            l += source.samples[2 * h] * w;
            r += source.samples[2 * h + 1] * w;
            ws += w;
        }
        out.samples[2 * i] = static_cast<float>(l / std::max(ws, 1e-12));
        out.samples[2 * i + 1] = static_cast<float>(r / std::max(ws, 1e-12));
    }
    return out;
}

Audio noiseAndTone(uint32_t rate, size_t frames, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    Audio a;
    a.rate = rate;
    a.samples.resize(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        const double tone = 0.4 * std::sin(2 * 3.141592653589793 * 997.0 * i / rate);
        a.samples[2 * i] = static_cast<float>(tone) + noise(gen);
        // The right channel has the tone inverted and half the noise, so swapped or mixed channels
        // show up as errors.
        a.samples[2 * i + 1] = -static_cast<float>(tone) + 0.5f * noise(gen);
    }
    return a;
}

// The fractional position repeats after dst / gcd(src, dst) output frames: 160 for 44100 to 48000,
// but 48000 for 44101 to 48000, where the rates share no factor.
struct RatePair {
    uint32_t src;
    uint32_t dst;
};

class ResampleRates : public ::testing::TestWithParam<RatePair> {};

TEST_P(ResampleRates, MatchesTheFormulaWithin1e6) {
    const RatePair rates = GetParam();
    const Audio source = noiseAndTone(rates.src, 2501, rates.src + rates.dst);
    const Audio fast = resampleAudio(source, rates.dst);
    const Audio ref = referenceResample(source, rates.dst);
    EXPECT_EQ(fast.rate, rates.dst);
    ASSERT_EQ(fast.samples.size(), ref.samples.size());
    // Collects the largest error over both channels, so a failure reports the worst case and not
    // just the first.
    double worst = 0;
    for (size_t i = 0; i < ref.samples.size(); ++i)
        worst = std::max(worst, std::fabs(double(fast.samples[i]) - ref.samples[i]));
    EXPECT_LE(worst, 1e-6);
}

TEST_P(ResampleRates, DcStaysDcUpToTheEdges) {
    const RatePair rates = GetParam();
    Audio source;
    source.rate = rates.src;
    for (int i = 0; i < 700; ++i) {
        source.samples.push_back(0.25f);
        source.samples.push_back(-0.75f);
    }
    const Audio out = resampleAudio(source, rates.dst);
    // Without this check an empty result would pass, as the loop would have nothing to test.
    ASSERT_FALSE(out.samples.empty());
    for (size_t i = 0; i < out.samples.size(); i += 2) {
        ASSERT_NEAR(out.samples[i], 0.25f, 1e-6) << "frame " << i / 2;
        ASSERT_NEAR(out.samples[i + 1], -0.75f, 1e-6) << "frame " << i / 2;
    }
}

// 96/88.2 -> 48 kHz are the conversions the engine makes; the others cover upsampling, a
// ratio with many phases and one with too many for a weight table.
INSTANTIATE_TEST_SUITE_P(Rates, ResampleRates,
                         ::testing::Values(RatePair{96000, 48000}, RatePair{88200, 48000},
                                           RatePair{44100, 48000}, RatePair{48000, 44100},
                                           RatePair{22050, 96000}, RatePair{16000, 48000},
                                           RatePair{44101, 48000}, RatePair{96000, 47999}),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, hence "96000to48000".
                             return std::to_string(info.param.src) + "to" + std::to_string(info.param.dst);
                         });

// Equal rates have to bypass the filter, whose 0.94 cutoff would alter the noise.
TEST(Resample, EqualRatesGiveAnExactCopy) {
    Audio source = noiseAndTone(44100, 100, 1);
    source.samples.push_back(3.5f); // even a stray float is copied as it is
    const Audio out = resampleAudio(source, 44100);
    EXPECT_EQ(out.rate, 44100u);
    EXPECT_EQ(out.samples, source.samples);
}

TEST(Resample, HalvingRoundsTheLengthAndCentresOnEvenFrames) {
    Audio source;
    source.rate = 96000;
    source.samples.assign(2 * 1001, 0.0f);
    source.samples[2 * 400] = 1.0f;     // left impulse at input frame 400
    source.samples[2 * 401 + 1] = 1.0f; // right impulse at input frame 401
    const Audio out = resampleAudio(source, 48000);
    ASSERT_EQ(out.frames(), 501u); // 500.5 rounds away from zero
    // Output frame 200 sits exactly on input frame 400: the left response is symmetric about it.
    EXPECT_GT(out.samples[2 * 200], out.samples[2 * 199]);
    // By the formula taps reach 24 input frames, or 12 output frames here, so from d = 13 on both
    // sides are zero.
    for (int d = 1; d < 20; ++d)
        EXPECT_FLOAT_EQ(out.samples[2 * (200 - d)], out.samples[2 * (200 + d)]) << d;
    // The right impulse lies between output frames 200 and 201, so both see it equally.
    EXPECT_FLOAT_EQ(out.samples[2 * 200 + 1], out.samples[2 * 201 + 1]);
}

TEST(Resample, OneFrameSourceRepeatsThatFrame) {
    Audio source;
    source.rate = 44100;
    source.samples = {0.3f, -0.7f};
    const Audio out = resampleAudio(source, 96000);
    // With a single source frame one tap remains, and its weight cancels in the division, which
    // leaves the frame's own value.
    ASSERT_EQ(out.frames(), 2u); // round(96000 / 44100)
    for (size_t i = 0; i < out.samples.size(); i += 2) {
        EXPECT_FLOAT_EQ(out.samples[i], 0.3f);
        EXPECT_FLOAT_EQ(out.samples[i + 1], -0.7f);
    }
}

TEST(Resample, OddFloatCountIgnoresTheStrayFloat) {
    Audio even = noiseAndTone(96000, 300, 7);
    Audio odd = even;
    // Far louder than the noise, so even a small share of it leaking into the last frames would
    // show.
    odd.samples.push_back(1000.0f);
    const Audio a = resampleAudio(even, 48000);
    const Audio b = resampleAudio(odd, 48000);
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_EQ(b.frames(), 150u);
}

TEST(Resample, EmptyOrZeroRateGivesEmptyRecord) {
    Audio empty;
    empty.rate = 96000;
    // An empty source still yields a record marked with the target rate.
    const Audio a = resampleAudio(empty, 48000);
    EXPECT_EQ(a.rate, 48000u);
    EXPECT_TRUE(a.samples.empty());

    const Audio tone = noiseAndTone(48000, 100, 3);
    EXPECT_TRUE(resampleAudio(tone, 0).samples.empty());
    Audio zeroRate = tone;
    // The length formula divides by the source rate, so zero needs its own way out.
    zeroRate.rate = 0;
    EXPECT_TRUE(resampleAudio(zeroRate, 48000).samples.empty());
}

TEST(Resample, SourceIsLeftUntouched) {
    const Audio source = noiseAndTone(88200, 500, 9);
    // A deep copy, since the samples live in a vector; later writes to source could not reach it.
    const Audio copy = source;
    (void)resampleAudio(source, 48000);
    EXPECT_EQ(source.samples, copy.samples);
    EXPECT_EQ(source.rate, copy.rate);
}

} // namespace
} // namespace ensemble
