// A parameter edit can land while the Generate job publishes: edits do not take the engine's
// lock, so one may arrive after the job's generation check. The replaced global operator delete
// lands it there on purpose: the edit runs on the worker at the moment the hand-over frees the
// record it replaces, between that check and the end of publishing.
#include "PreviewFixtures.hpp"
#include "support/TestFiles.hpp"
#include "support/TestSongs.hpp"

#include "allocator/ReplacedAllocator.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using namespace ensemble;
using testhost::PluginHost;

namespace {

std::atomic<void*> trappedBlock{nullptr};
std::function<void()> trapAction;
std::atomic<int> trapsSprung{0};

void springTrap(void* memory) {
    void* expected = memory;
    if (trappedBlock.load() == memory && trappedBlock.compare_exchange_strong(expected, nullptr)) {
        trapAction();
        trapsSprung.fetch_add(1);
    }
}

[[maybe_unused]] const bool trapInstalled = [] {
    testalloc::releaseHook.store(&springTrap);
    return true;
}();

/** A plug-in with a 2-second song loaded and hand-made results published over it. */
struct PublishedSong : ::testing::Test {
    PluginHost host;
    GenerationResult* handMade = nullptr;

    void SetUp() override {
        const std::string dir = testsupport::scratchFolder("publish-race");
        host.command("source", testsupport::writeTestSong(dir + "/song.wav", 2.0));
        ASSERT_TRUE(host.waitUntilIdle());
        ASSERT_EQ(host.parameter(kStatus), 1.0f);
        auto record = testhost::makeResults(44100, 4410, 4, 1000);
        handMade = record.get();
        testhost::publishResults(host, std::move(record));
    }

    /** Runs "generate" and waits until the job has published (status 3, lock released). */
    void generate() {
        host.command("generate", "1");
        ASSERT_TRUE(host.waitFor([&] { return host.parameter(kStatus) == 3.0f; }));
        MutexLock publishingDone(host.engine().stateMutex);
    }
};

} // namespace

TEST_F(PublishedSong, GenerationWithoutEditsIsUpToDate) {
    generate();
    EXPECT_NE(host.engine().currentResults.load(), handMade);
    EXPECT_EQ(host.parameter(kDirty), 0.0f);
}

TEST_F(PublishedSong, EditWhilePublishingLeavesTheResultsOutOfDate) {
    uint32_t generationAtEdit = 0;
    trapAction = [&] {
        host.setParameter(kTempo, 131.0f);
        generationAtEdit = host.engine().generation.load();
    };
    trappedBlock.store(handMade->results[0].samples.data());
    generate();
    ASSERT_EQ(trapsSprung.load(), 1) << "the replaced record was not freed while publishing";

    EXPECT_EQ(host.engine().generation.load(), generationAtEdit);
    EXPECT_NE(host.engine().currentResults.load(), handMade);
    // The results were made with the tempo before the edit: they must read as out of date, so
    // the preview stays silent and export refuses them.
    EXPECT_EQ(host.parameter(kDirty), 1.0f);
    host.activate();
    host.setParameter(kPlay, 1.0f);
    host.run(256);
    for (float sample : host.left())
        ASSERT_EQ(sample, 0.0f);
}
