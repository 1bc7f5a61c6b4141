// What a load reports when other requests arrive while it runs. A load is superseded only by a
// new song or "cancel"; commands and parameter edits that arrive meanwhile leave it to finish.
// The worker's own steps (take, run, publish) are driven here one at a time on an engine without
// a worker thread, so a command can be placed exactly between a load's start and its outcome.
#include "support/TestFiles.hpp"
#include "support/TestSongs.hpp"

#include "audiofile/AudioFileReader.hpp"
#include "engine/Messages.hpp"
#include "engine/WorkerTestAccess.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>

using namespace ensemble;

namespace {

/** An engine whose commands are posted as the command channel posts them, and whose jobs are
    taken and run by the test instead of a worker thread. */
struct Engine {
    EngineState state;

    void post(JobKind kind) {
        std::lock_guard<std::mutex> lock(state.stateMutex);
        state.cancelFlag.store(true);
        state.generation.fetch_add(1);
        state.pendingJob = kind;
        if (kind == JobKind::Generate)
            state.dirtyFlag.store(true);
        if (kind == JobKind::Analyze)
            state.statusMessage = kMsgAnalysing;
        state.setStatus(StatusCode::Busy);
    }

    void postSong(const std::string& path) {
        {
            std::lock_guard<std::mutex> lock(state.stateMutex);
            state.songPath = path;
            ++state.songRequest;
            state.sourceAudio.reset();
        }
        post(JobKind::Load);
    }

    /** An invalidating parameter edit (a host restoring a project's parameters, say). */
    void editParameter() {
        state.cancelFlag.store(true);
        state.generation.fetch_add(1);
        state.dirtyFlag.store(true);
        int32_t busy = static_cast<int32_t>(StatusCode::Busy);
        state.statusCode.compare_exchange_strong(busy, static_cast<int32_t>(StatusCode::Cancelled));
    }

    Job take() {
        std::lock_guard<std::mutex> lock(state.stateMutex);
        return takeJob(state);
    }

    int status() const { return state.statusCode.load(); }
    std::string message() {
        std::lock_guard<std::mutex> lock(state.stateMutex);
        return state.statusMessage;
    }
};

struct LoadOutcome : ::testing::Test {
    Engine engine;
    std::string goodSong;
    std::string brokenSong;
    std::string brokenReason;

    void SetUp() override {
        const std::string dir = testsupport::scratchFolder("load-outcome");
        goodSong = testsupport::writeTestSong(dir + "/good.wav", 1.0);
        brokenSong = dir + "/broken.wav";
        std::ofstream(brokenSong) << std::string(4096, 'x');
        try {
            loadAudioFile(brokenSong);
            FAIL() << "the broken song loaded";
        } catch (const std::runtime_error& error) {
            brokenReason = error.what();
        }
    }
};

} // namespace

TEST_F(LoadOutcome, CommandPostedDuringALoadKeepsItsBusyStatus) {
    for (JobKind queued : {JobKind::Generate, JobKind::Analyze}) {
        SCOPED_TRACE(static_cast<int>(queued));
        engine.postSong(goodSong);
        const Job load = engine.take();
        engine.post(queued);
        const std::string messageWhenPosted = engine.message();
        runJob(engine.state, load);

        EXPECT_EQ(engine.status(), 2);
        EXPECT_EQ(engine.message(), messageWhenPosted);
        // The song is in place for the queued job, which runs next.
        const Job next = engine.take();
        EXPECT_EQ(next.kind, queued);
        ASSERT_NE(next.song, nullptr);
        EXPECT_EQ(next.song->frames(), 44100u);
    }
}

TEST_F(LoadOutcome, LoadFinishingAfterAnEditReportsTheSong) {
    engine.postSong(goodSong);
    const Job load = engine.take();
    engine.editParameter();
    runJob(engine.state, load);
    EXPECT_EQ(engine.status(), 1);
    EXPECT_EQ(engine.message(), kMsgAudioReady);
}

TEST_F(LoadOutcome, LoadFailingAfterAnEditReportsItsOwnFailure) {
    engine.postSong(brokenSong);
    const Job load = engine.take();
    engine.editParameter();
    EXPECT_EQ(engine.status(), 9); // the edit found the load busy
    runJob(engine.state, load);
    EXPECT_EQ(engine.status(), 6);
    EXPECT_EQ(engine.message(), brokenReason);
}

TEST_F(LoadOutcome, CommandPostedDuringAFailingLoadKeepsItsBusyStatus) {
    engine.postSong(brokenSong);
    const Job load = engine.take();
    engine.post(JobKind::Generate);
    runJob(engine.state, load);
    EXPECT_EQ(engine.status(), 2);

    // The generation finds no song in its turn.
    runJob(engine.state, engine.take());
    EXPECT_EQ(engine.status(), 6);
    EXPECT_EQ(engine.message(), kMsgLoadSongFirst);
}
