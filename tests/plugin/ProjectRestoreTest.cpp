// What a host gives back when it reopens a project or applies a preset: the song path and the
// parameters. A reopened project sounds as it was saved; nothing else in a project or preset may
// act, since a command there could write any file the user can write.
#include "HeldLoad.hpp"
#include "PluginHost.hpp"
#include "support/TestFiles.hpp"
#include "support/TestSongs.hpp"

#include "engine/CommandValue.hpp"
#include "engine/InfoRecord.hpp"
#include "engine/Messages.hpp"
#include "engine/ProposalGenerator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace ensemble;
using testhost::infoMessage;
using testhost::PluginHost;

namespace {

constexpr uint32_t kBlock = 512;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

float blockPeak(const PluginHost& host) {
    float peak = 0.0f;
    for (size_t i = 0; i < host.left().size(); ++i)
        peak = std::max({peak, std::fabs(host.left()[i]), std::fabs(host.right()[i])});
    return peak;
}

/** A saved project: the states a host stores and every input parameter's value, by index. */
struct Project {
    std::vector<std::pair<std::string, std::string>> states;
    std::vector<float> parameters;
};

Project saveProject(PluginHost& host) {
    Project project;
    for (const char* key : {"source", "info", "wave"})
        project.states.emplace_back(key, host.state(key));
    for (int i = 0; i < kParameterCount; ++i)
        project.parameters.push_back(isInputParameter(i) ? host.parameter(static_cast<uint32_t>(i)) : 0.0f);
    return project;
}

/** An instance whose editor loaded `song`, marked a fragment and created the results. */
void loadAndGenerate(PluginHost& host, const std::string& song) {
    host.command("source", song);
    ASSERT_TRUE(host.waitUntilIdle());
    host.setParameter(kStart, 0.5f);
    host.setParameter(kEnd, 3.5f);
    host.setParameter(kSourceBpm, 120.0f);
    host.setParameter(kTempo, 128.0f);
    host.setParameter(kSeed, 42.0f);
    host.command("generate", "1");
    ASSERT_TRUE(host.waitUntilIdle());
    ASSERT_EQ(host.parameter(kStatus), 3.0f) << infoMessage(host.state("info"));
    ASSERT_EQ(host.parameter(kDirty), 0.0f);
}

std::vector<uint64_t> sliceLengths(PluginHost& host) {
    std::vector<uint64_t> lengths;
    const GenerationResult* results = host.engine().currentResults.load();
    if (results != nullptr)
        for (const Audio& slice : results->slices)
            lengths.push_back(slice.frames());
    return lengths;
}

} // namespace

// A project saved while previewing reopens with its results, paused, and its pads sound.
TEST(ProjectRestore, ReopenedProjectGeneratesItsResultsAndStaysPaused) {
    const std::string song =
        testsupport::writeTestSong(testsupport::scratchFolder("restore") + "/song.wav", 5.0);
    Project project;
    std::vector<uint64_t> savedSlices;
    {
        PluginHost first;
        loadAndGenerate(first, song);
        first.setParameter(kPlay, 1.0f);
        project = saveProject(first);
        savedSlices = sliceLengths(first);
    }
    ASSERT_EQ(project.parameters[kPlay], 1.0f);

    // States first, then parameters, as hosts give a project back: while the song loads (held
    // here until they are all in), or a moment later, at the first audio block.
    for (const bool atFirstBlock : {false, true}) {
        PluginHost host;
        host.activate();
        testhost::HeldLoad load(song);
        for (const auto& [key, value] : project.states)
            host.setState(key, value);
        ASSERT_TRUE(load.waitUntilHeld());
        if (atFirstBlock)
            host.run(kBlock);
        for (int i = 0; i < kParameterCount; ++i)
            if (isInputParameter(i))
                host.setParameter(static_cast<uint32_t>(i), project.parameters[static_cast<size_t>(i)]);
        load.release();

        ASSERT_TRUE(host.waitFor([&] {
            return host.parameter(kStatus) == 3.0f && host.parameter(kDirty) == 0.0f;
        })) << infoMessage(host.state("info"));
        EXPECT_EQ(host.parameter(kPlay), 0.0f) << "the preview does not start by itself";
        EXPECT_EQ(sliceLengths(host), savedSlices);
        EXPECT_EQ(host.parameter(kSourceBpm), 120.0f) << "the saved tempo is used, not estimated again";

        host.run(kBlock, {{0, {0x90, 36, 127}}});
        float peak = blockPeak(host);
        for (int block = 0; block < 8; ++block) {
            host.run(kBlock);
            peak = std::max(peak, blockPeak(host));
        }
        EXPECT_GT(peak, 0.01f) << "pad 36 plays the first slice";
    }
}

