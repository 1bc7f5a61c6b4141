// A result's MIDI clip played through the pads in GATE mode, as a host plays it on a track of
// this instrument, against the result itself: the notes start the slices where the result
// starts them, and the pads' sound follows the result's.
#include "PreviewFixtures.hpp"
#include "engine/DspSettings.hpp"
#include "engine/Generation.hpp"
#include "engine/MidiClip.hpp"
#include "support/MidiFileReader.hpp"
#include "support/TestFiles.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace ensemble;

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kBlock = 512;

/** The host's output for the clip's notes, frame by frame, left channel. */
std::vector<float> playClip(testhost::PluginHost& host, const testsupport::MidiFile& clip, uint64_t frames) {
    struct Event {
        uint64_t frame;
        testhost::Midi midi;
    };
    std::vector<Event> events;
    for (const testsupport::MidiNote& note : clip.notes) {
        const auto at = [&](uint64_t tick) {
            return static_cast<uint64_t>(std::llround(clip.frameOf(tick, kRate)));
        };
        events.push_back({at(note.on), {0, {0x90, uint8_t(note.note), uint8_t(note.velocity)}}});
        events.push_back({at(note.off), {0, {0x80, uint8_t(note.note), 0}}});
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.frame < b.frame ||
               (a.frame == b.frame && a.midi.bytes[0] == 0x80 && b.midi.bytes[0] == 0x90);
    });
    std::vector<float> out;
    size_t next = 0;
    for (uint64_t block = 0; block < frames; block += kBlock) {
        std::vector<testhost::Midi> midi;
        for (; next < events.size() && events[next].frame < block + kBlock; ++next)
            midi.push_back({static_cast<uint32_t>(events[next].frame - block), events[next].midi.bytes});
        host.run(kBlock, midi);
        out.insert(out.end(), host.left().begin(), host.left().end());
    }
    out.resize(frames);
    return out;
}

