/*
 * Turns the sounding slots of a result into the bytes of a one-track MIDI file, and writes such
 * bytes to disk. resultMidiClip rebuilds the slice bounds, derives the slots from the arrangement
 * settings and hands them to midiClip, which converts frames to ticks, sorts the note events and
 * encodes them. makeMidiClipFiles repeats this for each result and pairs the clips with their
 * names.
 */
#include "MidiClip.hpp"

#include "DspSettings.hpp"
#include "Pads.hpp"
#include "audiofile/FileMessages.hpp"
#include "audiofile/SystemFiles.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <tuple>

namespace ensemble {

namespace {

// Appends the low `bytes` bytes of the value, highest first; anything above them is dropped. In
// three bytes, 500000 becomes 07 a1 20.
void putBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int k = bytes - 1; k >= 0; --k)
        out.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

// Collects seven-bit groups, lowest first, then writes them in reverse with the top bit set on all
// but the last. 960 splits into 0x40 and 0x07 and is written as 87 40. Five groups hold any 32-bit
// value, and zero still gives one byte.
void putVariableLength(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(value & 0x7f);
        value >>= 7;
    } while (value != 0);
    while (n-- > 0)
        out.push_back(static_cast<uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
}

struct NoteEvent {
    uint64_t tick;
    bool on; // offs sort before ons at one tick, so a repeated note is released before it starts again
    uint8_t note;
};

} // namespace

std::vector<uint8_t> midiClip(const std::vector<SoundingSlot>& slots, uint32_t rate, double bpm) {
    // Ticks follow the tempo as written (whole microseconds per quarter), so a host placing the
    // notes by the file's own tempo lands them within half a tick of the audio.
    const uint32_t microsPerQuarter = static_cast<uint32_t>(std::lround(60.0e6 / bpm));
    // At 120 BPM and 48000 Hz a quarter lasts 24000 frames, so a frame is 0.04 ticks and frame
    // 24000 falls on tick 960.
    const double ticksPerFrame =
        1.0e6 * kMidiTicksPerQuarter / (static_cast<double>(microsPerQuarter) * static_cast<double>(rate));
    auto tickOf = [&](uint64_t frame) { return static_cast<uint64_t>(std::llround(frame * ticksPerFrame)); };

    std::vector<NoteEvent> events;
    for (const SoundingSlot& slot : slots) {
        // Without this skip, the one-tick minimum below would turn a silent slot into a short
        // note.
        if (slot.length == 0)
            continue;
        const uint8_t note = static_cast<uint8_t>(kFirstPadNote + slot.slice);
        const uint64_t on = tickOf(slot.start);
        // Both ends are rounded from absolute frames, so rounding errors do not add up from slot
        // to slot. The minimum of one tick keeps a very short note's off from sorting before its
        // on.
        const uint64_t off = std::max(on + 1, tickOf(slot.start + slot.length));
        events.push_back({on, true, note});
        events.push_back({off, false, note});
    }
    std::stable_sort(events.begin(), events.end(), [](const NoteEvent& a, const NoteEvent& b) {
        return std::tie(a.tick, a.on) < std::tie(b.tick, b.on);
    });

    std::vector<uint8_t> track = {0x00, 0xff, 0x51, 0x03};
    putBigEndian(track, microsPerQuarter, 3);
    // 4/4, a metronome click per quarter, eight 32nds per quarter.
    for (uint8_t byte : {0x00, 0xff, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08})
        track.push_back(byte);
    uint64_t now = 0;
    for (const NoteEvent& event : events) {
        // Relies on the sort above: with ticks in ascending order the unsigned difference cannot
        // wrap.
        putVariableLength(track, static_cast<uint32_t>(event.tick - now));
        now = event.tick;
        track.push_back(event.on ? 0x90 : 0x80);
        track.push_back(event.note);
        track.push_back(event.on ? kMidiNoteVelocity : 0);
    }
    // The zero delta ends the track at the last note-off, whatever silence follows in the audio.
    for (uint8_t byte : {0x00, 0xff, 0x2f, 0x00})
        track.push_back(byte);

    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    putBigEndian(file, kMidiTicksPerQuarter, 2);
    for (uint8_t byte : {'M', 'T', 'r', 'k'})
        file.push_back(byte);
    // The chunk length precedes its data, which is why the track is built in a buffer of its own.
    putBigEndian(file, static_cast<uint32_t>(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

// Gives one bound more than there are slices: lengths 100 and 50 yield 0, 100, 150.
std::vector<uint64_t> sliceBoundsOf(const std::vector<Audio>& slices) {
    std::vector<uint64_t> bounds = {0};
    for (const Audio& slice : slices)
        bounds.push_back(bounds.back() + slice.frames());
    return bounds;
}

std::vector<uint8_t> resultMidiClip(const GenerationResult& result, const ParameterSnapshot& params,
                                    int variation) {
    const std::vector<SoundingSlot> slots =
        soundingSlots(sliceBoundsOf(result.slices), arrangementSettings(params), variation);
    // The rate comes from the first result whatever the variation, so `results` must not be empty.
    return midiClip(slots, result.results[0].rate, params[kTempo]);
}

std::string midiClipName(int variation) {
    return variation == 0 ? "Adaptado.mid" : "Propuesta-" + std::to_string(variation) + ".mid";
}

void makeMidiClipFiles(const GenerationResult& result, const ParameterSnapshot& params, MidiClipFiles& out) {
    out.clips.clear();
    out.files.clear();
    if (result.slices.empty())
        return; // no pads, no pattern
    out.clips.reserve(result.results.size());
    for (int v = 0; v < static_cast<int>(result.results.size()); ++v)
        out.clips.push_back(resultMidiClip(result, params, v));
    // Runs only once `clips` is complete, since `files` points at its elements and growth could
    // move them.
    for (int v = 0; v < static_cast<int>(out.clips.size()); ++v)
        out.files.push_back({midiClipName(v), nullptr, &out.clips[v]});
}

void writeMidiFile(const std::string& target, const std::vector<uint8_t>& bytes) {
    const std::string temporary = target + ".partial";
    removeFile(temporary);
    FileError error;
    SystemFile file = createNewFile(temporary, error);
    if (!file.isOpen())
        throw std::runtime_error(kMsgIncompleteNothingSaved);
    FileError failed = writeAll(file, bytes.data(), bytes.size());
    if (!failed)
        failed = flushToDisk(file);
    file.close();
    // Reached with no failure only after a full write and flush, so until then an existing target
    // stays as it was.
    if (!failed)
        failed = renameReplacing(temporary, target);
    if (failed) {
        removeFile(temporary);
        throw std::runtime_error(failed.fault == FileFault::DiskFull ? kMsgDiskFullNothingSaved
                                                                     : kMsgIncompleteNothingSaved);
    }
}

} // namespace ensemble
