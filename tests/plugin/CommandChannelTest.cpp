#include "HeldLoad.hpp"
#include "PluginHost.hpp"
#include "support/TestFiles.hpp"
#include "support/TestSongs.hpp"

#include "engine/CommandValue.hpp"
#include "engine/InfoRecord.hpp"
#include "engine/Messages.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <thread>

using namespace ensemble;
using testhost::infoMessage;
using testhost::PluginHost;

namespace {

JobKind pendingJob(PluginHost& host) {
    MutexLock lock(host.engine().stateMutex);
    return host.engine().pendingJob;
}

} // namespace

TEST(CommandChannel, ActionValues) {
    struct Case {
        const char* value;
        int32_t padRequest;
    };
    // Leading blanks, a plus sign and trailing text are accepted, so " 3x" gives 3. Pads run from
    // 0 to 15; 16, text without digits and a number too large for 32 bits all end at -1.
    const Case cases[] = {{"7", 7},    {" 3x", 3}, {"15", 15},          {"0", 0}, {"16", -1}, {"-1", -1},
                          {"abc", -1}, {"", -1},   {"99999999999", -1}, {"+4", 4}};
    for (const Case& c : cases) {
        PluginHost host;
        const uint32_t generationBefore = host.engine().generation.load();
        host.command("action", c.value);
        EXPECT_EQ(host.engine().padRequest.load(), c.padRequest) << '"' << c.value << '"';
        EXPECT_EQ(host.engine().generation.load(), generationBefore);
        EXPECT_EQ(host.parameter(kStatus), 0.0f);
    }
}

TEST(CommandChannel, StopRewindsAndSilencesWithoutAdvancingGeneration) {
    PluginHost host;
    host.setParameter(kPlay, 1.0f);
    const uint32_t generationBefore = host.engine().generation.load();
    host.command("action", "stop");
    EXPECT_EQ(host.parameter(kPlay), 0.0f);
    // -2 asks for silence; it is distinct from the pads 0 to 15 and from the -1 of a rejected
    // value.
    EXPECT_EQ(host.engine().padRequest.load(), -2);
    // The command changed kPlay, not the host, so the host has to be told.
    EXPECT_NE(host.engine().hostNotifyMask.load() & notifyBit(kPlay), 0u);
    EXPECT_EQ(host.engine().generation.load(), generationBefore);
}

TEST(CommandChannel, CancelWithNothingRunning) {
    PluginHost host;
    // Cleared first, so that the 1 read below can only come from the cancel.
    host.engine().dirtyFlag.store(false);
    const uint32_t generationBefore = host.engine().generation.load();
    host.command("action", "cancel");
    EXPECT_EQ(host.parameter(kStatus), 9.0f);
    EXPECT_EQ(host.parameter(kDirty), 1.0f);
    EXPECT_EQ(host.engine().generation.load(), generationBefore + 1);
    EXPECT_TRUE(host.engine().cancelFlag.load());
}

TEST(CommandChannel, EmptyValuesDoNothing) {
    PluginHost host;
    for (const char* key : {"source", "generate", "export", "cuts", "analyze", "info", "action"}) {
        host.setState(key, "");
        host.command(key, "");
        EXPECT_EQ(host.engine().generation.load(), 0u) << key;
    }
    EXPECT_EQ(host.parameter(kStatus), 0.0f);
    EXPECT_EQ(pendingJob(host), JobKind::None);
}

TEST(CommandChannel, KeyThatPostsNothingStillCancelsAndStops) {
    PluginHost host;
    host.setParameter(kPlay, 1.0f);
    // A recognisable status: finding 3 again afterwards shows that the command cancelled without
    // publishing a status of its own.
    host.engine().statusCode.store(3);
    host.command("info", "anything");
    EXPECT_EQ(host.engine().generation.load(), 1u);
    EXPECT_TRUE(host.engine().cancelFlag.load());
    EXPECT_EQ(host.parameter(kPlay), 0.0f);
    EXPECT_EQ(host.parameter(kStatus), 3.0f);
    EXPECT_EQ(pendingJob(host), JobKind::None);
}

TEST(CommandChannel, JobsWithoutASongFailWithTheLoadFirstMessage) {
    for (const char* key : {"generate", "export", "cuts", "analyze"}) {
        PluginHost host;
        // "export" and "cuts" take a target path, the other two a plain value.
        host.command(key, key[0] == 'e' || key[0] == 'c' ? "/tmp/velmora-never-written" : "1");
        ASSERT_TRUE(host.waitUntilIdle()) << key;
        EXPECT_EQ(host.parameter(kStatus), 6.0f) << key;
        EXPECT_EQ(infoMessage(host.state("info")), kMsgLoadSongFirst) << key;
    }
}

