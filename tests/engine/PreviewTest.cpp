// The preview driven directly, without the plug-in framework: notes start their pads, note-offs
// and the silencing controllers release them, the transport loops or stops, pad requests apply.
#include "engine/Preview.hpp"

#include "synth/SynthAudio.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ensemble;

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kReleaseFrames = 240; // 5 ms at 48 kHz

/** Slice n holds the level 0.05 * (n + 1) on both channels; results are a ramp on the left
    channel (frame k holds k / 10000), so the transport's position can be read off the output. */
GenerationResult makeResults(uint64_t resultFrames, int sliceCount, uint64_t sliceFrames) {
    GenerationResult record;
    for (Audio& result : record.results)
        result = synth::makeAudio(kRate, resultFrames, [](uint64_t frame, int channel) {
            return channel == 0 ? static_cast<float>(frame) / 10000.0f : 0.0f;
        });
    for (int n = 0; n < sliceCount; ++n) {
        const float level = 0.05f * static_cast<float>(n + 1);
        record.slices.push_back(synth::constantAudio(kRate, sliceFrames, level, level));
    }
    return record;
}

float sliceLevel(int n) {
    return 0.05f * static_cast<float>(n + 1);
}

PreviewMidi message(uint32_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
    PreviewMidi midi;
    midi.frame = frame;
    midi.size = 3;
    midi.bytes[0] = status;
    midi.bytes[1] = data1;
    midi.bytes[2] = data2;
    return midi;
}

PreviewMidi noteOn(uint32_t frame, int pad, int velocity = 127) {
    return message(frame, 0x90, static_cast<uint8_t>(36 + pad), static_cast<uint8_t>(velocity));
}

/** A preview at unit gain (0 dB, no glide), so outputs are the sums themselves. */
struct Player {
    Preview preview;
    PreviewControls controls;
    std::vector<float> left, right;

    explicit Player(const GenerationResult& results) {
        preview.transport.outputGain = 1.0f;
        controls.results = &results;
        controls.active = true;
        controls.outputDecibels = 0.0f;
        controls.hostRate = kRate;
    }

    PreviewBlockEnd render(uint32_t frames, const std::vector<PreviewMidi>& midi = {}) {
        left.assign(frames, -9.0f);
        right.assign(frames, -9.0f);
        const PreviewBlockEnd end = renderPreviewBlock(
            preview, controls, static_cast<uint32_t>(midi.size()), [&midi](uint32_t i) { return midi[i]; },
            left.data(), right.data(), frames);
        controls.padRequest = -1; // a request is taken once
        return end;
    }
};

} // namespace

TEST(Preview, NoteOnPlaysItsPadFromItsFrameAtItsVelocity) {
    const GenerationResult results = makeResults(1000, 4, 1000);
    Player player(results);
    // Past the first 128-frame segment, so the message cuts a segment of its own.
    player.render(512, {noteOn(200, 2, 64)});
    const float expected = sliceLevel(2) * (64.0f / 127.0f);
    for (uint32_t j = 0; j < 512; ++j) {
        ASSERT_EQ(player.left[j], j < 200 ? 0.0f : expected) << "frame " << j;
        ASSERT_EQ(player.right[j], j < 200 ? 0.0f : expected) << "frame " << j;
    }
}

TEST(Preview, NotesAndPadsOutsideTheResultsOrWhileInactiveAreDropped) {
    const GenerationResult results = makeResults(1000, 4, 1000);
    struct Case {
        std::string name;
        bool active;
        std::vector<PreviewMidi> midi;
        int32_t padRequest;
    };
    const std::vector<Case> cases = {
        {"pad beyond the slices", true, {noteOn(0, 4)}, 4},
        {"note below the first pad", true, {message(0, 0x90, 35, 127)}, -1},
        {"short message",
         true,
         {[] {
             PreviewMidi midi = noteOn(0, 1);
             midi.size = 2;
             return midi;
         }()},
         -1},
        {"inactive", false, {noteOn(0, 1)}, 1},
    };
    for (const Case& c : cases) {
        Player player(results);
        player.controls.active = c.active;
        player.controls.padRequest = c.padRequest;
        player.render(256, c.midi);
        for (uint32_t j = 0; j < 256; ++j)
            ASSERT_EQ(player.left[j], 0.0f) << c.name << ", frame " << j;
        for (const PadVoice& voice : player.preview.voices)
            EXPECT_EQ(voice.slice, -1) << c.name;
    }
}

