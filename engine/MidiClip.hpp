// A result's pattern as a Standard MIDI File: one note per sounding slot, note 36 + the slice it
// plays, where and as long as the slot sounds, at the target tempo in 4/4. Dropped on a track of
// this instrument it plays the pattern from the pads; in GATE mode each note ends where the
// result cuts its slice.
#pragma once

#include "Parameters.hpp"
#include "audiofile/WavFolder.hpp"
#include "dsp/Arrangement.hpp"
#include "dsp/GenerationResult.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace ensemble {

/** Ticks per quarter note of every clip. */
constexpr uint32_t kMidiTicksPerQuarter = 960;
/** The velocity of every note. */
constexpr uint8_t kMidiNoteVelocity = 100;

/** A format-0 file, channel 1: the tempo and a 4/4 meter at tick 0, then the notes of `slots`
    (the silent ones left out) with frames of `rate` turned into ticks at `bpm`. */
std::vector<uint8_t> midiClip(const std::vector<SoundingSlot>& slots, uint32_t rate, double bpm);

/** The slice bounds the slices were cut at: 0, then each slice's end in the adapted fragment. */
std::vector<uint64_t> sliceBoundsOf(const std::vector<Audio>& slices);

/** The clip of result `variation` (0 the adapted fragment, 1..3 the proposals) of `result`, made
    with `params` (its arrangement settings and target tempo). */
std::vector<uint8_t> resultMidiClip(const GenerationResult& result, const ParameterSnapshot& params,
                                    int variation);

/** The clips of all four results, as they are kept: "Adaptado.mid", "Propuesta-1.mid" ...
    "Propuesta-3.mid"; none for a result without slices. */
struct MidiClipFiles {
    std::vector<std::vector<uint8_t>> clips;
    std::vector<WavFolderFile> files; // pointing into `clips`
};
void makeMidiClipFiles(const GenerationResult& result, const ParameterSnapshot& params, MidiClipFiles& out);

/** The file name of result `variation`'s clip. */
std::string midiClipName(int variation);

/** Writes `bytes` to `target`, replacing what is there, through a flushed temporary renamed
    into place. Throws std::runtime_error with the user-facing message. */
void writeMidiFile(const std::string& target, const std::vector<uint8_t>& bytes);

} // namespace ensemble
