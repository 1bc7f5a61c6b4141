// The preview's audio-thread state and its block renderer: the transport that plays one result and
// the 16 pad voices that play slices. No plug-in framework: the plug-in translates the host's MIDI
// and its own parameters into the plain records below, so the preview can be driven and heard
// directly. Touched only by the audio thread; no locks, no allocation, no system calls.
#pragma once

#include "audiofile/Audio.hpp"
#include "dsp/GenerationResult.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace ensemble {

struct Transport {
    const GenerationResult* transportResults = nullptr;
    int32_t transportVariation = -1;
    double transportPos = 0.0;
    float outputGain = 0.25f;
    float transportFade = 0.0f;
    bool wasPlaying = false;
};

struct PadVoice {
    int32_t slice = -1;
    double pos = 0.0;
    float velocityGain = 0.0f;
    float envelope = 1.0f;
    bool releasing = false;
};

constexpr int kVoiceCount = 16;
constexpr float kEditorPadVelocityGain = 100.0f / 127.0f;

struct Preview {
    Transport transport;
    std::array<PadVoice, kVoiceCount> voices;
    uint32_t nextVoice = 0;
};

/** What the preview reads once per block: the results and the parameters that shape playback. */
struct PreviewControls {
    /** The published results, or nullptr when there are none. */
    const GenerationResult* results = nullptr;
    /** The result the transport plays: 0 the adapted fragment, 1..3 the proposals. */
    int32_t variation = 0;
    /** Results are there, fresh and not bypassed: pads and transport may sound. */
    bool active = false;
    /** The transport is switched on. */
    bool play = false;
    bool loop = false;
    /** A note-off releases the pads its note started. */
    bool gate = false;
    float outputDecibels = 0.0f;
    /** The editor's pad request taken for this block (engine/Pads.hpp). */
    int32_t padRequest = -1;
    /** The host's rate in Hz. */
    double hostRate = 48000.0;
};

/** One MIDI message of the block, at `frame` frames from its start. Messages shorter than three
    bytes are ignored. */
struct PreviewMidi {
    uint32_t frame = 0;
    uint32_t size = 0;
    uint8_t bytes[3] = {0, 0, 0};
};

/** What a block leaves for the plug-in to report. */
struct PreviewBlockEnd {
    /** The transport reached the end of a result that does not loop: the preview stops. */
    bool finished = false;
    /** The transport's position in percent of the result playing (0 with none). */
    float positionPercent = 0.0f;
};

/** Rewinds the transport, forgets the result it played and frees every voice. */
void resetPreview(Preview& preview);

/** Resets every voice to free. */
void resetVoices(Preview& preview);

/** Takes slot nextVoice % 16 (stopping whatever it played) for `slice`. */
void startVoice(Preview& preview, int32_t slice, float velocityGain);

/** The block's settings derived from its controls, shared by its segments. */
struct PreviewBlock {
    PreviewControls controls;
    const Audio* playingResult = nullptr;
    double length = 0.0;
    double ratio = 1.0;
    float gainTarget = 1.0f;
    float step = 0.0f;
    float fadeTarget = 0.0f;
    bool playing = false;
};

/** Starts a block: a new result or variation rewinds, the pad request is applied. */
PreviewBlock beginPreviewBlock(Preview& preview, const PreviewControls& controls);
/** A note-on starts its pad, a note-off releases it under gate, all-sound/notes-off releases all. */
void handlePreviewMidi(Preview& preview, const PreviewBlock& block, const PreviewMidi& midi);
/** Renders `count` frames (at most 128) of transport and voices into left/right. */
void renderPreviewSegment(Preview& preview, const PreviewBlock& block, float* left, float* right,
                          uint32_t count);
/** Ends a block: a non-looping result played to its end stops the transport. */
PreviewBlockEnd endPreviewBlock(Preview& preview, const PreviewBlock& block);

/** Renders one block of `frames` frames into left/right. `midiAt(i)` answers the i-th of
    `midiCount` messages as a PreviewMidi, in frame order; each takes effect at its frame.
    The block is cut into segments ending at the next message (and at most 128 frames long), so
    each voice adds a whole segment with its state in registers. */
template <typename MidiAt>
PreviewBlockEnd renderPreviewBlock(Preview& preview, const PreviewControls& controls, uint32_t midiCount,
                                   MidiAt midiAt, float* left, float* right, uint32_t frames) {
    constexpr uint32_t kSegment = 128;
    const PreviewBlock block = beginPreviewBlock(preview, controls);
    uint32_t next = 0;
    PreviewMidi pending{};
    bool havePending = false;
    for (uint32_t j = 0; j < frames;) {
        for (;;) {
            if (!havePending && next < midiCount) {
                pending = midiAt(next);
                havePending = true;
            }
            if (!havePending || pending.frame > j)
                break;
            handlePreviewMidi(preview, block, pending);
            havePending = false;
            ++next;
        }
        uint32_t end = std::min(frames, j + kSegment);
        if (havePending)
            end = std::min(end, pending.frame);
        renderPreviewSegment(preview, block, left + j, right + j, end - j);
        j = end;
    }
    return endPreviewBlock(preview, block);
}

/** Linear interpolation of `audio` at fractional frame `pos` (0 <= pos < frames) into left/right.
    Inline: it runs for the transport and every voice on every frame. */
inline void readInterpolated(const Audio& audio, double pos, float& left, float& right) {
    const uint64_t frames = audio.frames();
    if (pos < 0.0 || frames == 0) {
        left = right = 0.0f;
        return;
    }
    // Positions stay far below 2^63, so the cheaper signed conversions give the same values.
    const int64_t whole = static_cast<int64_t>(pos);
    const uint64_t i0 = static_cast<uint64_t>(whole);
    const uint64_t i1 = std::min(i0 + 1, frames - 1);
    const float f = static_cast<float>(pos - static_cast<double>(whole));
    const float* s = audio.samples.data();
    left = s[2 * i0] * (1.0f - f) + s[2 * i1] * f;
    right = s[2 * i0 + 1] * (1.0f - f) + s[2 * i1 + 1] * f;
}

} // namespace ensemble