// What ends a sounding pad: a note-off only under gate and only for its own note; the silencing
// controllers always. A released pad fades to nothing within 5 ms and frees its voice.
TEST(Preview, ReleasesFollowGateAndTheSilencingControllers) {
    const GenerationResult results = makeResults(1000, 4, 4000);
    struct Case {
        std::string name;
        bool gate;
        PreviewMidi release;
        bool released;
    };
    const std::vector<Case> cases = {
        {"note-off under gate", true, message(100, 0x80, 37, 0), true},
        {"note-on at velocity 0 under gate", true, message(100, 0x90, 37, 0), true},
        {"note-off without gate", false, message(100, 0x80, 37, 0), false},
        {"another pad's note-off", true, message(100, 0x80, 38, 0), false},
        {"all sound off", false, message(100, 0xB0, 120, 0), true},
        {"all notes off", false, message(100, 0xB0, 123, 0), true},
        {"another controller", false, message(100, 0xB0, 7, 0), false},
    };
    for (const Case& c : cases) {
        Player player(results);
        player.controls.gate = c.gate;
        player.render(1024, {noteOn(0, 1), c.release});
        EXPECT_EQ(player.left[99], sliceLevel(1)) << c.name;
        if (c.released) {
            EXPECT_LT(player.left[100], sliceLevel(1)) << c.name;
            EXPECT_GT(player.left[100], 0.0f) << c.name;
            EXPECT_EQ(player.left[100 + kReleaseFrames + 1], 0.0f) << c.name;
            EXPECT_EQ(player.preview.voices[0].slice, -1) << c.name << ": the voice is freed";
        } else {
            EXPECT_EQ(player.left[1023], sliceLevel(1)) << c.name;
        }
    }
}

TEST(Preview, EditorPadRequestsStartAPadOrStopEverything) {
    const GenerationResult results = makeResults(1000, 4, 4000);
    Player player(results);
    player.controls.padRequest = 3;
    player.render(128);
    EXPECT_EQ(player.left[0], sliceLevel(3) * kEditorPadVelocityGain);

    player.controls.padRequest = -2;
    player.render(128);
    EXPECT_EQ(player.left[0], 0.0f);
    for (const PadVoice& voice : player.preview.voices)
        EXPECT_EQ(voice.slice, -1);
}

// The transport fades in over 5 ms, then plays the result frame for frame; at its end it starts
// again when looping, or stops and reports that it finished.
TEST(Preview, TransportLoopsOrFinishesAtTheResultsEnd) {
    const GenerationResult results = makeResults(1000, 4, 1000);
    for (bool loop : {true, false}) {
        const std::string name = loop ? "loop" : "once";
        Player player(results);
        player.controls.play = true;
        player.controls.loop = loop;
        const PreviewBlockEnd first = player.render(600);
        EXPECT_FALSE(first.finished) << name;
        EXPECT_FLOAT_EQ(first.positionPercent, 60.0f) << name;
        EXPECT_GT(player.left[1], 0.0f) << name;
        EXPECT_LT(player.left[1], 1.0f / 10000.0f) << name << ": fading in";
        EXPECT_EQ(player.left[599], 599.0f / 10000.0f) << name;

        const PreviewBlockEnd second = player.render(600);
        EXPECT_EQ(player.left[399], 999.0f / 10000.0f) << name;
        if (loop) {
            EXPECT_FALSE(second.finished) << name;
            EXPECT_EQ(player.left[400], 0.0f) << name << ": back at the start";
            EXPECT_EQ(player.left[599], 199.0f / 10000.0f) << name;
            EXPECT_FLOAT_EQ(second.positionPercent, 20.0f) << name;
        } else {
            EXPECT_TRUE(second.finished) << name;
            EXPECT_EQ(player.left[400], 0.0f) << name;
            EXPECT_EQ(player.left[599], 0.0f) << name;
            EXPECT_FLOAT_EQ(second.positionPercent, 100.0f) << name;
        }
    }
}

TEST(Preview, AnotherVariationRewindsAndFreesThePads) {
    const GenerationResult results = makeResults(1000, 4, 4000);
    Player player(results);
    player.controls.play = true;
    player.render(500, {noteOn(0, 0)});
    ASSERT_EQ(player.preview.voices[0].slice, 0);

    player.controls.variation = 2;
    const PreviewBlockEnd end = player.render(100);
    EXPECT_FLOAT_EQ(end.positionPercent, 10.0f);
    EXPECT_EQ(player.preview.voices[0].slice, -1);
}

// Results at half the host's rate are read between their samples: each lasts twice as long.
TEST(Preview, PadsAtAnotherRatePlayConvertedToTheHostsRate) {
    GenerationResult results = makeResults(1000, 1, 100);
    results.slices[0].rate = kRate / 2;
    Player player(results);
    player.render(256, {noteOn(0, 0)});
    EXPECT_EQ(player.left[199], sliceLevel(0));
    EXPECT_EQ(player.left[200], 0.0f);
}