TEST(CommandChannel, AnalyzeShowsItsMessageAtOnce) {
    PluginHost host;
    host.command("analyze", "1");
    // The message is set with the post; the worker may already have replaced it with a failure.
    const std::string message = infoMessage(host.state("info"));
    EXPECT_TRUE(message == kMsgAnalysing || message == kMsgLoadSongFirst) << message;
}

TEST(CommandChannel, StatesReadBack) {
    PluginHost host;
    host.command("source", "/nonexistent/song.wav");
    ASSERT_TRUE(host.waitUntilIdle());
    EXPECT_EQ(host.state("source"), "/nonexistent/song.wav"); // kept even though the load failed
    EXPECT_EQ(host.parameter(kStatus), 6.0f);
    for (const char* key : {"generate", "export", "cuts", "action", "analyze", "unknown"})
        EXPECT_EQ(host.state(key), "") << key;
    EXPECT_EQ(host.state("wave"), "");
}

TEST(CommandChannel, InfoTextFields) {
    PluginHost host;
    EngineState& engine = host.engine();
    {
        MutexLock lock(engine.stateMutex);
        engine.statusMessage = "Hola mundo con espacios";
        engine.estimateCounter = 7;
        engine.estimateApplied = true;
        engine.requestSerial = 42;
        engine.outcome = Outcome::Generated;
    }
    engine.statusCode.store(3);
    engine.progressValue.store(0.25f);
    engine.paramValues[kDuration].store(184.3217f);
    engine.paramValues[kPosition].store(0.00001f);
    engine.dirtyFlag.store(false);
    host.setParameter(kStart, 1.5f);
    host.setParameter(kEnd, 9.0f);
    host.setParameter(kSourceBpm, 100.0f);
    engine.dirtyFlag.store(false);
    engine.statusCode.store(3);
    const std::string expected = "3 0.25 184.322 1e-05 0 1.5 9 100 7 1 Hola mundo con espacios 42 3";
    EXPECT_EQ(host.state("info"), expected);
    EXPECT_EQ(host.plugin().infoText(), expected);
}

TEST(CommandChannel, PlayStateQuery) {
    PluginHost host;
    EXPECT_EQ(host.plugin().playState(), 0);
    host.setParameter(kPlay, 1.0f);
    EXPECT_EQ(host.plugin().playState(), 1);
}

// A held load keeps the worker busy deterministically while the test posts further commands.
// The replaced command is answered under its own serial, so an editor waiting for it stops
// waiting; the status stays busy for the command that replaced it, which then answers.
TEST(CommandChannel, NewestCommandReplacesTheWaitingJob) {
    PluginHost host;
    const std::string missing = testsupport::scratchFolder("held") + "/missing.wav";
    testhost::HeldLoad load(missing);
    host.command("source", missing);
    ASSERT_TRUE(load.waitUntilHeld());
    ASSERT_EQ(pendingJob(host), JobKind::None);
    const uint32_t replaced = host.command("analyze", "1");
    const uint32_t newer = host.command("generate", "2");
    EXPECT_EQ(pendingJob(host), JobKind::Generate);
    InfoRecord record;
    ASSERT_TRUE(parseInfoRecord(host.state("info").c_str(), record));
    EXPECT_EQ(record.requestSerial, replaced);
    EXPECT_EQ(record.outcome, Outcome::Cancelled);
    EXPECT_EQ(record.status, 2);
    load.release();
    ASSERT_TRUE(host.waitUntilIdle());
    EXPECT_EQ(host.parameter(kStatus), 6.0f);
    ASSERT_TRUE(parseInfoRecord(host.state("info").c_str(), record));
    EXPECT_EQ(record.requestSerial, newer);
    EXPECT_EQ(record.outcome, Outcome::Failed);
    EXPECT_EQ(record.message, kMsgLoadSongFirst);
    MutexLock lock(host.engine().stateMutex);
    EXPECT_EQ(host.engine().estimateCounter, 0u); // the replaced analysis never ran
}

