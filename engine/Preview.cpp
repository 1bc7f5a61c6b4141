/*
 * Mixes one generated result and the pad voices into stereo output, block by block.
 * beginPreviewBlock comes first: it applies resets and pad requests, then fixes the block's
 * controls, length, rate ratio and fade step in a PreviewBlock that the MIDI, render and end calls
 * read. Play head, fades, gain and voices live in Preview and carry over between blocks.
 * endPreviewBlock comes last because it reports where rendering left the play head. Voices sound
 * whether or not the transport plays, as long as the controls are active.
 */
#include "Preview.hpp"

#include "dsp/DspMath.hpp"
#include "engine/Pads.hpp"

#include <algorithm>
#include <cmath>

namespace ensemble {

namespace {

// The channel-mode controllers that silence an instrument: all sound off, all notes off.
constexpr int kMidiAllSoundOff = 120;
constexpr int kMidiAllNotesOff = 123;
// The size of renderPreviewSegment's stack buffers. A larger count is cut to this and the
// remaining frames are not written, so a longer block has to be rendered in several segments.
constexpr uint32_t kMaxSegment = 128;

/** Adds `count` frames of one sounding voice to the sums, freeing it at the slice's end or when
    its release has faded out. Kept out of line so the play head stays in a register. */
[[gnu::noinline]] void addVoiceSegment(PadVoice& voice, const Audio& slice, double hostRate, float step,
                                       uint32_t count, float* sumLeft, float* sumRight) {
    const double sliceFrames = static_cast<double>(slice.frames());
    const double advance = slice.rate / hostRate;
    const float velocityGain = voice.velocityGain;
    const bool releasing = voice.releasing;
    double pos = voice.pos;
    float envelope = voice.envelope;
    // Common case: slice and host share a rate and the voice is not fading, so the play head
    // stays on whole frames and interpolation reads exactly one sample (its neighbour is weighted
    // by zero). Same sums as the general loop, without its per-frame position arithmetic.
    if (advance == 1.0 && !releasing && pos >= 0.0 && pos == std::floor(pos)) {
        const uint64_t first = static_cast<uint64_t>(pos);
        const uint64_t frames = slice.frames();
        const uint64_t left = first < frames ? frames - first : 0;
        // With 1000 frames in the slice and the play head at 960, 40 are left: a count of 128 adds
        // 40 and frees the voice. A slice that ends exactly with the segment is freed by the next
        // call, where n is 0.
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, left));
        const float* s = slice.samples.data() + 2 * first;
        const float gain = velocityGain * envelope;
        for (uint32_t k = 0; k < n; ++k) {
            sumLeft[k] += s[2 * k] * gain;
            sumRight[k] += s[2 * k + 1] * gain;
        }
        voice.pos = pos + n;
        if (n < count)
            voice.slice = -1;
        return;
    }
    for (uint32_t k = 0; k < count; ++k) {
        if (pos >= sliceFrames) {
            voice.slice = -1;
            break;
        }
        // Stepped before the frame is added, so the last frame of a release has zero weight and
        // the voice is freed in silence.
        if (releasing)
            envelope = std::max(0.0f, envelope - step);
        float left, right;
        readInterpolated(slice, pos, left, right);
        sumLeft[k] += left * velocityGain * envelope;
        sumRight[k] += right * velocityGain * envelope;
        pos += advance;
        if (envelope <= 0.0f) {
            voice.slice = -1;
            break;
        }
    }
    voice.pos = pos;
    voice.envelope = envelope;
}

/** A pad of the results playing: a slice they have. */
bool hasSlice(const PreviewBlock& block, int32_t slice) {
    // The sign is tested before the cast, which would turn -1 into a huge index, and `active`
    // before the results are dereferenced: active controls must carry results.
    return slice >= 0 && block.controls.active &&
           static_cast<size_t>(slice) < block.controls.results->slices.size();
}

} // namespace

// The variation of -1 matches no real choice, so the next block with a valid one starts afresh.
// The smoothed output gain and the next voice slot are kept.
void resetPreview(Preview& preview) {
    Transport& transport = preview.transport;
    transport.transportPos = 0.0;
    transport.transportResults = nullptr;
    transport.transportVariation = -1;
    transport.transportFade = 0.0f;
    transport.wasPlaying = false;
    resetVoices(preview);
}

void resetVoices(Preview& preview) {
    for (PadVoice& voice : preview.voices)
        voice = PadVoice{};
}

void startVoice(Preview& preview, int32_t slice, float velocityGain) {
    // Slots are taken in turn, so when all are sounding the voice started longest ago is replaced.
    // Writing the whole struct also clears a release flag left in the slot.
    PadVoice& voice = preview.voices[preview.nextVoice % kVoiceCount];
    ++preview.nextVoice;
    voice = PadVoice{slice, 0.0, velocityGain, 1.0f, false};
}

