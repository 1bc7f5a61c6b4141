// "CREAR 3 PROPUESTAS" stretches from a tempo somebody gave: estimated, or set by the host or the
// editor for the current song and fragment. Otherwise it estimates first and says so.
#include "PluginHost.hpp"
#include "support/TestFiles.hpp"
#include "support/TestSongs.hpp"

#include "engine/InfoRecord.hpp"
#include "engine/Messages.hpp"
#include "engine/ProposalGenerator.hpp"

#include <gtest/gtest.h>

using namespace ensemble;
using testhost::infoMessage;
using testhost::PluginHost;

namespace {

/** Loads a song with a click every 0.4 s (150 BPM) and marks 0.5..4.5 s, as the editor does. */
void loadClicks(PluginHost& host, const std::string& test) {
    const std::string song =
        testsupport::writeTestSong(testsupport::scratchFolder(test) + "/song.wav", 6.0, 44100, 0.4);
    host.command("source", song);
    ASSERT_TRUE(host.waitUntilIdle());
    host.setParameter(kStart, 0.5f);
    host.setParameter(kEnd, 4.5f);
}

/** Whether the plug-in marked parameter `index` for the host (reported at the next block). */
bool markedForHost(PluginHost& host, int index) {
    return (host.engine().hostNotifyMask.load() & notifyBit(index)) != 0;
}

void generate(PluginHost& host) {
    host.command("generate", "1");
    ASSERT_TRUE(host.waitUntilIdle());
    ASSERT_EQ(host.parameter(kStatus), 3.0f) << infoMessage(host.state("info"));
}

const std::string kEstimatedPrefix = kMsgBpmEstimated;

} // namespace

TEST(SourceTempo, CreateEstimatesATempoNobodyGaveAndSaysSo) {
    PluginHost host;
    loadClicks(host, "tempo-none");
    generate(host);
    EXPECT_TRUE(markedForHost(host, kSourceBpm)) << "the host learns the estimate";
    const float bpm = host.parameter(kSourceBpm);
    EXPECT_NEAR(bpm, 150.0f, 1.0f) << "stretched from the fragment's tempo, not the default 100";
    EXPECT_EQ(infoMessage(host.state("info")),
              kEstimatedPrefix + formatFloat(bpm) + kMsgEstimatedBeforeCreatingEnd + kMsgResultsReady);
    EXPECT_EQ(host.parameter(kDirty), 0.0f) << "the estimate is the tempo the results were made with";
    MutexLock lock(host.engine().stateMutex);
    EXPECT_EQ(host.engine().estimateCounter, 1u);
    EXPECT_TRUE(host.engine().estimateApplied);
}

// Cases: what happened before "CREAR", and whether the generation estimates first.
TEST(SourceTempo, CreateKeepsATempoGivenForThisSongAndFragment) {
    const struct {
        const char* name;
        void (*before)(PluginHost&);
        bool estimates;
        float kept; // source_bpm after "CREAR" when it does not estimate
    } cases[] = {
        {"set by hand", [](PluginHost& h) { h.setParameter(kSourceBpm, 97.0f); }, false, 97.0f},
        {"set by hand to the value it had", [](PluginHost& h) { h.setParameter(kSourceBpm, 100.0f); }, false,
         100.0f},
        {"estimated",
         [](PluginHost& h) {
             h.command("analyze", "1");
             ASSERT_TRUE(h.waitUntilIdle());
             h.setParameter(kSourceBpm, 97.0f); // then corrected by hand
         },
         false, 97.0f},
        {"set, then the fragment moved",
         [](PluginHost& h) {
             h.setParameter(kSourceBpm, 97.0f);
             h.setParameter(kEnd, 4.0f);
         },
         true, 0.0f},
        {"set for the previous song",
         [](PluginHost& h) {
             h.setParameter(kSourceBpm, 97.0f);
             loadClicks(h, "tempo-next-song");
         },
         true, 0.0f},
    };
    for (const auto& c : cases) {
        PluginHost host;
        loadClicks(host, "tempo-given");
        c.before(host);
        generate(host);
        const std::string message = infoMessage(host.state("info"));
        EXPECT_EQ(message.rfind(kEstimatedPrefix, 0) == 0, c.estimates) << c.name << ": " << message;
        if (!c.estimates) {
            EXPECT_EQ(message, kMsgResultsReady) << c.name;
            EXPECT_EQ(host.parameter(kSourceBpm), c.kept) << c.name;
        } else {
            EXPECT_NEAR(host.parameter(kSourceBpm), 150.0f, 1.0f) << c.name;
            EXPECT_TRUE(markedForHost(host, kSourceBpm)) << c.name << ": the host learns the estimate";
        }
    }
}

// A fragment the estimator cannot measure (here 1 s, too short for it) is still made, from the
// tempo the knob shows, and the message says which.
TEST(SourceTempo, CreateUsesTheKnobWhenTheFragmentCannotBeEstimated) {
    PluginHost host;
    loadClicks(host, "tempo-short");
    host.setParameter(kEnd, 1.5f);
    generate(host);
    EXPECT_EQ(host.parameter(kSourceBpm), 100.0f);
    EXPECT_EQ(infoMessage(host.state("info")),
              std::string(kMsgNotEstimatedBeforeCreating) + "100. " + kMsgResultsReady);
    MutexLock lock(host.engine().stateMutex);
    EXPECT_EQ(host.engine().estimateCounter, 0u);
}
