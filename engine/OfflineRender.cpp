#include "OfflineRender.hpp"

#include <algorithm>
#include <thread>

namespace ensemble {

namespace {

constexpr std::chrono::milliseconds kWaitMargin{5000};
constexpr std::chrono::milliseconds kWaitStep{1};

/** A regeneration of the plug-in's own is under way: a restore (or a followed tempo) waits for
    its results. The flag is guarded by the lock; offline a moment's wait is no harm, but a lock
    held elsewhere is never waited for: its last known value stands. */
bool regenerationUnderway(EngineState& state, bool& restoring) {
    if (state.stateMutex.try_lock()) {
        restoring = state.restoringProject;
        state.stateMutex.unlock();
    }
    return restoring && state.dirtyFlag.load();
}

} // namespace

std::chrono::milliseconds offlineWaitLimit(const EngineState& state) {
    const float fragment = std::max(0.0f, state.param(kEnd) - state.param(kStart));
    return kWaitMargin + std::chrono::milliseconds(static_cast<int64_t>(1000.0f * std::min(fragment, 32.0f)));
}

void waitForOwnRegeneration(EngineState& state, OfflineWait& wait) {
    const uint32_t generation = state.generation.load();
    if (wait.waited && wait.waitedGeneration == generation)
        return; // this one was waited for already: what exists plays
    bool restoring = true;
    if (!state.dirtyFlag.load() || !regenerationUnderway(state, restoring))
        return;
    const auto deadline = std::chrono::steady_clock::now() + offlineWaitLimit(state);
    while (regenerationUnderway(state, restoring) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kWaitStep);
    wait.waited = true;
    wait.waitedGeneration = state.generation.load();
}

} // namespace ensemble
