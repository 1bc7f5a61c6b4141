// An export or bounce right after a project reopens: the results are still being made again, and
// a host rendering offline would write silence. Offline, and only then, the audio thread waits
// for a regeneration the plug-in started itself (a restore, a followed tempo), for a bounded
// time, then plays what exists. In real-time processing nothing waits.
#pragma once

#include "EngineState.hpp"

#include <chrono>
#include <cstdint>

namespace ensemble {

/** Audio thread's bookkeeping of the wait: a regeneration is waited for at most once. */
struct OfflineWait {
    uint32_t waitedGeneration = 0;
    bool waited = false;
};

/** The longest wait for one regeneration: the song's load and the fragment's generation, with a
    margin (fragments are at most 32 s; generating one takes well under its length). */
std::chrono::milliseconds offlineWaitLimit(const EngineState& state);

/** Offline only (the caller checks): returns once the results of a regeneration the plug-in
    started are published, it ended otherwise, or offlineWaitLimit passed. Sleeps in short steps
    and only tries the lock, never waits for it. */
void waitForOwnRegeneration(EngineState& state, OfflineWait& wait);

} // namespace ensemble
