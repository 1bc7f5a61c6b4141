// What a load reports when other requests arrive while it runs. A load is superseded only by a
// new song or "cancel"; commands and parameter edits that arrive meanwhile leave it to finish.
// The worker's own steps (take, run, publish) are driven here one at a time on an engine without
// a worker thread, so a command can be placed exactly between a load's start and its outcome.
#include "support/TestFiles.hpp"
#include "support/TestSongs.hpp"

#include "audiofile/AudioFileReader.hpp"
#include "engine/Messages.hpp"
#include "engine/Requests.hpp"
#include "engine/WorkerTestAccess.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

using namespace ensemble;

namespace {

/** An engine whose requests go through the same calls as the plug-in's (commands under
    stateMutex, as setState holds it; parameter edits without it, as a host writes them), and
    whose jobs are taken and run by the test instead of a worker thread. */
struct Engine {
    EngineState state;

    void post(JobKind kind) {
        MutexLock lock(state.stateMutex);
        if (kind == JobKind::Generate)
            requestGenerate(state);
        else if (kind == JobKind::Analyze)
            requestAnalyze(state);
        else
            ADD_FAILURE() << "no request posts job kind " << static_cast<int>(kind);
    }

    void postSong(const std::string& path) {
        MutexLock lock(state.stateMutex);
        requestLoad(state, path.c_str());
    }

    /** An invalidating parameter edit (a host restoring a project's parameters, say). */
    void editParameter() { applyParameterEdit(state, kTempo, state.param(kTempo) + 1.0f); }

    Job take() {
        MutexLock lock(state.stateMutex);
        return takeJob(state);
    }

    int status() const { return state.statusCode.load(); }
    std::string message() {
        MutexLock lock(state.stateMutex);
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