// A project reopened after its song was moved: the user finds the song and loads it from its new
// place. A song of the saved song's length (as the info text the host saved gives it; any song
// holding the fragment when the host saved none) keeps the project's fragment and gets its
// results made again, even after a file that was no song; another song starts with a fragment
// of its own.
TEST(ProjectRestore, TheSongFoundForAReopenedProjectKeepsItsFragment) {
    const std::string dir = testsupport::scratchFolder("restore-moved");
    const std::string moved = testsupport::writeTestSong(dir + "/moved.wav", 5.0);
    const std::string shorter = testsupport::writeTestSong(dir + "/short.wav", 3.0);
    const std::string longer = testsupport::writeTestSong(dir + "/long.wav", 6.0);
    const std::string notASong = dir + "/notes.txt";
    std::ofstream(notASong) << "not a song";
    struct Case {
        float savedLength; // 0: the host saved no info text
        std::vector<std::string> loads;
        float start, end;
        bool results;
    };
    const Case cases[] = {
        {0.0f, {moved}, 0.5f, 3.7f, true},           {5.0f, {moved}, 0.5f, 3.7f, true},
        {5.0f, {notASong, moved}, 0.5f, 3.7f, true}, {0.0f, {shorter}, 0.0f, 3.0f, false},
        {5.0f, {longer}, 0.0f, 6.0f, false},         {0.0f, {longer}, 0.5f, 3.7f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loads.back() + " after " + std::to_string(c.loads.size() - 1) + ", saved length " +
                     std::to_string(c.savedLength));
        PluginHost host;
        if (c.savedLength > 0.0f) {
            InfoRecord saved;
            saved.duration = c.savedLength;
            host.setState("info", formatInfoRecord(saved)); // before the path, as CLAP and VST3 hosts give it
        }
        host.setState("source", dir + "/gone.wav");
        host.setParameter(kStart, 0.5f);
        host.setParameter(kEnd, 3.7f);
        host.setParameter(kSourceBpm, 120.0f);
        ASSERT_TRUE(host.waitFor([&] { return host.parameter(kStatus) == 6.0f; })) << host.state("info");
        for (const std::string& song : c.loads) {
            host.command("source", song);
            ASSERT_TRUE(host.waitFor([&] {
                const float status = host.parameter(kStatus);
                return status != 2.0f && !(c.results && song == c.loads.back() && status == 1.0f);
            })) << infoMessage(host.state("info"));
        }
        EXPECT_EQ(host.parameter(kStart), c.start);
        EXPECT_EQ(host.parameter(kEnd), c.end);
        EXPECT_EQ(host.parameter(kStatus), c.results ? 3.0f : 1.0f) << infoMessage(host.state("info"));
        EXPECT_EQ(host.engine().currentResults.load() != nullptr, c.results);
        EXPECT_EQ(host.state("source"), c.loads.back());
    }
}

// A project's tempo is the one its results were made with, even when the host gives back only the
// song (an LV2 host leaves a parameter at its default unwritten).
TEST(ProjectRestore, ReopenedProjectKeepsItsTempoWithoutEstimating) {
    const std::string song = testsupport::writeTestSong(
        testsupport::scratchFolder("restore-tempo") + "/song.wav", 5.0, 44100, 0.4);
    PluginHost host;
    host.setState("source", song);
    ASSERT_TRUE(host.waitFor([&] { return host.parameter(kStatus) == 3.0f; })) << host.state("info");
    EXPECT_EQ(host.parameter(kSourceBpm), 100.0f);
    EXPECT_EQ(infoMessage(host.state("info")), kMsgResultsReady);
}

