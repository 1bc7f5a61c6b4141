// The preview as a host hears it: transport, pads, MIDI and the parameters the plug-in reports.
#include "PreviewFixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ensemble;
using testhost::Midi;
using testhost::PluginHost;
using testhost::resultLevel;
using testhost::sliceLevel;

namespace {

constexpr uint32_t kBlock = 512;
// The preview starts at a linear gain of 0.25 and glides toward the default -12 dB (0.2512),
// so levels are compared with a tolerance that covers the glide.
constexpr float kGain = 0.25f;
// A pad struck from the editor sounds like a note of velocity 100, at about 0.787 of its level.
constexpr float kEditorPad = 100.0f / 127.0f;
// A fade moves by 1/240 per frame and its first frame has already taken a step: frame 0 of a
// fade-in is at 1/240 and frame 119 at 120/240, one half.
constexpr float kRampFrames48k = 240.0f; // 5 ms at 48 kHz

Midi noteOn(uint32_t frame, int note, int velocity, int channel = 0) {
    return {frame, {uint8_t(0x90 | channel), uint8_t(note), uint8_t(velocity)}};
}
Midi noteOff(uint32_t frame, int note) {
    return {frame, {0x80, uint8_t(note), 0}};
}
Midi controller(uint32_t frame, int number) {
    return {frame, {0xB0, uint8_t(number), 0}};
}

// 0.2512 lies 0.0012 above kGain, so a tolerance of 0.0015 times the level covers the whole glide;
// the small constant leaves room for rounding when the level is 0.
void expectLevel(float actual, float level, const std::string& where) {
    EXPECT_NEAR(actual, level * kGain, std::fabs(level) * 0.0015f + 1e-7f) << where;
}

// Silence means exact zeros. The assert ends this helper at the first frame that sounds, not the
// calling test, so one failure gives one message.
void expectSilent(const std::vector<float>& out, uint32_t from, uint32_t to, const std::string& where) {
    for (uint32_t j = from; j < to; ++j)
        ASSERT_EQ(out[j], 0.0f) << where << ", frame " << j;
}

void expectBlockSilent(const PluginHost& host, const std::string& where) {
    expectSilent(host.left(), 0, kBlock, where + " (left)");
    expectSilent(host.right(), 0, kBlock, where + " (right)");
}

// 48000 frames make one percent of kPosition worth 480 frames, which is where the factors of 480
// in the tests come from.
std::unique_ptr<GenerationResult> oneSecondResults(int slices = 8) {
    return testhost::makeResults(48000, 48000, slices, 48000);
}

/** A 1000-frame result played once (loop off): it ends in the second block. */
void playShortResultOnce(PluginHost& host) {
    testhost::publishResults(host, testhost::makeResults(48000, 1000, 4, 100));
    host.setParameter(kLoop, 0.0f);
    host.setParameter(kPlay, 1.0f);
}

} // namespace

TEST(Playback, InactivePreviewIsSilentAndDropsPadsAndNotes) {
    enum class Why { NoResults, Dirty, Bypass };
    for (Why why : {Why::NoResults, Why::Dirty, Why::Bypass}) {
        const std::string name = why == Why::NoResults ? "no results"
                                 : why == Why::Dirty   ? "dirty"
                                                       : "bypass";
        PluginHost host;
        if (why != Why::NoResults)
            testhost::publishResults(host, oneSecondResults());
        if (why == Why::Dirty)
            host.engine().dirtyFlag.store(true);
        if (why == Why::Bypass)
            host.setParameter(kBypass, 1.0f);
        host.setParameter(kPlay, 1.0f);
        // Requests come in both ways, a pad from the editor and notes in the block, and neither
        // may wait for the preview to become active.
        host.command("action", "3");
        host.run(kBlock, {noteOn(0, 36, 127), noteOn(10, 40, 100)});
        expectBlockSilent(host, name);
        EXPECT_EQ(host.parameter(kPosition), 0.0f) << name;
        // -1 means that no pad is waiting: the inactive block has taken the request and dropped
        // it.
        EXPECT_EQ(host.engine().padRequest.load(), -1) << name;

        // Active again with the transport off: nothing of the dropped requests may sound now.
        host.setParameter(kPlay, 0.0f);
        host.setParameter(kBypass, 0.0f);
        if (why == Why::NoResults)
            testhost::publishResults(host, oneSecondResults());
        host.engine().dirtyFlag.store(false);
        host.run(kBlock);
        expectBlockSilent(host, name + ", reactivated");
    }
}

