// VelmoraPlugin's audio-thread operations (activate, run): the transport plays the chosen result,
// pad voices play slices, and the parameters the plug-in changed itself are reported to the host.
// Runs on the audio thread: atomics only, no lock, no allocation.
#include "VelmoraPlugin.hpp"

#include "engine/DspMath.hpp"
#include "engine/HostTempo.hpp"
#include "engine/OfflineRender.hpp"
#include "engine/Pads.hpp"
#include "engine/ResultsHandOver.hpp"

#include <algorithm>
#include <cmath>

START_NAMESPACE_DISTRHO

using namespace ensemble;

namespace {

// The channel-mode controllers that silence an instrument: all sound off, all notes off.
constexpr int kMidiAllSoundOff = 120;
constexpr int kMidiAllNotesOff = 123;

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

} // namespace

void VelmoraPlugin::reportSelfMadeChanges() {
    const uint64_t mask = engine.hostNotifyMask.exchange(0);
    if (mask == 0)
        return;
    for (uint32_t index = 0; index < kParameterCount; ++index)
        if (mask & notifyBit(static_cast<int>(index)))
            requestParameterValueChange(index, engine.paramValues[index].load());
}

void VelmoraPlugin::activate() {
    Transport& transport = preview.transport;
    transport.transportPos = 0.0;
    transport.transportResults = nullptr;
    transport.transportVariation = -1;
    transport.transportFade = 0.0f;
    transport.wasPlaying = false;
    resetVoices(preview);
}

void VelmoraPlugin::handleMidiEvent(const MidiEvent& event, bool active, const GenerationResult* results) {
    if (event.size < 3)
        return;
    const uint8_t* data = event.size > MidiEvent::kDataSize ? event.dataExt : event.data;
    const uint8_t status = data[0] & 0xF0;
    const int note = data[1];
    const int velocity = data[2];
    const bool noteOn = status == 0x90 && velocity > 0;
    const bool noteOff = status == 0x80 || (status == 0x90 && velocity == 0);
    if (noteOn) {
        const int slice = note - kFirstPadNote;
        if (slice >= 0 && active && static_cast<size_t>(slice) < results->slices.size())
            startVoice(preview, slice, static_cast<float>(velocity) / 127.0f);
    } else if (noteOff) {
        if (engine.paramValues[kGate].load() > 0.5f)
            for (PadVoice& voice : preview.voices)
                if (voice.slice == note - kFirstPadNote)
                    voice.releasing = true;
    } else if (status == 0xB0 && (note == kMidiAllSoundOff || note == kMidiAllNotesOff)) {
        for (PadVoice& voice : preview.voices)
            voice.releasing = true;
    }
}