TEST(ProjectRestore, ProjectWithoutAUsableFragmentStaysWithoutResults) {
    const std::string song =
        testsupport::writeTestSong(testsupport::scratchFolder("restore-nofrag") + "/song.wav", 3.0);
    PluginHost host;
    testhost::HeldLoad load(song);
    host.setState("source", song);
    ASSERT_TRUE(load.waitUntilHeld());
    host.setParameter(kStart, 1.0f);
    host.setParameter(kEnd, 1.1f); // 0.1 s: too short to generate
    load.release();
    ASSERT_TRUE(host.waitFor([&] { return host.parameter(kStatus) == 1.0f; })) << host.state("info");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(host.parameter(kStatus), 1.0f);
    EXPECT_EQ(infoMessage(host.state("info")), kMsgAudioReady);
    EXPECT_EQ(host.engine().currentResults.load(), nullptr);
}

// A project or preset holding a command key, applied to an instance with results: nothing is
// written, nothing runs, the results stay. A value in the editor's form with a guessed token is
// refused like a bare one.
TEST(ProjectRestore, CommandKeysFromAProjectOrPresetDoNothing) {
    const std::string dir = testsupport::scratchFolder("preset-commands");
    const std::string victim = dir + "/notes.txt";
    const std::string newFolder = dir + "/made-by-a-preset";
    PluginHost host;
    loadAndGenerate(host, testsupport::writeTestSong(dir + "/song.wav", 5.0));
    { std::ofstream(victim) << "keep me"; }
    const GenerationResult* results = host.engine().currentResults.load();
    const uint32_t generation = host.engine().generation.load();
    host.setParameter(kPlay, 1.0f);

    const std::pair<const char*, std::string> presetStates[] = {
        {"export", victim},   {"cuts", newFolder}, {"generate", "1"}, {"analyze", "1"},
        {"action", "cancel"}, {"action", "stop"},  {"action", "0"},   {"info", "anything"},
    };
    for (const auto& [key, payload] : presetStates) {
        for (const std::string& value :
             {payload, formatCommandValue("0123456789abcdef0123456789abcdef", 7, payload),
              formatCommandValue("", 7, payload)}) {
            host.setState(key, value);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(readFile(victim), "keep me") << key << '=' << value;
            EXPECT_FALSE(std::filesystem::exists(newFolder)) << key << '=' << value;
            EXPECT_EQ(host.engine().generation.load(), generation) << key << '=' << value;
            EXPECT_EQ(host.parameter(kStatus), 3.0f) << key << '=' << value;
            EXPECT_EQ(host.parameter(kPlay), 1.0f) << key << '=' << value;
            EXPECT_EQ(host.engine().padRequest.load(), -1) << key << '=' << value;
            EXPECT_EQ(host.engine().currentResults.load(), results) << key << '=' << value;
        }
    }
    // The editor's own request, with the instance's token, still acts.
    host.command("export", victim);
    ASSERT_TRUE(host.waitUntilIdle());
    EXPECT_EQ(host.parameter(kStatus), 5.0f) << infoMessage(host.state("info"));
    EXPECT_NE(readFile(victim), "keep me");
}

// The token is the instance's own: another instance's editor cannot command this one, and the
// host never sees it in a saved state.
TEST(ProjectRestore, RequestTokenIsPerInstanceAndNeverSaved) {
    PluginHost one;
    PluginHost two;
    const std::string token = one.plugin().requestToken();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_NE(token, two.plugin().requestToken());
    two.setState("generate", formatCommandValue(token, 1, "1"));
    EXPECT_EQ(two.engine().generation.load(), 0u);
    const std::string song =
        testsupport::writeTestSong(testsupport::scratchFolder("token") + "/song.wav", 2.0);
    one.command("source", song);
    ASSERT_TRUE(one.waitUntilIdle());
    for (uint32_t i = 0; i < one.stateCount(); ++i)
        EXPECT_EQ(one.state(one.stateKey(i)).find(token), std::string::npos) << one.stateKey(i);
    EXPECT_EQ(one.state("source"), song) << "the saved song path is a plain path";
}
