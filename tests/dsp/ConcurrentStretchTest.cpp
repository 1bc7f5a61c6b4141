// Stretches run at once: two plug-in instances in one host, a stretch started ahead beside
// another, or one given up on cancel still finishing beside the next. The library's FFT keeps
// state shared by every stretcher of the process (the planner, a count of live instances, a
// clean-up when the last one goes); unguarded, stretches at once corrupt memory or crash.
// Also built alone and run under ThreadSanitizer by scripts/test-tsan.sh.
#include "dsp/Adaptation.hpp"
#include "support/Checks.hpp"
#include "synth/SynthAudio.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace ensemble {
namespace {

struct StretchCase {
    uint32_t rate;
    double seconds;
    double ratio;
    float semitones;
};

Audio stretchInputFor(const StretchCase& c) {
    // A tone under clicks: both the tonal and the transient paths of the stretch run.
    Audio input = synth::clickTrack(c.rate, c.seconds, 150.0, 0.6);
    const Audio tone = synth::sine(c.rate, c.seconds, 330.0, 0.2);
    for (size_t i = 0; i < input.samples.size(); ++i)
        input.samples[i] += tone.samples[i];
    return input;
}

// Each thread has stretches of its own lengths, rates and ratios, so stretchers (and their FFT
// plans) are made and destroyed on several threads at once, at different moments each round.
// Every result must be the very one the same stretch gives alone.
TEST(ConcurrentStretchTest, StretchesAtOnceGiveTheSamplesEachGivesAlone) {
    const std::vector<std::vector<StretchCase>> perThread = {
        {{44100, 0.35, 0.8, 3.0f}, {48000, 0.6, 1.25, -5.0f}},
        {{48000, 0.25, 1.25, 0.0f}, {44100, 0.5, 0.9, 2.0f}},
        {{44100, 0.45, 1.1, -3.0f}, {48000, 0.3, 0.8, 1.0f}},
    };
    constexpr int kRounds = 6;
    const std::atomic<bool> noCancel{false};

    std::vector<std::vector<Audio>> inputs(perThread.size()), alone(perThread.size());
    for (size_t t = 0; t < perThread.size(); ++t)
        for (const StretchCase& c : perThread[t]) {
            inputs[t].push_back(stretchInputFor(c));
            alone[t].push_back(adaptTempoAndPitch(inputs[t].back(), noCancel, c.ratio, c.semitones));
        }

    std::vector<std::string> failures(perThread.size());
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < perThread.size(); ++t)
        threads.emplace_back([&, t] {
            // All threads start their first stretch together.
            ready.fetch_add(1);
            while (ready.load() < static_cast<int>(perThread.size()))
                std::this_thread::yield();
            try {
                for (int round = 0; round < kRounds && failures[t].empty(); ++round)
                    for (size_t k = 0; k < perThread[t].size(); ++k) {
                        const StretchCase& c = perThread[t][k];
                        const Audio output = adaptTempoAndPitch(inputs[t][k], noCancel, c.ratio, c.semitones);
                        if (!testsupport::sameBits(output, alone[t][k]))
                            failures[t] =
                                "stretch " + std::to_string(k) + " differs in round " + std::to_string(round);
                    }
            } catch (const std::exception& error) {
                failures[t] = std::string("a stretch failed: ") + error.what();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (size_t t = 0; t < perThread.size(); ++t)
        EXPECT_EQ(failures[t], "") << "thread " << t;
}

// Two long stretches at once, each in two parts on two threads of its own, while a third is
// cancelled partway and its given-up parts finish beside them: four stretchers at once, and two
// more ending in the background. Each result is the one the same stretch gives alone.
TEST(ConcurrentStretchTest, StretchesInTwoPartsAtOnceGiveTheSamplesEachGivesAlone) {
    const std::atomic<bool> noCancel{false};
    const StretchCase cases[] = {{44100, 4.0, 0.8, 3.0f}, {48000, 4.0, 1.25, -2.0f}};
    std::vector<Audio> inputs, alone;
    for (const StretchCase& c : cases) {
        inputs.push_back(stretchInputFor(c));
        alone.push_back(
            adaptTempoAndPitch(inputs.back(), noCancel, c.ratio, c.semitones, StretchPasses::TwoWhenLong));
    }
    std::atomic<bool> cancel{false};
    std::thread cancelled([&] {
        try {
            adaptTempoAndPitch(inputs[0], cancel, 1.1, 0.0f, StretchPasses::TwoWhenLong);
        } catch (const std::exception&) {
            // Given up, as asked.
        }
    });
    std::vector<std::string> failures(std::size(cases));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < std::size(cases); ++t)
        threads.emplace_back([&, t] {
            try {
                const Audio output = adaptTempoAndPitch(inputs[t], noCancel, cases[t].ratio,
                                                        cases[t].semitones, StretchPasses::TwoWhenLong);
                if (!testsupport::sameBits(output, alone[t]))
                    failures[t] = "the stretch differs from the one made alone";
            } catch (const std::exception& error) {
                failures[t] = std::string("a stretch failed: ") + error.what();
            }
        });
    cancel.store(true);
    cancelled.join();
    for (std::thread& thread : threads)
        thread.join();
    for (size_t t = 0; t < std::size(cases); ++t)
        EXPECT_EQ(failures[t], "") << "stretch " << t;
}

} // namespace
} // namespace ensemble