TEST(Playback, OneShotStopsAtTheEndAndTellsTheHost) {
    PluginHost host;
    playShortResultOnce(host);

    host.run(kBlock);
    EXPECT_EQ(host.parameter(kPlay), 1.0f);
    EXPECT_FLOAT_EQ(host.parameter(kPosition), 51.2f);
    EXPECT_TRUE(host.requests.empty());

    host.run(kBlock); // the result ends at frame 488 of this block
    // The end is a hard cut without a fade-out: frame 487 plays result frame 999 and the next one
    // is zero.
    EXPECT_GT(host.left()[487], 0.0f);
    expectSilent(host.left(), 488, kBlock, "after the end");
    EXPECT_EQ(host.parameter(kPlay), 0.0f);
    EXPECT_FLOAT_EQ(host.parameter(kPosition), 100.0f);
    ASSERT_EQ(host.requests.size(), 1u);
    EXPECT_EQ(host.requests[0], std::make_pair(uint32_t(kPlay), 0.0f));

    host.run(kBlock); // reported once only
    EXPECT_EQ(host.requests.size(), 1u);

    // Pressing play at the end starts again from the beginning, fading in.
    host.setParameter(kPlay, 1.0f);
    host.run(kBlock);
    expectLevel(host.left()[0], resultLevel(0) / kRampFrames48k, "first frame of the replay");
    expectLevel(host.left()[300], resultLevel(0), "replay after the fade");
    EXPECT_FLOAT_EQ(host.parameter(kPosition), 51.2f);
}

TEST(Playback, PauseFadesOutKeepsThePlaceAndResumesWithAFadeIn) {
    PluginHost host;
    testhost::publishResults(host, oneSecondResults());
    host.setParameter(kPlay, 1.0f);
    host.run(kBlock);
    const float level = resultLevel(0);
    expectLevel(host.left()[0], level / kRampFrames48k, "fade-in start");
    expectLevel(host.left()[119], level * 0.5f, "fade-in middle");
    expectLevel(host.left()[300], level, "after the fade-in");

    host.setParameter(kPlay, 0.0f);
    host.run(kBlock);
    expectLevel(host.left()[0], level * (1.0f - 1.0f / kRampFrames48k), "fade-out start");
    expectLevel(host.left()[119], level * 0.5f, "fade-out middle");
    // The fade-out reaches zero at frame 239, where 240 steps are done; the check starts a little
    // later, which leaves room for rounding.
    expectSilent(host.left(), 241, kBlock, "paused");
    // The head moves only while the fade is audible.
    const float pausedAt = host.parameter(kPosition) * 480.0f;
    // The head travels on while the fade sounds: 512 frames of the first block plus about 240,
    // with a tolerance of one frame.
    EXPECT_NEAR(pausedAt, 512.0f + 239.5f, 1.0f);

    host.run(kBlock);
    expectBlockSilent(host, "still paused");
    EXPECT_FLOAT_EQ(host.parameter(kPosition) * 480.0f, pausedAt);

    host.setParameter(kPlay, 1.0f);
    host.run(kBlock);
    expectLevel(host.left()[0], level / kRampFrames48k, "resume fade-in start");
    expectLevel(host.left()[300], level, "resumed");
    EXPECT_NEAR(host.parameter(kPosition) * 480.0f, pausedAt + 512.0f, 0.01f);
}

TEST(Playback, VariationChangeRewindsAndSilencesPads) {
    PluginHost host;
    testhost::publishResults(host, oneSecondResults());
    host.setParameter(kPlay, 1.0f);
    host.run(kBlock);
    host.command("action", "2");
    host.run(kBlock);
    // The right channel carries the result at 0.1, for results 0 and 2 alike, so the pad's share
    // adds to a known base.
    expectLevel(host.right()[100], 0.1f + sliceLevel(2) * kEditorPad, "result 0 with pad 2");

    host.setParameter(kVariation, 2.0f);
    // Play drops at the write itself, before a block runs. The next block is then silent from
    // frame 0, without the fade-out of a pause.
    EXPECT_EQ(host.parameter(kPlay), 0.0f);
    host.run(kBlock);
    expectBlockSilent(host, "after the variation change");
    EXPECT_EQ(host.parameter(kPosition), 0.0f);
    EXPECT_EQ(host.requests, (std::vector<std::pair<uint32_t, float>>{{kPlay, 0.0f}}));

    host.setParameter(kPlay, 1.0f);
    host.run(kBlock);
    expectLevel(host.left()[0], resultLevel(2) / kRampFrames48k, "new result fades in from its start");
    // The two channels share gain and fade, so their ratio has neither in it. A pad left sounding
    // would add to both and shift it.
    EXPECT_NEAR(host.left()[300] / host.right()[300], resultLevel(2) / 0.1f, 1e-4f) << "result 2, no pad";
    EXPECT_NEAR(host.parameter(kPosition), 512.0f / 480.0f, 1e-4f);
}

