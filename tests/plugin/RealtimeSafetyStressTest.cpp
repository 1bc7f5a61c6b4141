// Every thread of a running instance at once, for a bounded time: the audio thread renders
// blocks with MIDI, the host and editor send commands, parameter edits and status queries, and
// the worker loads, estimates tempos, generates, publishes and exports. Built on its own so it can also run
// under ThreadSanitizer (scripts/test-tsan.sh); SNIPWRIGHT_STRESS_SECONDS sets the least duration,
// which is stretched until every kind of job has run to its end at least once.
#include "PreviewFixtures.hpp"
#include "support/TestFiles.hpp"
#include "support/TestSongs.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace ensemble;
using testhost::Midi;
using testhost::PluginHost;
using Clock = std::chrono::steady_clock;

namespace {

double stressSeconds() {
    const char* text = std::getenv("SNIPWRIGHT_STRESS_SECONDS");
    const double seconds = text != nullptr ? std::atof(text) : 0.0;
    return seconds > 0.0 ? seconds : 1.0;
}

/** Renders blocks with random MIDI until told to stop; counts blocks and bad samples. */
void renderBlocks(PluginHost& host, const std::atomic<bool>& stop, long& blocks, long& badSamples) {
    std::mt19937 random(7);
    while (!stop.load()) {
        std::vector<Midi> midi;
        for (int i = static_cast<int>(random() % 4); i > 0; --i) {
            const uint8_t kinds[] = {0x90, 0x80, 0x90, 0xB0};
            const uint8_t status = kinds[random() % 4];
            const uint8_t data1 = status == 0xB0 ? (random() % 2 ? 123 : 120) : uint8_t(30 + random() % 26);
            midi.push_back({static_cast<uint32_t>(random() % 256), {status, data1, uint8_t(random() % 128)}});
        }
        host.run(256, midi);
        for (size_t j = 0; j < 256; ++j)
            if (!(std::fabs(host.left()[j]) <= 1.0f) || !(std::fabs(host.right()[j]) <= 1.0f))
                ++badSamples;
        ++blocks;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

/** One edit the editor or the host could make at any time without invalidating the results. */
void harmlessEdit(PluginHost& host, std::mt19937& random) {
    switch (random() % 9) {
    case 0:
    case 1:
        host.command("action", std::to_string(random() % 17)); // 16 is ignored
        break;
    case 2:
        host.command("action", "stop");
        break;
    case 3:
        host.setParameter(kVariation, static_cast<float>(random() % 4));
        break;
    case 4:
        host.setParameter(kPlay, static_cast<float>(random() % 2));
        break;
    case 5:
        host.setParameter(kLoop + random() % 3, static_cast<float>(random() % 2)); // loop, gate, bypass
        break;
    case 6:
        host.setParameter(kOutput, -static_cast<float>(random() % 37));
        break;
    case 7:
        EXPECT_FALSE(host.plugin().infoText().empty());
        break;
    default:
        host.plugin().waveText();
        host.plugin().playState();
        break;
    }
}

/** Keeps editing for `duration` or until `done` holds; true when `done` held. */
template <typename Done>
bool editWhile(PluginHost& host, std::mt19937& random, Clock::duration duration, Done done) {
    const auto until = Clock::now() + duration;
    while (Clock::now() < until) {
        if (done())
            return true;
        harmlessEdit(host, random);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return done();
}

/** A tempo estimate, or an export of the current results as one file or as slices, run to its
    end while the audio thread renders and the editor keeps editing. */
void runOtherJob(PluginHost& host, std::mt19937& random, int which, const std::string& target,
                 std::map<std::string, int>& counts) {
    // A generation cut short just as it finished may still be publishing its results, which
    // makes them up to date after all: read their state once the worker is idle.
    ASSERT_TRUE(editWhile(host, random, std::chrono::seconds(60), [&] {
        return host.parameter(kStatus) != 2.0f;
    })) << "the worker did not become idle";
    const bool fresh = host.parameter(kDirty) == 0.0f;
    const char* kinds[] = {"export", "cuts", "analyze"}; // the estimate last: it dirties the results
    const std::string kind = kinds[which];
    if (kind == "analyze")
        host.setParameter(kEnd, 2.5f); // an estimate needs two seconds; generations stay short
    host.command(kind, kind == "export" ? target + ".wav" : target);
    ASSERT_TRUE(
        editWhile(host, random, std::chrono::seconds(60), [&] { return host.parameter(kStatus) != 2.0f; }))
        << kind << " did not finish";
    const int status = static_cast<int>(host.parameter(kStatus));
    if (kind == "analyze") {
        EXPECT_EQ(status, 1) << testhost::infoMessage(host.state("info"));
        host.setParameter(kEnd, 1.0f);
    } else {
        // Harmless edits leave up-to-date results exportable; out-of-date ones are refused.
        EXPECT_EQ(status, fresh ? 5 : 6) << kind << ": " << testhost::infoMessage(host.state("info"));
    }
    ++counts[kind + " " + std::to_string(status)];
}

} // namespace

TEST(RealtimeStress, AudioCommandsAndWorkerTogether) {
    const std::string song =
        testsupport::writeTestSong(testsupport::scratchFolder("stress") + "/song.wav", 3.0);
    const std::string exports = testsupport::scratchFolder("stress-exports");
    std::map<std::string, int> jobCounts;
    PluginHost host(48000.0, 256);
    host.setParameter(kEnd, 1.0f); // a short fragment keeps each generation quick
    host.setParameter(kPlay, 1.0f);

    std::atomic<bool> stop{false};
    long blocks = 0;
    long badSamples = 0;
    std::thread audio([&] { renderBlocks(host, stop, blocks, badSamples); });

    std::mt19937 random(11);
    const auto deadline = Clock::now() + std::chrono::duration<double>(stressSeconds());
    // Every kind of job must have run to its end at least once, not only been refused or cut
    // short: on a slow run (a sanitizer, a busy machine) the rounds go on past the planned time
    // until each has, within a generous limit.
    const auto giveUp = deadline + std::chrono::minutes(3);
    const char* const mustComplete[] = {"load 1", "generate 3", "export 5", "cuts 5", "analyze 1"};
    auto completed = [&](const std::string& job) {
        const auto found = jobCounts.find(job);
        return found != jobCounts.end() && found->second > 0;
    };
    auto everyJobCompleted = [&] {
        for (const char* job : mustComplete)
            if (!completed(job))
                return false;
        return true;
    };
    auto status = [&] { return static_cast<int>(host.parameter(kStatus)); };
    auto idle = [&] { return status() != 2; };
    int generations = 0;
    int rounds = 0;
    do {
        if (rounds % 4 == 0) {
            host.command("source", song);
            editWhile(host, random, std::chrono::seconds(30), idle);
            if (status() != 1) {
                ADD_FAILURE() << "load: " << testhost::infoMessage(host.state("info"));
                break;
            }
            ++jobCounts["load 1"];
        }
        if (rounds % 2 == 1) {
            runOtherJob(host, random, (rounds / 2) % 3, exports + "/" + std::to_string(rounds), jobCounts);
            if (::testing::Test::HasFatalFailure())
                break;
            ++rounds;
            continue;
        }
        host.command("generate", std::to_string(rounds));
        // The first generation always finishes, so at least one record is handed over while
        // blocks render; later ones may be cut short by a cancel or an invalidating edit.
        const bool interrupt = rounds > 0 && random() % 3 == 0;
        const auto wait =
            interrupt ? std::chrono::milliseconds(random() % 40) : std::chrono::milliseconds(60000);
        if (editWhile(host, random, wait, idle)) {
            generations += status() == 3;
            ++jobCounts["generate " + std::to_string(status())];
        } else if (random() % 2) {
            host.command("action", "cancel");
        } else {
            host.setParameter(kTempo, static_cast<float>(90 + random() % 60));
        }
        ++rounds;
    } while (Clock::now() < deadline || (!everyJobCompleted() && Clock::now() < giveUp));

    stop.store(true);
    audio.join();
    EXPECT_GE(generations, 1);
    for (const auto& [job, count] : jobCounts)
        std::printf("%s: %d\n", job.c_str(), count);
    for (const char* job : mustComplete)
        EXPECT_TRUE(completed(job)) << "no \"" << job << "\" (job and status) in " << rounds << " rounds";
    EXPECT_GT(blocks, 0);
    EXPECT_EQ(badSamples, 0);
}

// The project's tempo moving while blocks render and the host and editor write the tempo: the
// audio thread only stores it, the worker follows it and makes the results again, and the host
// thread marks edits by hand or returns to following. In the end the knob follows the project.
TEST(RealtimeStress, ProjectTempoFollowedWhileTheTempoIsEdited) {
    const std::string song =
        testsupport::writeTestSong(testsupport::scratchFolder("stress-tempo") + "/song.wav", 2.0);
    PluginHost host(48000.0, 256);
    host.command("source", song);
    ASSERT_TRUE(host.waitUntilIdle());
    host.setParameter(kEnd, 1.0f);
    host.setParameter(kSourceBpm, 120.0f);
    host.command("generate", "1");
    ASSERT_TRUE(host.waitUntilIdle());

    std::atomic<bool> stop{false};
    std::atomic<float> projectTempo{0.0f};
    std::thread audio([&] {
        std::mt19937 random(3);
        auto next = Clock::now();
        while (!stop.load()) {
            if (Clock::now() > next) {
                const float tempo = random() % 5 == 0 ? 0.0f : static_cast<float>(80 + random() % 80);
                host.setHostTempo(tempo);
                if (tempo > 0.0f)
                    projectTempo.store(tempo);
                next = Clock::now() + std::chrono::milliseconds(30 + random() % 120);
            }
            host.run(256, {{0, {0x90, 36, 100}}});
        }
        host.setHostTempo(projectTempo.load()); // a tempo to end on
        for (int block = 0; block < 4; ++block)
            host.run(256);
    });
    std::mt19937 random(5);
    const auto deadline = Clock::now() + std::chrono::duration<double>(std::min(stressSeconds(), 5.0));
    while (Clock::now() < deadline) {
        if (random() % 2)
            host.setParameter(kTempo, static_cast<float>(90 + random() % 60));
        else
            host.command("tempo_source", "project");
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 60));
    }
    host.command("tempo_source", "project");
    stop.store(true);
    audio.join();
    const float last = projectTempo.load();
    ASSERT_GT(last, 0.0f);
    EXPECT_TRUE(host.waitFor([&] {
        return host.parameter(kTempo) == last && host.parameter(kStatus) != 2.0f;
    })) << "tempo "
        << host.parameter(kTempo) << ", project " << last;
}

TEST(RealtimeStress, RecordBeingReadIsRetiredNotDeleted) {
    EngineState state;
    auto* first = new GenerationResult(*testhost::makeResults(48000, 100, 4, 10));
    auto* second = new GenerationResult(*testhost::makeResults(48000, 100, 4, 10));
    {
        MutexLock lock(state.stateMutex);
        handOverResults(state, first);
    }
    const GenerationResult* reading = acquireResults(state); // the audio thread's block starts
    ASSERT_EQ(reading, first);
    {
        MutexLock lock(state.stateMutex);
        handOverResults(state, second);
        handOverResults(state, nullptr); // second is not being read: deleted at once
        EXPECT_EQ(state.retiredResults, std::vector<GenerationResult*>{first});
    }
    EXPECT_EQ(reading->results[0].samples[0], testhost::resultLevel(0)); // still valid memory
    releaseResults(state);                                               // the block ends
    {
        MutexLock lock(state.stateMutex);
        handOverResults(state, nullptr);
        EXPECT_TRUE(state.retiredResults.empty());
    }
    EXPECT_EQ(acquireResults(state), nullptr);
    releaseResults(state);
}