// A host may hand back a value the editor sent (replaying what it recorded, or restoring it).
// Each request acts once, and a request older than one already taken never acts.
TEST(CommandChannel, ARequestNotNewerThanTheLastTakenIsIgnored) {
    const std::string dir = testsupport::scratchFolder("replayed");
    const std::string song = testsupport::writeTestSong(dir + "/song.wav", 2.0);
    PluginHost host;
    host.command("source", song);
    ASSERT_TRUE(host.waitUntilIdle());
    host.command("generate", "1");
    ASSERT_TRUE(host.waitUntilIdle());
    const std::string target = dir + "/take.wav";
    const uint32_t serial = host.command("export", target);
    ASSERT_TRUE(host.waitUntilIdle());
    ASSERT_TRUE(std::filesystem::remove(target)) << infoMessage(host.state("info"));
    EXPECT_EQ(host.plugin().newestRequestSerial(), serial);

    const std::string token = host.plugin().requestToken();
    const uint32_t generationBefore = host.engine().generation.load();
    host.setState("export", formatCommandValue(token, serial, target));          // the same request again
    host.setState("cuts", formatCommandValue(token, serial - 1, dir + "/cuts")); // an older one
    host.setState("action", formatCommandValue(token, serial - 2, "cancel"));
    EXPECT_EQ(host.engine().generation.load(), generationBefore);
    EXPECT_EQ(host.parameter(kStatus), 5.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_FALSE(std::filesystem::exists(dir + "/cuts"));

    // A newer serial acts, past the wrap of 32 bits too.
    host.setState("action", formatCommandValue(token, serial + 1, "cancel"));
    EXPECT_EQ(host.parameter(kStatus), 9.0f);
    {
        MutexLock lock(host.engine().stateMutex);
        host.engine().newestEditorSerial = UINT32_MAX;
    }
    host.setState("export", formatCommandValue(token, 1, target));
    // Taken at once (the worker may already have answered it, so the busy status is not read).
    EXPECT_EQ(host.plugin().newestRequestSerial(), 1u);
    ASSERT_TRUE(host.waitUntilIdle());
    EXPECT_EQ(infoMessage(host.state("info")), kMsgStaleResults); // "cancel" left the results stale
}

// A song chosen while another still loads waits for the worker; a command sent right after it
// (the editor estimating a tempo, a host restoring a project) must queue behind it, not replace
// it and leave a song path set with no song loaded.
TEST(CommandChannel, ACommandQueuesBehindAWaitingLoad) {
    const std::string dir = testsupport::scratchFolder("queued-load");
    const std::string first = testsupport::writeTestSong(dir + "/first.wav", 1.0);
    const std::string second = testsupport::writeTestSong(dir + "/second.wav", 3.0);
    for (const char* key : {"analyze", "generate"}) {
        PluginHost host;
        testhost::HeldLoad load(first);
        host.command("source", first);
        ASSERT_TRUE(load.waitUntilHeld()) << key;
        host.command("source", second); // waits: the worker is inside the first load
        host.command(key, "1");
        load.release();
        ASSERT_TRUE(host.waitUntilIdle()) << key;
        EXPECT_EQ(host.parameter(kDuration), 3.0f) << key;
        EXPECT_NE(infoMessage(host.state("info")), kMsgLoadSongFirst) << key;
        MutexLock lock(host.engine().stateMutex);
        EXPECT_TRUE(host.engine().sourceAudio) << key;
        if (std::string(key) == "analyze")
            EXPECT_EQ(host.engine().estimateCounter, 1u); // the estimate ran, on the second song
        else
            EXPECT_NE(host.engine().currentResults.load(), nullptr);
    }
}

// The CLAP and VST3 state text splits its fields at the byte 0xFF and ends at 0xFE. A song path
// holding them is saved so that neither byte is in the saved text, and a project restored from it
// loads that very song; a plain path is saved as it is.
TEST(CommandChannel, EverySongPathSurvivesTheSavedState) {
    const std::string dir = testsupport::scratchFolder("saved-path");
    for (const std::string name : {"na\xffme.wav", "na\xfeme \xff%FF.wav", "plain 100% mix.wav"}) {
        SCOPED_TRACE(name);
        const std::string song = testsupport::writeTestSong(dir + "/" + name, 1.0);
        std::string saved;
        {
            PluginHost host;
            host.command("source", song);
            ASSERT_TRUE(host.waitUntilIdle());
            ASSERT_EQ(host.parameter(kStatus), 1.0f) << infoMessage(host.state("info"));
            saved = host.state("source");
        }
        EXPECT_EQ(saved.find_first_of("\xfe\xff"), std::string::npos);
        if (name.rfind("plain", 0) == 0) {
            EXPECT_EQ(saved, song);
        }
        PluginHost reopened;
        reopened.setState("source", saved);
        ASSERT_TRUE(reopened.waitFor([&] { return reopened.parameter(kDuration) == 1.0f; }))
            << infoMessage(reopened.state("info"));
        EXPECT_EQ(reopened.state("source"), saved);
        MutexLock lock(reopened.engine().stateMutex);
        EXPECT_EQ(reopened.engine().loadedSongPath, song);
    }
}

TEST(CommandChannel, DestroyingWhileTheWorkerWaitsIsPrompt) {
    const auto before = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i)
        PluginHost host;
    // A generous bound: a missed wake-up would hang here, not take milliseconds.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}
