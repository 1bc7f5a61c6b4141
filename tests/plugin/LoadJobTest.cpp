#include "HeldLoad.hpp"
#include "PluginHost.hpp"
#include "support/TestFiles.hpp"
#include "support/TestSongs.hpp"

#include "audiofile/FileMessages.hpp"
#include "engine/Messages.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace ensemble;
using testhost::infoMessage;
using testhost::PluginHost;

namespace {

std::string songPath(const std::string& test, double seconds) {
    return testsupport::writeTestSong(testsupport::scratchFolder(test) + "/song.wav", seconds);
}

// Reading stops at the first token that is not a number, so a malformed text gives a shorter
// vector and fails the caller's size check; an empty text gives an empty vector.
std::vector<float> parseWave(const std::string& text) {
    std::istringstream in(text);
    std::vector<float> values;
    for (float v; in >> v;)
        values.push_back(v);
    return values;
}

} // namespace

TEST(LoadJob, LoadsTheSongAndPublishesItsTexts) {
    PluginHost host;
    const std::string path = songPath("load-ok", 10.0);
    host.command("source", path);
    ASSERT_TRUE(host.waitUntilIdle());
    EXPECT_EQ(host.parameter(kStatus), 1.0f);
    EXPECT_EQ(host.parameter(kDuration), 10.0f);
    EXPECT_EQ(host.parameter(kDirty), 1.0f);
    EXPECT_EQ(infoMessage(host.state("info")), kMsgAudioReady);
    EXPECT_EQ(host.state("source"), path);
    const std::vector<float> wave = parseWave(host.state("wave"));
    ASSERT_EQ(wave.size(), 400u);
    EXPECT_GT(wave[0], 0.5f);  // a click starts the song
    EXPECT_EQ(wave[10], 0.0f); // silence between clicks (10 s, a click every 0.5 s: 20 per 400 columns)
    EXPECT_EQ(host.plugin().waveText(), host.state("wave"));
    MutexLock lock(host.engine().stateMutex);
    ASSERT_TRUE(host.engine().sourceAudio);
    EXPECT_EQ(host.engine().sourceAudio->frames(), 441000u);
}

// A reopened project keeps the fragment it saved, limited to its song.
TEST(LoadJob, RestoredSelectionIsCorrectedToTheSongAndReportedToTheHost) {
    struct Case {
        double seconds;
        float start, end;
        float expectedStart, expectedEnd;
        uint64_t bits;
    };
    const Case cases[] = {
        {5.0, 12.0f, 20.0f, 0.0f, 5.0f, notifyBit(kStart) | notifyBit(kEnd)},
        {30.0, 0.0f, 8.0f, 0.0f, 8.0f, 0},
        {10.0, 4.0f, 20.0f, 4.0f, 10.0f, notifyBit(kEnd)},
        {5.0, 5.0f, 3.0f, 0.0f, 5.0f, notifyBit(kStart) | notifyBit(kEnd)},
    };
    for (const Case& c : cases) {
        PluginHost host;
        host.setParameter(kStart, c.start);
        host.setParameter(kEnd, c.end);
        host.engine().hostNotifyMask.store(0);
        host.setState("source", songPath("load-sel", c.seconds));
        // The restore goes on to make the fragment's results (or to fail to).
        ASSERT_TRUE(
            host.waitFor([&] { return host.parameter(kStatus) == 3.0f || host.parameter(kStatus) == 6.0f; }));
        SCOPED_TRACE(std::to_string(c.seconds) + " s, " + std::to_string(c.start) + ".." +
                     std::to_string(c.end));
        EXPECT_EQ(host.parameter(kStart), c.expectedStart);
        EXPECT_EQ(host.parameter(kEnd), c.expectedEnd);
        const uint64_t fragmentBits = notifyBit(kStart) | notifyBit(kEnd);
        EXPECT_EQ(host.engine().hostNotifyMask.load() & fragmentBits, c.bits);
        // The audio thread reports the corrections at its next block.
        host.activate();
        host.run(64);
        std::vector<std::pair<uint32_t, float>> expected, reported;
        for (uint32_t index : {uint32_t(kStart), uint32_t(kEnd)})
            if (c.bits & notifyBit(index))
                expected.emplace_back(index, host.parameter(index));
        for (const auto& request : host.requests)
            if (request.first == kStart || request.first == kEnd)
                reported.push_back(request);
        EXPECT_EQ(reported, expected);
    }
}

