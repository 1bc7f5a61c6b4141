// Checks many tests share: what an operation fails with, whether two buffers are the same and how
// loud a block is.
#pragma once

#include "audiofile/Audio.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

/** The user-facing message of the std::runtime_error `action` throws; "" when it succeeds. */
inline std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

/** The largest magnitude among `samples` (0 for none). */
inline float peak(const std::vector<float>& samples) {
    float p = 0.0f;
    for (float s : samples)
        p = std::max(p, std::fabs(s));
    return p;
}

/** The same rate and bit for bit the same samples: "equal" floats would let a NaN or a -0
    through. */
inline bool sameBits(const ensemble::Audio& a, const ensemble::Audio& b) {
    return a.rate == b.rate && a.samples.size() == b.samples.size() &&
           (a.samples.empty() ||
            std::memcmp(a.samples.data(), b.samples.data(), a.samples.size() * sizeof(float)) == 0);
}

/** Fails the test unless `actual` has the rate, length and bits of `expected`, naming the first
    frame that differs, which tells a seam between two halves from a wrong conversion. */
inline void expectSameSamples(const ensemble::Audio& expected, const ensemble::Audio& actual) {
    ASSERT_EQ(actual.rate, expected.rate);
    ASSERT_EQ(actual.frames(), expected.frames());
    size_t first = 0;
    while (first < expected.samples.size() &&
           std::memcmp(&expected.samples[first], &actual.samples[first], sizeof(float)) == 0)
        ++first;
    EXPECT_EQ(first, expected.samples.size())
        << "first different sample at frame " << first / 2 << " of " << expected.frames();
}

} // namespace testsupport