void VelmoraPlugin::run(const float**, float** outputs, uint32_t frames, const MidiEvent* midiEvents,
                        uint32_t midiEventCount) {
    reportSelfMadeChanges();
    // Only stored here; the worker applies it (HostTempo.hpp). A host without a musical
    // timeline gives no tempo (the framework's 120 then is a placeholder).
    const TimePosition& time = getTimePosition();
    noteHostTempo(engine, time.bbt.valid ? time.bbt.beatsPerMinute : 0.0);
    // An export right after a project reopens: offline, the results being made again are
    // waited for (bounded) so the bounce is not silent. Real-time processing never waits.
    if (isOfflineProcessing())
        waitForOwnRegeneration(engine, offlineWait);
    const GenerationResult* results = acquireResults(engine);
    Transport& transport = preview.transport;

    const int32_t variation = static_cast<int32_t>(engine.paramValues[kVariation].load());
    if (results != transport.transportResults || variation != transport.transportVariation) {
        transport.transportPos = 0.0;
        transport.transportFade = 0.0f;
        resetVoices(preview);
        transport.transportResults = results;
        transport.transportVariation = variation;
    }

    const bool active =
        results != nullptr && !engine.dirtyFlag.load() && engine.paramValues[kBypass].load() < 0.5f;
    const bool playing = active && engine.paramValues[kPlay].load() > 0.5f;

    const int32_t request = engine.padRequest.exchange(kPadRequestNone);
    if (request == kPadRequestStop) {
        transport.transportPos = 0.0;
        resetVoices(preview);
    } else if (isPadIndex(request) && active && static_cast<size_t>(request) < results->slices.size()) {
        startVoice(preview, request, kEditorPadVelocityGain);
    }

    const double hostRate = getSampleRate();
    const Audio* playingResult = results != nullptr ? &results->results[variation] : nullptr;
    const double len = playingResult != nullptr ? static_cast<double>(playingResult->frames()) : 0.0;
    if (playing && !transport.wasPlaying && transport.transportPos >= len)
        transport.transportPos = 0.0;
    transport.wasPlaying = playing;

    const double ratio = playingResult != nullptr ? playingResult->rate / hostRate : 1.0;
    const bool loop = engine.paramValues[kLoop].load() > 0.5f;
    const float gainTarget = decibelsToGain(engine.paramValues[kOutput].load());
    const float step = static_cast<float>(1.0 / (hostRate * 0.005));
    const float fadeTarget = playing ? 1.0f : 0.0f;

    // The block is rendered in segments that end at the next MIDI event (and at most kChunk
    // frames long): the transport, gain and fade run frame by frame first, then each voice adds
    // its whole segment in slot order. Every frame's sum sees the same additions in the same
    // order as a frame-by-frame loop, but each voice's state stays in registers.
    constexpr uint32_t kChunk = 128;
    float sumLeft[kChunk];
    float sumRight[kChunk];
    float frameGain[kChunk];
    uint32_t nextEvent = 0;
    for (uint32_t j = 0; j < frames;) {
        while (nextEvent < midiEventCount && midiEvents[nextEvent].frame <= j)
            handleMidiEvent(midiEvents[nextEvent++], active, results);
        uint32_t end = std::min(frames, j + kChunk);
        if (nextEvent < midiEventCount)
            end = std::min(end, midiEvents[nextEvent].frame);
        const uint32_t count = end - j;

        for (uint32_t k = 0; k < count; ++k) {
            transport.outputGain += (gainTarget - transport.outputGain) * 0.002f;
            frameGain[k] = transport.outputGain;
            if (transport.transportFade < fadeTarget)
                transport.transportFade = std::min(fadeTarget, transport.transportFade + step);
            else
                transport.transportFade = std::max(fadeTarget, transport.transportFade - step);

            if (results != nullptr && loop && transport.transportPos >= len)
                transport.transportPos = 0.0;

            sumLeft[k] = 0.0f;
            sumRight[k] = 0.0f;
            if (active && transport.transportPos < len) {
                float left, right;
                readInterpolated(*playingResult, transport.transportPos, left, right);
                sumLeft[k] += left * transport.transportFade;
                sumRight[k] += right * transport.transportFade;
            }
            if (transport.transportFade > 0.0f)
                transport.transportPos = std::min(transport.transportPos + ratio, len);
        }

        if (active) {
            for (PadVoice& voice : preview.voices)
                if (voice.slice >= 0)
                    addVoiceSegment(voice, results->slices[voice.slice], hostRate, step, count, sumLeft,
                                    sumRight);
        }

        for (uint32_t k = 0; k < count; ++k) {
            outputs[0][j + k] = std::clamp(sumLeft[k] * frameGain[k], -1.0f, 1.0f);
            outputs[1][j + k] = std::clamp(sumRight[k] * frameGain[k], -1.0f, 1.0f);
        }
        j = end;
    }

    if (playing && !loop && transport.transportPos >= len) {
        stopPreview(engine);
        transport.wasPlaying = false;
    }
    engine.paramValues[kPosition].exchange(
        len > 0.0 ? static_cast<float>(transport.transportPos * 100.0 / len) : 0.0f);
    releaseResults(engine);
    reportSelfMadeChanges();
}

END_NAMESPACE_DISTRHO
