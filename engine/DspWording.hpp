// The signal processing's failures in the user's words: each DspError has exactly one message of
// engine/Messages.hpp, and the jobs and the command-line tool show that message, as they would
// any other failure.
#pragma once

#include "dsp/DspError.hpp"

#include <stdexcept>
#include <utility>

namespace ensemble {

/** The user-facing message of `error`. */
const char* messageFor(DspError error);

/** Runs `work` and answers what it answers; a DspFailure leaves it as the std::runtime_error
    carrying the failure's message, the form every other failure of a job takes. */
template <typename Work> decltype(auto) withWordedFailures(Work&& work) {
    try {
        return std::forward<Work>(work)();
    } catch (const DspFailure& failure) {
        throw std::runtime_error(messageFor(failure.error()));
    }
}

} // namespace ensemble