PreviewBlock beginPreviewBlock(Preview& preview, const PreviewControls& controls) {
    Transport& transport = preview.transport;
    const GenerationResult* results = controls.results;
    // Play head and voices refer to the old results by position and slice index, so they are
    // dropped before the new ones are read. This precedes the pad request, so a pad pressed in the
    // same block still sounds.
    if (results != transport.transportResults || controls.variation != transport.transportVariation) {
        transport.transportPos = 0.0;
        transport.transportFade = 0.0f;
        resetVoices(preview);
        transport.transportResults = results;
        transport.transportVariation = controls.variation;
    }

    PreviewBlock block;
    block.controls = controls;
    block.playing = controls.active && controls.play;

    if (controls.padRequest == kPadRequestStop) {
        transport.transportPos = 0.0;
        resetVoices(preview);
    } else if (isPadIndex(controls.padRequest) && hasSlice(block, controls.padRequest)) {
        startVoice(preview, controls.padRequest, kEditorPadVelocityGain);
    }

    // Looked up even when the controls are not active, so the position can still be reported.
    // `variation` must be a valid index whenever there are results.
    block.playingResult = results != nullptr ? &results->results[controls.variation] : nullptr;
    block.length = block.playingResult != nullptr ? static_cast<double>(block.playingResult->frames()) : 0.0;
    // Pressing play at the end starts over; anywhere else it resumes from where the play head
    // stopped.
    if (block.playing && !transport.wasPlaying && transport.transportPos >= block.length)
        transport.transportPos = 0.0;
    transport.wasPlaying = block.playing;

    block.ratio = block.playingResult != nullptr ? block.playingResult->rate / controls.hostRate : 1.0;
    block.gainTarget = decibelsToGain(controls.outputDecibels);
    // A full fade takes 5 ms: at 48000 Hz the step is 1/240 per frame. Transport and voice
    // releases share it.
    block.step = static_cast<float>(1.0 / (controls.hostRate * 0.005));
    block.fadeTarget = block.playing ? 1.0f : 0.0f;
    return block;
}

void handlePreviewMidi(Preview& preview, const PreviewBlock& block, const PreviewMidi& midi) {
    if (midi.size < 3)
        return;
    const uint8_t status = midi.bytes[0] & 0xF0;
    const int note = midi.bytes[1];
    const int velocity = midi.bytes[2];
    const bool noteOn = status == 0x90 && velocity > 0;
    const bool noteOff = status == 0x80 || (status == 0x90 && velocity == 0);
    if (noteOn) {
        // Note 38 is slice 2. Notes below the first pad give a negative slice, which hasSlice
        // refuses.
        const int slice = note - kFirstPadNote;
        if (hasSlice(block, slice))
            startVoice(preview, slice, static_cast<float>(velocity) / 127.0f);
    } else if (noteOff) {
        // Without gate a note-off is ignored and the slice plays to its end.
        if (block.controls.gate)
            for (PadVoice& voice : preview.voices)
                if (voice.slice == note - kFirstPadNote)
                    voice.releasing = true;
    } else if (status == 0xB0 && (note == kMidiAllSoundOff || note == kMidiAllNotesOff)) {
        for (PadVoice& voice : preview.voices)
            voice.releasing = true;
    }
}

void renderPreviewSegment(Preview& preview, const PreviewBlock& block, float* left, float* right,
                          uint32_t count) {
    // The transport, gain and fade run frame by frame first, then each voice adds its whole
    // segment in slot order: every frame's sum sees the same additions in the same order as a
    // frame-by-frame loop.
    count = std::min(count, kMaxSegment);
    Transport& transport = preview.transport;
    const PreviewControls& controls = block.controls;
    float sumLeft[kMaxSegment];
    float sumRight[kMaxSegment];
    float frameGain[kMaxSegment];
    for (uint32_t k = 0; k < count; ++k) {
        // Closes 0.2% of the remaining distance per frame, so a level change glides instead of
        // jumping.
        transport.outputGain += (block.gainTarget - transport.outputGain) * 0.002f;
        frameGain[k] = transport.outputGain;
        if (transport.transportFade < block.fadeTarget)
            transport.transportFade = std::min(block.fadeTarget, transport.transportFade + block.step);
        else
            transport.transportFade = std::max(block.fadeTarget, transport.transportFade - block.step);

        if (controls.results != nullptr && controls.loop && transport.transportPos >= block.length)
            transport.transportPos = 0.0;

        sumLeft[k] = 0.0f;
        sumRight[k] = 0.0f;
        if (controls.active && transport.transportPos < block.length) {
            float l, r;
            readInterpolated(*block.playingResult, transport.transportPos, l, r);
            sumLeft[k] += l * transport.transportFade;
            sumRight[k] += r * transport.transportFade;
        }
        // Tested on the fade, not on `playing`: after a stop the play head runs on until the
        // fade-out is complete, then holds its place.
        if (transport.transportFade > 0.0f)
            transport.transportPos = std::min(transport.transportPos + block.ratio, block.length);
    }

    if (controls.active) {
        for (PadVoice& voice : preview.voices)
            if (voice.slice >= 0)
                addVoiceSegment(voice, controls.results->slices[voice.slice], controls.hostRate, block.step,
                                count, sumLeft, sumRight);
    }

    // Gain and limiting act on the whole sum, so overlapping voices stay within -1 to 1.
    for (uint32_t k = 0; k < count; ++k) {
        left[k] = std::clamp(sumLeft[k] * frameGain[k], -1.0f, 1.0f);
        right[k] = std::clamp(sumRight[k] * frameGain[k], -1.0f, 1.0f);
    }
}

PreviewBlockEnd endPreviewBlock(Preview& preview, const PreviewBlock& block) {
    Transport& transport = preview.transport;
    PreviewBlockEnd end;
    // Clearing wasPlaying makes a block that still has play on count as a new start, which rewinds
    // to 0. With loop on, the end is never reported as finished.
    if (block.playing && !block.controls.loop && transport.transportPos >= block.length) {
        end.finished = true;
        transport.wasPlaying = false;
    }
    end.positionPercent =
        block.length > 0.0 ? static_cast<float>(transport.transportPos * 100.0 / block.length) : 0.0f;
    return end;
}

} // namespace ensemble
