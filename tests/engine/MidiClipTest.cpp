// The MIDI clips: their notes are the frames the proposals sound, at the target tempo in 4/4.
#include "engine/MidiClip.hpp"
#include "dsp/Arrangement.hpp"
#include "support/MidiFileReader.hpp"
#include "synth/SynthAudio.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ensemble;

namespace {

// Uneven slots, as the snapped cuts make them; slice 2 shorter than most slots it lands in.
const std::vector<uint64_t> kBounds = {0, 1000, 2600, 3000, 4100, 5000, 6400, 7000, 8000};

struct Material {
    Audio fragment;
    std::vector<Audio> slices;
    Material() {
        // Every frame non-zero and telling where it came from.
        fragment = synth::makeAudio(1000, kBounds.back(), [](uint64_t f, int) { return 1.0f + float(f); });
        for (size_t j = 0; j + 1 < kBounds.size(); ++j) {
            Audio slice;
            slice.rate = fragment.rate;
            slice.samples.assign(fragment.samples.begin() + 2 * kBounds[j],
                                 fragment.samples.begin() + 2 * kBounds[j + 1]);
            slices.push_back(slice);
        }
    }
};

struct Case {
    const char* name;
    int mode;
    float length;
};
const Case kCases[] = {
    {"loop, length 100", 0, 100.0f}, {"cuts, length 100", 1, 100.0f}, {"off-beat, length 100", 2, 100.0f},
    {"loop, length 40", 0, 40.0f},   {"cuts, length 65", 1, 65.0f},   {"off-beat, length 70", 2, 70.0f},
    {"cuts, length 0", 1, 0.0f},
};

} // namespace

// The slots listed are exactly where the rendered proposal sounds (fade 0: every frame it writes
// is non-zero), and each starts with the first frame of the slice it names.
TEST(SoundingSlots, AreTheFramesTheRenderedResultSounds) {
    const Material material;
    for (const Case& c : kCases) {
        const ArrangementSettings settings{c.mode, 4, c.length, 0.0f};
        for (int p = 1; p <= 3; ++p) {
            const std::string where = std::string(c.name) + ", proposal " + std::to_string(p);
            const Audio out = renderProposal({material.fragment, kBounds, material.slices}, settings, p);
            const std::vector<SoundingSlot> slots = soundingSlots(kBounds, settings, p);
            ASSERT_EQ(slots.size(), kBounds.size() - 1) << where;
            std::vector<bool> sounds(out.frames(), false);
            for (size_t i = 0; i < slots.size(); ++i) {
                const SoundingSlot& slot = slots[i];
                EXPECT_GE(slot.start, kBounds[i]) << where;
                EXPECT_LE(slot.start + slot.length, kBounds[i + 1]) << where << ", slot " << i;
                if (slot.length > 0) {
                    EXPECT_EQ(out.samples[2 * slot.start], 1.0f + float(kBounds[slot.slice]))
                        << where << ", slot " << i;
                }
                for (uint64_t f = slot.start; f < slot.start + slot.length; ++f)
                    sounds[f] = true;
            }
            for (uint64_t f = 0; f < out.frames(); ++f)
                ASSERT_EQ(out.samples[2 * f] != 0.0f, sounds[f]) << where << ", frame " << f;
        }
    }
}

TEST(SoundingSlots, TheAdaptedFragmentPlaysEverySliceInItsOwnSpan) {
    const ArrangementSettings settings{2, 9, 30.0f, 5.0f}; // settings shape the proposals only
    const std::vector<SoundingSlot> slots = soundingSlots(kBounds, settings, 0);
    ASSERT_EQ(slots.size(), kBounds.size() - 1);
    for (uint32_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(slots[i].slice, i);
        EXPECT_EQ(slots[i].start, kBounds[i]);
        EXPECT_EQ(slots[i].length, kBounds[i + 1] - kBounds[i]);
    }
}

// Parsed back, a clip holds one note per sounding slot: note 36 + slice, channel 1, at the
// slot's frames within half a tick, with the tempo and a 4/4 meter at its start.
TEST(MidiClip, HoldsEverySoundingSlotAsANoteAtTheTargetTempo) {
    struct TempoCase {
        uint32_t rate;
        double bpm;
    };
    for (const TempoCase& tempo : {TempoCase{48000, 93.0}, TempoCase{44100, 120.0}, TempoCase{22050, 87.5}}) {
        // The bounds scaled to the rate, so the slots are tens of ticks long.
        std::vector<uint64_t> bounds;
        for (uint64_t b : kBounds)
            bounds.push_back(b * tempo.rate / 4000);
        for (const Case& c : kCases) {
            for (int p = 0; p <= 3; ++p) {
                const std::string where = std::string(c.name) + ", result " + std::to_string(p) + ", " +
                                          std::to_string(tempo.bpm) + " BPM";
                const std::vector<SoundingSlot> slots = soundingSlots(bounds, {c.mode, 4, c.length, 5.0f}, p);
                const testsupport::MidiFile file =
                    testsupport::parseMidi(midiClip(slots, tempo.rate, tempo.bpm));
                EXPECT_EQ(file.format, 0) << where;
                EXPECT_EQ(file.tracks, 1) << where;
                EXPECT_EQ(file.ticksPerQuarter, 960) << where;
                EXPECT_NEAR(file.bpm(), tempo.bpm, 1e-4) << where;
                EXPECT_EQ(file.meterNumerator, 4) << where;
                EXPECT_EQ(file.meterDenominator, 4) << where;
                const double halfTick = file.frameOf(1, tempo.rate) / 2 + 1e-6;
                size_t n = 0;
                for (const SoundingSlot& slot : slots) {
                    if (slot.length == 0)
                        continue;
                    ASSERT_LT(n, file.notes.size()) << where;
                    const testsupport::MidiNote& note = file.notes[n++];
                    EXPECT_EQ(note.note, 36 + static_cast<int>(slot.slice)) << where;
                    EXPECT_EQ(note.channel, 0) << where;
                    EXPECT_EQ(note.velocity, 100) << where;
                    EXPECT_NEAR(file.frameOf(note.on, tempo.rate), double(slot.start), halfTick) << where;
                    EXPECT_NEAR(file.frameOf(note.off, tempo.rate), double(slot.start + slot.length),
                                halfTick)
                        << where;
                }
                EXPECT_EQ(n, file.notes.size()) << where << ": a note for a silent slot";
            }
        }
    }
}
