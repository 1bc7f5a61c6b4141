// A bounce right after a project reopens: rendering offline, the plug-in waits for the results it
// is making again before it plays; in real time it never waits.
#include "engine/OfflineRender.hpp"
#include "PluginHost.hpp"
#include "support/TestFiles.hpp"
#include "support/TestSongs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

using namespace ensemble;
using testhost::PluginHost;

namespace {

constexpr uint32_t kBlock = 512;

float blockPeak(const PluginHost& host) {
    float peak = 0.0f;
    for (size_t i = 0; i < host.left().size(); ++i)
        peak = std::max({peak, std::fabs(host.left()[i]), std::fabs(host.right()[i])});
    return peak;
}

/** What a host gives back of a project saved with results: the song and its settings. */
void reopen(PluginHost& host, const std::string& song) {
    host.setState("source", song);
    const std::pair<ParameterIndex, float> settings[] = {
        {kStart, 0.5f}, {kEnd, 3.5f}, {kSourceBpm, 120.0f}, {kTempo, 128.0f}, {kSeed, 42.0f}};
    for (const auto& [index, value] : settings)
        host.setParameter(index, value);
}

} // namespace

TEST(OfflineRender, ABounceRightAfterReopeningWaitsForTheResultsOnlyOffline) {
    const std::string song =
        testsupport::writeTestSong(testsupport::scratchFolder("offline") + "/song.wav", 5.0);
    for (const bool offline : {true, false}) {
        PluginHost host;
        host.setOffline(offline);
        host.activate();
        reopen(host, song);
        // The export's first block plays pad 36 at once.
        const auto before = std::chrono::steady_clock::now();
        host.run(kBlock, {{0, {0x90, 36, 127}}});
        const auto waited = std::chrono::steady_clock::now() - before;
        if (offline) {
            EXPECT_EQ(host.parameter(kDirty), 0.0f) << "the first block came after the results";
            EXPECT_GT(blockPeak(host), 0.01f) << "the bounce sounds from its first block";
            EXPECT_LT(waited, offlineWaitLimit(host.engine()));
        } else {
            EXPECT_EQ(host.parameter(kDirty), 1.0f) << "real-time processing does not wait";
            EXPECT_EQ(blockPeak(host), 0.0f);
        }
        ASSERT_TRUE(host.waitUntilIdle());
    }
}

// The wait is bounded: a regeneration that takes longer than the limit is given up, and what
// exists plays; it is not waited for again on every block.
TEST(OfflineRender, AWaitThatRunsOutIsNotRepeated) {
    PluginHost host;
    host.setOffline(true);
    EngineState& engine = host.engine();
    {
        // A restore that never finishes: its song never arrives.
        MutexLock lock(engine.stateMutex);
        engine.restoringProject = true;
        engine.dirtyFlag.store(true);
    }
    host.setParameter(kStart, 0.0f);
    host.setParameter(kEnd, 0.25f);
    const auto before = std::chrono::steady_clock::now();
    host.run(kBlock);
    const auto first = std::chrono::steady_clock::now() - before;
    EXPECT_GE(first, offlineWaitLimit(engine));
    const auto again = std::chrono::steady_clock::now();
    for (int block = 0; block < 10; ++block)
        host.run(kBlock);
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(1));
    MutexLock lock(engine.stateMutex);
    engine.restoringProject = false;
}
