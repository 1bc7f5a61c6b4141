// How long computations give up when the user cancels or a newer command supersedes them.
#pragma once

#include "DspError.hpp"

#include <atomic>

namespace ensemble {

/** Throws DspFailure(DspError::Cancelled) once `cancelFlag` is set. Called between blocks of
    work, so a cancelled job stops within one block; the flag orders nothing else, hence the
    relaxed load. */
inline void throwIfCancelled(const std::atomic<bool>& cancelFlag) {
    if (cancelFlag.load(std::memory_order_relaxed))
        throw DspFailure(DspError::Cancelled);
}

} // namespace ensemble
