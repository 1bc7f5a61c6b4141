/*
 * Runs one table of sample buffers through both the finiteness check and the largest-magnitude
 * scan, which must agree on every buffer. The scan reports its result as the bit pattern of a
 * float, so one integer comparison tells finite from non-finite, and the pattern is turned back
 * into a float only for finite buffers.
 */
#include "audiofile/SampleScan.hpp"
#include "support/CaseNames.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ensemble {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kTiny = std::numeric_limits<float>::denorm_min();

struct ScanCase {
    const char* what;
    std::vector<float> samples;
    float peak; // meaningful only when finite
    bool finite;
};

// Each case puts the deciding value among ordinary ones, past the first vector lanes, so a
// vectorised loop that drops its tail or its last lanes is caught too.
std::vector<float> amid(std::vector<float> values) {
    // The values start at index 21 and 16 fillers follow them; a single value gives 38 samples,
    // which is no multiple of 4 or 8. The filler 0.25 stays below each finite peak passed in here,
    // so it cannot hide a missed value.
    std::vector<float> samples(37, 0.25f);
    samples.insert(samples.begin() + 21, values.begin(), values.end());
    return samples;
}

class SampleScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(SampleScan, GivesTheLargestMagnitudeAndWhetherAllAreFinite) {
    const ScanCase& c = GetParam();
    EXPECT_EQ(allFinite(c.samples.data(), c.samples.size()), c.finite);
    const uint32_t bits = largestMagnitudeBits(c.samples.data(), c.samples.size());
    // With the sign bit cleared, IEEE floats order like their unsigned bit patterns: the largest
    // finite float is 0x7F7FFFFF, infinity is 0x7F800000, and NaNs lie above that. One infinity or
    // NaN therefore decides the maximum.
    EXPECT_EQ(bits < kNonFiniteBits, c.finite);
    if (c.finite) {
        EXPECT_EQ(magnitudeOfBits(bits), c.peak);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SampleScan,
                         ::testing::Values(ScanCase{"empty", {}, 0.0f, true},
                                           ScanCase{"negative zero", {-0.0f}, 0.0f, true},
                                           ScanCase{"negative peak", amid({-0.9f, 0.5f}), 0.9f, true},
                                           ScanCase{"last sample",
                                                    [] {
                                                        // 41 samples leave one over after groups of 4 or 8,
                                                        // so the peak at index 40 is found only if the tail
                                                        // is scanned.
                                                        std::vector<float> s(41, 0.1f);
                                                        s.back() = -3.5f;
                                                        return s;
                                                    }(),
                                                    3.5f, true},
                                           ScanCase{"denormal", {kTiny, -kTiny}, kTiny, true},
                                           ScanCase{"largest float",
                                                    amid({-std::numeric_limits<float>::max()}),
                                                    std::numeric_limits<float>::max(), true},
                                           ScanCase{"infinity", amid({kInf}), 0.0f, false},
                                           ScanCase{"minus infinity", amid({-kInf}), 0.0f, false},
                                           ScanCase{"NaN", amid({std::nanf("")}), 0.0f, false},
                                           ScanCase{"negative NaN", amid({-std::nanf("7")}), 0.0f, false}),
                         testsupport::namedBy(&ScanCase::what));

} // namespace
} // namespace ensemble
