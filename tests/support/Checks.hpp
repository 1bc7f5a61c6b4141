// Checks many tests share: what an operation fails with, and whether two buffers are the same.
#pragma once

#include "audiofile/Audio.hpp"

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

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

/** The same rate and bit for bit the same samples: "equal" floats would let a NaN or a -0
    through. */
inline bool sameBits(const ensemble::Audio& a, const ensemble::Audio& b) {
    return a.rate == b.rate && a.samples.size() == b.samples.size() &&
           (a.samples.empty() ||
            std::memcmp(a.samples.data(), b.samples.data(), a.samples.size() * sizeof(float)) == 0);
}

} // namespace testsupport
