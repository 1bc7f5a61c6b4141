// The engine's status, as published in the `status` parameter and at the head of the "info"
// text. The editor reads it back as a plain integer.
#pragma once

#include <cstdint>

namespace ensemble {

enum class StatusCode : int32_t {
    Idle = 0,
    Ready = 1,
    Busy = 2,
    ResultsReady = 3,
    Exported = 5,
    Failed = 6,
    Cancelled = 9,
};

/** True when `value`, a status read back as an integer, is `code`. */
constexpr bool isStatus(int value, StatusCode code) {
    return value == static_cast<int>(code);
}

} // namespace ensemble