double correlation(const std::vector<float>& a, const std::vector<float>& b, uint64_t from, uint64_t to) {
    double ab = 0, aa = 0, bb = 0;
    for (uint64_t f = from; f < to; ++f) {
        ab += double(a[f]) * b[f];
        aa += double(a[f]) * a[f];
        bb += double(b[f]) * b[f];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

} // namespace

TEST(MidiClipPlayback, PadsInGateModeSoundTheResultsSlotsFromTheirClips) {
    struct Case {
        const char* name;
        int mode;
        float length;
    };
    const Case cases[] = {
        {"cuts, length 100", 1, 100.0f}, {"off-beat, length 70", 2, 70.0f}, {"loop, length 50", 0, 50.0f}};
    const Audio song = synth::drumLoop(kRate, 4.0, 120.0, 5);
    for (const Case& c : cases) {
        ParameterSnapshot params = defaultParameterSnapshot();
        params[kEnd] = 2.0f;
        params[kSourceBpm] = 120.0f;
        params[kTempo] = 100.0f;
        params[kMode] = static_cast<float>(c.mode);
        params[kLength] = c.length;
        params[kSeed] = 3.0f;
        const std::atomic<bool> notCancelled{false};
        auto result = std::make_unique<GenerationResult>(generateProposals(song, params, notCancelled));
        ASSERT_EQ(result->results[0].rate, kRate);
        const GenerationResult& made = *result;
        testhost::PluginHost host(kRate, kBlock);
        for (int index : {int(kMode), int(kLength), int(kSeed), int(kTempo)})
            host.setParameter(static_cast<uint32_t>(index), params[index]);
        host.setParameter(kGate, 1.0f);
        testhost::publishResults(host, std::move(result));

        for (int v = 0; v <= 3; ++v) {
            const std::string where = std::string(c.name) + ", result " + std::to_string(v);
            const Audio& expected = made.results[v];
            const testsupport::MidiFile clip = testsupport::parseMidi(resultMidiClip(made, params, v));
            const std::vector<float> played = playClip(host, clip, expected.frames());
            host.run(kBlock, {{0, {0xB0, 120, 0}}}); // all sound off before the next clip
            host.run(kBlock);
            std::vector<float> left(expected.frames());
            for (uint64_t f = 0; f < left.size(); ++f)
                left[f] = expected.samples[2 * f];

            // Same onsets: where the result is silent before a slot sounds, so are the pads (the
            // release of the note before takes 5 ms), and each note starts its slot's slice within
            // half a tick of where the result starts it.
            const std::vector<SoundingSlot> slots =
                soundingSlots(sliceBoundsOf(made.slices), arrangementSettings(params), v);
            const uint64_t halfTick = static_cast<uint64_t>(std::ceil(clip.frameOf(1, kRate) / 2));
            const uint64_t release = kRate / 200 + 1 + halfTick;
            uint64_t quietFrom = 0;
            size_t n = 0;
            double worst = 1.0;
            for (const SoundingSlot& slot : slots) {
                for (uint64_t f = quietFrom; f + halfTick < slot.start; ++f) {
                    ASSERT_EQ(left[f], 0.0f) << where << ", frame " << f;
                    ASSERT_EQ(played[f], 0.0f) << where << ", pads sound early at frame " << f;
                }
                if (slot.length == 0)
                    continue;
                ASSERT_LT(n, clip.notes.size()) << where;
                const int64_t lag =
                    std::llround(clip.frameOf(clip.notes[n++].on, kRate)) - int64_t(slot.start);
                ASSERT_LE(std::abs(lag), int64_t(halfTick)) << where;
                // The pads play the slice as cut (its own fades), the result its slot (the slot's
                // fades, a short slice's tail played again): compared over the first 20 ms, after
                // the fade-in, with the note's rounding to the tick taken out.
                const uint64_t fade = kRate / 200;
                const uint64_t window = std::min<uint64_t>(slot.length, kRate / 50);
                if (window > 2 * fade) {
                    std::vector<float> shifted(window - fade);
                    std::vector<float> wanted(window - fade);
                    for (uint64_t k = fade; k < window; ++k) {
                        shifted[k - fade] = played[uint64_t(int64_t(slot.start + k) + lag)];
                        wanted[k - fade] = left[slot.start + k];
                    }
                    worst = std::min(worst, correlation(shifted, wanted, 0, shifted.size()));
                }
                quietFrom = slot.start + slot.length + release;
            }
            EXPECT_EQ(n, clip.notes.size()) << where;
            EXPECT_GT(worst, 0.99) << where << ": the first 20 ms of some slot";
            std::printf("[ clip ] %s: %zu notes, onsets within %llu frames, first 20 ms of each slot "
                        "correlate >= %.4f\n",
                        where.c_str(), n, static_cast<unsigned long long>(halfTick), worst);
        }
    }
}

// The editor's MIDI drag takes the clip of the result being previewed from a file the plug-in
// writes into the user's own cache folder (not the shared temporary folder, where another user
// could have planted a folder or a link under its name); results out of date give none.
TEST(MidiClipDrag, WritesTheSelectedResultsClipOnlyForFreshResults) {
    testsupport::ScratchDir cache("midi-drag-cache");
    const char* previous = std::getenv("XDG_CACHE_HOME");
    const std::string saved = previous ? previous : "";
    ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    struct Restore {
        bool had;
        std::string value;
        ~Restore() { had ? ::setenv("XDG_CACHE_HOME", value.c_str(), 1) : ::unsetenv("XDG_CACHE_HOME"); }
    } restore{previous != nullptr, saved};
    testhost::PluginHost host(kRate, kBlock);
    EXPECT_EQ(host.plugin().midiClipFile(), "") << "no results yet";
    host.setParameter(kMode, 1.0f);
    host.setParameter(kLength, 60.0f);
    host.setParameter(kTempo, 128.0f);
    host.setParameter(kVariation, 2.0f);
    auto record = testhost::makeResults(kRate, 4800, 8, 600);
    ParameterSnapshot params;
    for (int k = 0; k < kParameterCount; ++k)
        params[k] = host.parameter(static_cast<uint32_t>(k));
    const std::vector<uint8_t> expected = resultMidiClip(*record, params, 2);
    testhost::publishResults(host, std::move(record));

    const std::string path = host.plugin().midiClipFile();
    ASSERT_NE(path, "");
    EXPECT_EQ(path, cache.path() + "/velmora-snipwright/MIDI/Propuesta-2.mid");
    EXPECT_EQ(testsupport::readFileBytes(path), expected);
    const testsupport::MidiFile clip = testsupport::parseMidi(expected);
    EXPECT_NEAR(clip.bpm(), 128.0, 1e-4);
    EXPECT_EQ(clip.notes.size(), 8u);

    host.setParameter(kTempo, 90.0f); // the results are now out of date
    EXPECT_EQ(host.plugin().midiClipFile(), "");
}