TEST(Playback, NewResultsRewindFadeInAndSilencePads) {
    PluginHost host;
    testhost::publishResults(host, oneSecondResults());
    host.setParameter(kPlay, 1.0f);
    host.command("action", "4");
    host.run(kBlock);
    host.run(kBlock);
    EXPECT_NEAR(host.parameter(kPosition), 1024.0f / 480.0f, 1e-4f);

    testhost::publishResults(host, oneSecondResults());
    host.run(kBlock);
    // New results leave play on, unlike a variation change. The preview starts over by itself, so
    // after this block the position is 512/480 percent instead of 1536/480.
    EXPECT_EQ(host.parameter(kPlay), 1.0f);
    expectLevel(host.right()[0], 0.1f / kRampFrames48k, "fades in again, without the pad");
    expectLevel(host.right()[300], 0.1f, "transport only");
    EXPECT_NEAR(host.parameter(kPosition), 512.0f / 480.0f, 1e-4f);
}

TEST(Playback, EditorPadsAndStop) {
    PluginHost host;
    testhost::publishResults(host, oneSecondResults());
    host.command("action", "3");
    host.run(kBlock);
    expectLevel(host.left()[0], sliceLevel(3) * kEditorPad, "pad 3 at once, no fade");
    expectLevel(host.right()[kBlock - 1], sliceLevel(3) * kEditorPad, "pad 3, end of block");

    host.command("action", "9"); // 8 slices: no slice 9
    host.run(kBlock);
    expectLevel(host.left()[0], sliceLevel(3) * kEditorPad, "pad 9 ignored");

    // Stop cuts pads at the first frame of the next block, without a release fade.
    host.command("action", "stop");
    host.run(kBlock);
    expectBlockSilent(host, "after stop");
}

TEST(Playback, NoteOnsPickSlicesFromNote36AtTheirFrame) {
    struct Case {
        const char* name;
        Midi event;
        int slice; // -1: silent
        float velocityGain;
    };
    // The slice is the note number minus 36, so note 43 plays slice 7 and note 44 would need a
    // ninth slice. Velocity scales the level in a straight line: 64 gives 64/127, about 0.504. A
    // short event or a velocity of 0 starts nothing.
    const Case cases[] = {
        {"note 35", noteOn(100, 35, 127), -1, 0.0f},
        {"note 36 velocity 127", noteOn(100, 36, 127), 0, 1.0f},
        {"note 43 velocity 64", noteOn(100, 43, 64), 7, 64.0f / 127.0f},
        {"note 44, beyond 8 slices", noteOn(100, 44, 127), -1, 0.0f},
        {"channel 6 note 37", noteOn(100, 37, 127, 5), 1, 1.0f},
        {"two-byte event", {100, {0x90, 36}}, -1, 0.0f},
        {"note-on velocity 0", noteOn(100, 36, 0), -1, 0.0f},
    };
    for (const Case& c : cases) {
        PluginHost host;
        testhost::publishResults(host, oneSecondResults(8));
        host.run(kBlock, {c.event});
        expectSilent(host.left(), 0, 100, std::string(c.name) + ", before its frame");
        if (c.slice < 0) {
            expectBlockSilent(host, c.name);
            continue;
        }
        expectLevel(host.left()[100], sliceLevel(c.slice) * c.velocityGain, c.name);
        expectLevel(host.right()[kBlock - 1], sliceLevel(c.slice) * c.velocityGain, c.name);
    }
}

TEST(Playback, NoteOffReleasesOnlyWithGate) {
    struct Case {
        const char* name;
        float gate;
        Midi off;
        bool releases;
    };
    // With gate on, a note-on of velocity 0 counts as a note-off, and an off for another note
    // leaves the pad sounding. With gate off, a pad plays on after its key is let go.
    const Case cases[] = {
        {"gate off, note-off", 0.0f, noteOff(100, 36), false},
        {"gate on, note-off", 1.0f, noteOff(100, 36), true},
        {"gate on, note-on velocity 0", 1.0f, noteOn(100, 36, 0), true},
        {"gate on, another note's off", 1.0f, noteOff(100, 37), false},
    };
    const float level = sliceLevel(0);
    for (const Case& c : cases) {
        PluginHost host;
        testhost::publishResults(host, oneSecondResults());
        host.setParameter(kGate, c.gate);
        host.run(kBlock, {noteOn(0, 36, 127), c.off});
        expectLevel(host.left()[99], level, c.name);
        if (!c.releases) {
            expectLevel(host.left()[kBlock - 1], level, c.name);
            continue;
        }
        // The release begins in the frame of the note-off itself: frame 100 has 239/240 of the
        // level, frame 219 has half, and silence is checked from 341, just past the 240 frames.
        expectLevel(host.left()[100], level * (1.0f - 1.0f / kRampFrames48k), c.name);
        expectLevel(host.left()[219], level * 0.5f, c.name);
        expectSilent(host.left(), 341, kBlock, c.name);
        host.run(kBlock); // the released voice is free, not waiting
        expectBlockSilent(host, c.name);
    }
}