// A song the user loads starts with its first seconds marked, once it is in.
TEST(LoadJob, ANewSongFromTheEditorStartsWithItsFirstSecondsMarked) {
    struct Case {
        double seconds;
        float expectedEnd;
    };
    for (const Case& c : {Case{5.0, 5.0f}, Case{30.0, 8.0f}}) {
        SCOPED_TRACE(c.seconds);
        PluginHost host;
        host.command("source", songPath("load-first", 30.0));
        ASSERT_TRUE(host.waitUntilIdle());
        host.setParameter(kStart, 2.0f);
        host.setParameter(kEnd, 4.5f);
        host.engine().hostNotifyMask.store(0);
        const std::string second = songPath("load-second", c.seconds);
        testhost::HeldLoad held(second);
        host.command("source", second);
        ASSERT_TRUE(held.waitUntilHeld());
        EXPECT_EQ(host.parameter(kStart), 2.0f) << "the fragment changed before the song was in";
        EXPECT_EQ(host.parameter(kEnd), 4.5f);
        held.release();
        ASSERT_TRUE(host.waitUntilIdle());
        EXPECT_EQ(host.parameter(kStart), 0.0f);
        EXPECT_EQ(host.parameter(kEnd), c.expectedEnd);
        EXPECT_EQ(host.engine().hostNotifyMask.load() & (notifyBit(kStart) | notifyBit(kEnd)),
                  notifyBit(kStart) | notifyBit(kEnd));
    }
}

// A failed load does not cost the user the song they had: it stays loaded, shown and saved.
TEST(LoadJob, FailedLoadKeepsThePreviousSongItsTextsAndResults) {
    const std::string kept = songPath("load-keep", 3.0);
    const std::string notASong = testsupport::scratchFolder("load-keep-bad") + "/notes.txt";
    std::FILE* text = std::fopen(notASong.c_str(), "w");
    ASSERT_NE(text, nullptr);
    std::fputs("not a song", text);
    std::fclose(text);
    for (const std::string& failing : {std::string("/nonexistent/other.wav"), notASong}) {
        PluginHost host;
        host.command("source", kept);
        ASSERT_TRUE(host.waitUntilIdle());
        host.setParameter(kSourceBpm, 120.0f);
        host.command("generate", "1");
        ASSERT_TRUE(host.waitUntilIdle());
        ASSERT_EQ(host.parameter(kStatus), 3.0f) << infoMessage(host.state("info"));
        const std::string wave = host.state("wave");
        const GenerationResult* results = host.engine().currentResults.load();
        const float start = host.parameter(kStart), end = host.parameter(kEnd);

        host.command("source", failing);
        ASSERT_TRUE(host.waitUntilIdle());
        EXPECT_EQ(host.parameter(kStatus), 6.0f) << failing;
        EXPECT_EQ(host.state("source"), kept) << "the host saves the song that is loaded";
        EXPECT_EQ(host.parameter(kDuration), 3.0f);
        EXPECT_EQ(host.state("wave"), wave);
        EXPECT_EQ(host.engine().currentResults.load(), results);
        EXPECT_EQ(host.parameter(kDirty), 0.0f) << "the results of the song still loaded stay playable";
        EXPECT_EQ(host.parameter(kStart), start);
        EXPECT_EQ(host.parameter(kEnd), end);
        MutexLock lock(host.engine().stateMutex);
        ASSERT_TRUE(host.engine().sourceAudio) << failing;
        EXPECT_EQ(host.engine().sourceAudio->frames(), uint64_t(3 * host.engine().sourceAudio->rate));
    }
}

TEST(LoadJob, FailedLoadWithoutASongLeavesNothingLoaded) {
    PluginHost host;
    host.command("source", "/nonexistent/first.wav");
    ASSERT_TRUE(host.waitUntilIdle());
    EXPECT_EQ(host.parameter(kStatus), 6.0f);
    EXPECT_EQ(host.parameter(kDuration), 0.0f);
    EXPECT_EQ(host.state("wave"), "");
    MutexLock lock(host.engine().stateMutex);
    EXPECT_FALSE(host.engine().sourceAudio);
}

// A missing song says which path was tried, as a reopened project may point at a moved file.
TEST(LoadJob, MissingSongNamesThePathItTried) {
    PluginHost host;
    host.setState("source", "/nonexistent/Proyecto/cancion.wav");
    ASSERT_TRUE(host.waitUntilIdle());
    EXPECT_EQ(host.parameter(kStatus), 6.0f);
    EXPECT_EQ(infoMessage(host.state("info")),
              std::string(kMsgSongMissing) + "/nonexistent/Proyecto/cancion.wav");
}

