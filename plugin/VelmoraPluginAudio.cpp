// VelmoraPlugin's audio-thread operations (activate, run): the host's MIDI and the plug-in's
// parameters become the preview's plain records (engine/Preview.hpp), which plays the chosen result
// and the pads, and the parameters the plug-in changed itself are reported to the host.
// Runs on the audio thread: atomics only, no lock, no allocation.
#include "VelmoraPlugin.hpp"

#include "engine/HostTempo.hpp"
#include "engine/OfflineRender.hpp"
#include "engine/Pads.hpp"
#include "engine/ResultsHandOver.hpp"

#include <algorithm>

START_NAMESPACE_DISTRHO

using namespace ensemble;

namespace {

/** The host's MIDI message as the preview reads it. */
PreviewMidi previewMidiOf(const MidiEvent& event) {
    PreviewMidi midi;
    midi.frame = event.frame;
    midi.size = event.size;
    if (event.size >= 3) {
        const uint8_t* data = event.size > MidiEvent::kDataSize ? event.dataExt : event.data;
        std::copy(data, data + 3, midi.bytes);
    }
    return midi;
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
    resetPreview(preview);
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

    PreviewControls controls;
    controls.results = results;
    controls.variation = static_cast<int32_t>(engine.paramValues[kVariation].load());
    controls.active =
        results != nullptr && !engine.dirtyFlag.load() && engine.paramValues[kBypass].load() < 0.5f;
    controls.play = engine.paramValues[kPlay].load() > 0.5f;
    controls.loop = engine.paramValues[kLoop].load() > 0.5f;
    controls.gate = engine.paramValues[kGate].load() > 0.5f;
    controls.outputDecibels = engine.paramValues[kOutput].load();
    controls.padRequest = engine.padRequest.exchange(kPadRequestNone);
    controls.hostRate = getSampleRate();

    const PreviewBlockEnd end = renderPreviewBlock(
        preview, controls, midiEventCount, [midiEvents](uint32_t i) { return previewMidiOf(midiEvents[i]); },
        outputs[0], outputs[1], frames);

    if (end.finished)
        stopPreview(engine);
    engine.paramValues[kPosition].exchange(end.positionPercent);
    releaseResults(engine);
    reportSelfMadeChanges();
}

END_NAMESPACE_DISTRHO