TEST(Playback, AllNotesOffControllersReleaseEveryPadEvenWithoutGate) {
    struct Case {
        int number;
        bool releases;
    };
    // In MIDI, controller 120 is All Sound Off and 123 is All Notes Off; both release pads with
    // the same 5 ms fade, here from frame 50 to about 290. Controller 7, channel volume, must
    // leave them alone.
    for (const Case& c : {Case{123, true}, Case{120, true}, Case{7, false}}) {
        const std::string name = "controller " + std::to_string(c.number);
        PluginHost host;
        testhost::publishResults(host, oneSecondResults());
        host.run(kBlock, {noteOn(0, 36, 127), noteOn(0, 37, 127), controller(50, c.number)});
        const float level = sliceLevel(0) + sliceLevel(1);
        expectLevel(host.left()[49], level, name);
        if (c.releases) {
            expectLevel(host.left()[169], level * 0.5f, name);
            expectSilent(host.left(), 291, kBlock, name);
        } else {
            expectLevel(host.left()[kBlock - 1], level, name);
        }
    }
}

TEST(Playback, SeventeenthNoteStealsTheOldestVoice) {
    PluginHost host;
    testhost::publishResults(host, oneSecondResults(16));
    std::vector<Midi> events;
    // Notes 36 to 51 give each of the 16 voices a slice of its own. They share frame 0, so their
    // order in the list decides which is oldest.
    for (int note = 36; note < 52; ++note)
        events.push_back(noteOn(0, note, 127));
    events.push_back(noteOn(200, 41, 127)); // slice 5 again, in the slot of slice 0
    host.run(kBlock, events);
    float all = 0.0f;
    for (int n = 0; n < 16; ++n)
        all += sliceLevel(n);
    expectLevel(host.left()[199], all, "16 voices");
    // The stolen voice gets no release fade, and slice 5 sounds twice, because striking a pad
    // again takes another voice instead of restarting the first.
    expectLevel(host.left()[200], all - sliceLevel(0) + sliceLevel(5), "slot 0 stolen at once");
}

TEST(Playback, HostAt96kHzPlaysA48kHzResultAtHalfAFramePerFrame) {
    constexpr float kSlope = 1e-4f; // left channel: frame index times kSlope
    // The left channel rises with the frame index and the right one stays constant, so left
    // divided by right tells which frame is being read.
    auto ramp = [] {
        auto record = std::make_unique<GenerationResult>();
        for (Audio& result : record->results)
            result = synth::makeAudio(
                48000, 4800, [](uint64_t i, int channel) { return channel == 0 ? i * kSlope : 0.25f; });
        record->slices.push_back(synth::constantAudio(48000, 100, 0.5f, 0.5f));
        return record;
    };
    {
        PluginHost host(96000.0, kBlock);
        testhost::publishResults(host, ramp());
        host.setParameter(kPlay, 1.0f);
        host.run(kBlock);
        // At 96 kHz each output frame advances the 48 kHz result by half a frame, so 512 frames
        // read 256 of 4800, about 5.33 percent. The odd frames checked next fall between two
        // stored ones: frame 99 reads at 49.5, which needs interpolation.
        EXPECT_FLOAT_EQ(host.parameter(kPosition), 256.0f * 100.0f / 4800.0f);
        // The channels share fade and gain, so their ratio is the interpolated read position.
        for (uint32_t j : {1u, 99u, 301u, 511u})
            EXPECT_NEAR(host.left()[j] / host.right()[j], 0.5f * j * kSlope / 0.25f, 1e-6f) << "frame " << j;
    }
    {
        PluginHost host(96000.0, kBlock);
        testhost::publishResults(host, ramp());
        host.command("action", "0");
        host.run(kBlock); // a 100-frame slice lasts 200 frames at 96 kHz
        // Frame 199 reads at 99.5, after the last stored frame 99, and must still sound.
        EXPECT_GT(host.left()[199], 0.0f);
        expectSilent(host.left(), 200, kBlock, "after the slice");
    }
}

