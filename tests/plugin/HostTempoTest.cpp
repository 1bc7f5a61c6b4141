// BPM DE TU BEAT and the host project's tempo: followed until the user sets the knob by hand,
// results made again when it moves, and how it was set kept with the project.
#include "PluginHost.hpp"
#include "support/TestFiles.hpp"
#include "support/TestSongs.hpp"

#include "audiofile/AudioFileReader.hpp"
#include "engine/Generation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

using namespace ensemble;
using testhost::PluginHost;

namespace {

constexpr uint32_t kBlock = 512;

/** Runs blocks, as a playing host does, until `done` holds; false after 10 s. */
bool runUntil(PluginHost& host, const std::function<bool()>& done) {
    return host.waitFor(
        [&] {
            host.run(kBlock);
            return done();
        },
        std::chrono::seconds(10));
}

/** Runs blocks for `ms`, long enough for several of the worker's looks at the host's tempo. */
void runFor(PluginHost& host, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        host.run(kBlock);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool tempoIs(PluginHost& host, float bpm) {
    return runUntil(host, [&] { return host.parameter(kTempo) == bpm; });
}

} // namespace

TEST(HostTempo, FollowsTheProjectUntilSetByHandAndAgainAfterTheDoubleClick) {
    PluginHost host;
    runFor(host, 200);
    EXPECT_EQ(host.parameter(kTempo), 100.0f) << "no host tempo: as before";
    EXPECT_EQ(host.plugin().tempoFollow(), 0);

    host.setHostTempo(93.0);
    ASSERT_TRUE(tempoIs(host, 93.0f));
    EXPECT_NE(
        std::find(host.requests.begin(), host.requests.end(), std::pair<uint32_t, float>(kTempo, 93.0f)),
        host.requests.end())
        << "the host hears of the new value";
    EXPECT_EQ(host.plugin().tempoFollow(), 2);
    host.setHostTempo(87.0);
    ASSERT_TRUE(tempoIs(host, 87.0f));
    // The host writing back the plug-in's own change is no edit by hand.
    host.setParameter(kTempo, 87.0f);
    EXPECT_EQ(host.state("tempo_source"), "project 87");

    host.setParameter(kTempo, 120.0f); // typed, turned or automated
    EXPECT_EQ(host.state("tempo_source"), "hand");
    EXPECT_EQ(host.plugin().tempoFollow(), 1);
    host.setHostTempo(110.0);
    runFor(host, 300);
    EXPECT_EQ(host.parameter(kTempo), 120.0f) << "the project's tempo no longer moves it";

    host.command("tempo_source", "project"); // the editor's double-click
    ASSERT_TRUE(tempoIs(host, 110.0f));
    EXPECT_EQ(host.plugin().tempoFollow(), 2);

    // Without a host tempo the double-click puts the knob back to its default, as before.
    PluginHost plain;
    plain.setParameter(kTempo, 130.0f);
    plain.command("tempo_source", "project");
    EXPECT_EQ(plain.parameter(kTempo), 100.0f);
}

// A followed tempo that moves makes existing results again in the background, with the same
// seed, as a reopened project does; the preview does not start by itself.
TEST(HostTempo, ANewProjectTempoMakesTheResultsAgainWithTheSameSeed) {
    const std::string song =
        testsupport::writeTestSong(testsupport::scratchFolder("host-tempo") + "/song.wav", 5.0);
    PluginHost host;
    host.setHostTempo(128.0);
    host.command("source", song);
    ASSERT_TRUE(host.waitUntilIdle());
    // A fragment, its given tempo and a shuffled mode whose seed shows in every proposal.
    const std::pair<ParameterIndex, float> settings[] = {
        {kStart, 0.5f}, {kEnd, 3.5f}, {kSourceBpm, 120.0f}, {kMode, 1.0f}, {kSeed, 42.0f}};
    for (const auto& [index, value] : settings)
        host.setParameter(index, value);
    ASSERT_TRUE(tempoIs(host, 128.0f));
    host.command("generate", "1");
    ASSERT_TRUE(host.waitUntilIdle());
    ASSERT_EQ(host.parameter(kStatus), 3.0f);
    const GenerationResult* before = host.engine().currentResults.load();

    host.setHostTempo(96.0);
    ASSERT_TRUE(runUntil(host, [&] {
        return host.engine().currentResults.load() != before && host.parameter(kStatus) == 3.0f &&
               host.parameter(kDirty) == 0.0f;
    }));
    EXPECT_EQ(host.parameter(kTempo), 96.0f);
    EXPECT_EQ(host.parameter(kPlay), 0.0f) << "the preview does not start by itself";

    ParameterSnapshot params;
    for (int k = 0; k < kParameterCount; ++k)
        params[k] = host.parameter(static_cast<uint32_t>(k));
    const std::atomic<bool> notCancelled{false};
    const GenerationResult expected = generateProposals(loadAudioFile(song), params, notCancelled);
    const GenerationResult& made = *host.engine().currentResults.load();
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(made.results[v].samples, expected.results[v].samples) << "result " << v;
}

// How the tempo was set travels with the project, whichever the host gives back first: the
// state or the parameter's value.
TEST(HostTempo, AReopenedProjectKeepsHowItsTempoWasSet) {
    struct Case {
        const char* name;
        const char* saved; // the tempo_source state; null: a project saved before it existed
        float tempo;
        bool follows;
    };
    const Case cases[] = {
        {"followed", "project 93", 93.0f, true},
        {"set by hand", "hand", 120.0f, false},
        {"set by hand to the default", "hand", 100.0f, false},
        {"older project with a set tempo", nullptr, 120.0f, false},
    };
    for (const Case& c : cases) {
        for (const bool stateFirst : {true, false}) {
            const std::string where = std::string(c.name) + (stateFirst ? ", state first" : ", value first");
            PluginHost host;
            if (stateFirst && c.saved)
                host.setState("tempo_source", c.saved);
            host.setParameter(kTempo, c.tempo);
            if (!stateFirst && c.saved)
                host.setState("tempo_source", c.saved);
            host.setHostTempo(87.0);
            if (c.follows) {
                EXPECT_TRUE(tempoIs(host, 87.0f)) << where;
            } else {
                runFor(host, 300);
                EXPECT_EQ(host.parameter(kTempo), c.tempo) << where;
            }
        }
    }
}