TEST(LoadJob, LoadedSongStaysUntilTheNextOneIsDecoded) {
    PluginHost host;
    host.command("source", songPath("load-stay", 3.0));
    ASSERT_TRUE(host.waitUntilIdle());
    const std::string next = songPath("load-stay-next", 2.0);
    testhost::HeldLoad load(next);
    host.command("source", next);
    ASSERT_TRUE(load.waitUntilHeld());
    {
        MutexLock lock(host.engine().stateMutex);
        ASSERT_TRUE(host.engine().sourceAudio);
        EXPECT_EQ(host.engine().sourceAudio->frames(), uint64_t(3 * host.engine().sourceAudio->rate));
    }
    load.release();
    ASSERT_TRUE(host.waitUntilIdle());
    EXPECT_EQ(host.parameter(kDuration), 2.0f);
}

TEST(LoadJob, CancelDuringALoadDropsIt) {
    PluginHost host;
    const std::string path = songPath("load-drop", 3.0);
    testhost::HeldLoad load(path);
    host.command("source", path);
    ASSERT_TRUE(load.waitUntilHeld());
    host.command("action", "cancel");
    EXPECT_EQ(host.parameter(kStatus), 9.0f);
    // Let the load finish: a good song loaded after the cancel must still be dropped.
    load.release();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(host.parameter(kStatus), 9.0f);
    EXPECT_EQ(infoMessage(host.state("info")), "");
    MutexLock lock(host.engine().stateMutex);
    EXPECT_FALSE(host.engine().sourceAudio);
}

// Nothing but a regular file is opened, so a FIFO (whose open would wait for a writer for ever)
// fails at once and the worker is free for the next song.
TEST(LoadJob, AFifoFailsAtOnceAndTheNextSongLoads) {
    PluginHost host;
    const std::string fifo = testsupport::scratchFolder("load-fifo") + "/song.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    host.command("source", fifo);
    // The result is kept and asserted after the cleanup; an assert here would leave the test with
    // the worker still stuck in its open.
    const bool idle = host.waitUntilIdle();
    if (!idle) { // release the wedged worker so the test can end
        // Opening the write end lets a reader blocked in its own open go on, and the close then
        // gives it end of file. With O_NONBLOCK the call fails when there is no reader, instead of
        // blocking this thread too.
        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            close(writer);
    }
    ASSERT_TRUE(idle);
    EXPECT_EQ(host.parameter(kStatus), 6.0f);
    EXPECT_EQ(infoMessage(host.state("info")), kMsgCannotOpenSong);
    host.command("source", songPath("load-after-fifo", 2.0));
    ASSERT_TRUE(host.waitUntilIdle());
    EXPECT_EQ(host.parameter(kStatus), 1.0f);
}

// Hosts give a project back as its saved states followed by its parameters (or parameter port
// values at the first block): none of that may discard the song the "source" state asked for.
TEST(LoadJob, RestoringAProjectLoadsItsSong) {
    PluginHost saved;
    const std::string path = songPath("load-restore", 60.0);
    saved.command("source", path);
    ASSERT_TRUE(saved.waitUntilIdle());
    saved.setParameter(kStart, 2.0f);
    saved.setParameter(kEnd, 6.0f);
    saved.setParameter(kTempo, 128.0f);
    const std::string info = saved.state("info");
    const std::string wave = saved.state("wave");

    const std::vector<std::pair<std::string, std::string>> stateOrders[] = {
        {{"source", path}, {"info", info}, {"wave", wave}},                 // declaration order
        {{"action", ""}, {"info", info}, {"source", path}, {"wave", wave}}, // sorted by key
    };
    for (const auto& states : stateOrders) {
        PluginHost host;
        for (const auto& [key, value] : states) {
            host.setState(key, value);
            if (key != "source")
                continue;
            // Let the worker start decoding before the rest arrives.
            ASSERT_TRUE(host.waitFor([&] {
                MutexLock lock(host.engine().stateMutex);
                return !hasWaitingJob(host.engine());
            }));
        }
        host.setParameter(kStart, 2.0f);
        host.setParameter(kEnd, 6.0f);
        host.setParameter(kTempo, 128.0f);
        // The restored fragment's results are made once the song is in.
        ASSERT_TRUE(host.waitFor([&] { return host.parameter(kStatus) == 3.0f; })) << host.state("info");
        EXPECT_EQ(host.parameter(kDuration), 60.0f);
        EXPECT_EQ(host.parameter(kStart), 2.0f);
        EXPECT_EQ(host.parameter(kEnd), 6.0f);
        EXPECT_EQ(host.state("wave"), wave);
    }
}