TEST(Playback, OutputLevelGlidesWithA500FrameTimeConstant) {
    PluginHost host;
    testhost::publishResults(host, testhost::makeResults(48000, 48000, 1, 16000));
    host.setParameter(kOutput, -36.0f);
    host.command("action", "0");
    host.run(kBlock);
    const double level = sliceLevel(0) * kEditorPad;
    const double target = std::pow(10.0, -36.0 * 0.05);
    // The gain keeps 0.998 of its distance from the target in each frame, with the first step
    // taken in frame 0, so frame 499 has had 500. From 0.25 toward 0.0158 that leaves about 0.102.
    const double after500 = target + (0.25 - target) * std::pow(0.998, 500.0);
    EXPECT_NEAR(host.left()[499] / level, after500, 1e-4);
    for (int block = 0; block < 20; ++block)
        host.run(kBlock);
    EXPECT_NEAR(host.left()[kBlock - 1] / level, 0.0158489, 1e-5);
}

TEST(Playback, PadsFreezeWhileInactiveAndContinueWhereTheyWere) {
    constexpr float kSlope = 1e-5f;
    for (bool viaBypass : {true, false}) {
        const std::string name = viaBypass ? "bypass" : "dirty";
        PluginHost host;
        auto record = testhost::makeResults(48000, 48000, 1, 1);
        record->slices[0] = synth::makeAudio(
            48000, 20000, [](uint64_t i, int channel) { return channel == 0 ? i * kSlope : 0.5f; });
        testhost::publishResults(host, std::move(record));
        host.command("action", "0");
        host.run(kBlock);
        EXPECT_NEAR(host.left()[511] / host.right()[511], 511 * kSlope / 0.5f, 1e-6f) << name;

        if (viaBypass)
            host.setParameter(kBypass, 1.0f);
        else
            host.engine().dirtyFlag.store(true);
        host.run(kBlock);
        host.run(kBlock);
        expectBlockSilent(host, name);

        host.setParameter(kBypass, 0.0f);
        host.engine().dirtyFlag.store(false);
        host.run(kBlock);
        // Two silent blocks have gone by, yet the pad reads frame 512 next, not 1536, and without
        // a new fade-in. A request made while inactive is dropped, but a pad already sounding
        // waits.
        EXPECT_NEAR(host.left()[0] / host.right()[0], 512 * kSlope / 0.5f, 1e-6f) << name;
    }
}

TEST(Playback, ActivateRewindsAndFreesVoicesButKeepsTheOutputGain) {
    PluginHost host;
    testhost::publishResults(host, oneSecondResults());
    host.setParameter(kOutput, -36.0f);
    host.setParameter(kPlay, 1.0f);
    host.command("action", "1");
    // 20 blocks are 10240 frames, long enough for the gain to settle at -36 dB.
    for (int block = 0; block < 20; ++block)
        host.run(kBlock);
    EXPECT_GT(host.parameter(kPosition), 0.0f);

    host.deactivate();
    host.activate();
    host.setParameter(kPlay, 0.0f);
    host.run(kBlock);
    expectBlockSilent(host, "after re-activation");
    EXPECT_EQ(host.parameter(kPosition), 0.0f);

    host.command("action", "1");
    host.run(kBlock);
    // The first frame is already at -36 dB; a gain reset by the activation would start near 0.25.
    EXPECT_NEAR(host.left()[0] / (sliceLevel(1) * kEditorPad), 0.0158489f, 1e-5f);
}

TEST(Playback, EmptyBlockStillReportsAndPublishesThePosition) {
    PluginHost host;
    playShortResultOnce(host);
    host.run(kBlock);
    host.run(kBlock);
    EXPECT_EQ(host.parameter(kPlay), 0.0f);
    host.requests.clear();

    // A self-made change is reported by the next block, even one without frames.
    host.setParameter(kPlay, 1.0f);
    // The bit is set by hand to stand for a change made by the plug-in, with kStart still at 0.
    // The host's own press of play must not show up in the requests.
    host.engine().hostNotifyMask.fetch_or(notifyBit(kStart));
    // The block has no frames to play, but it still sends reports and rewinds the head; its note
    // is dropped instead of being kept for the next block.
    host.run(0, {noteOn(0, 36, 127)});
    EXPECT_EQ(host.requests, (std::vector<std::pair<uint32_t, float>>{{kStart, 0.0f}}));
    EXPECT_EQ(host.parameter(kPlay), 1.0f) << "play was pressed at the end: the head rewinds";
    EXPECT_EQ(host.parameter(kPosition), 0.0f);
    host.run(kBlock);
    expectLevel(host.right()[300], 0.1f, "no pad from the empty block's note");
}
