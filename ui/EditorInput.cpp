/*
 * Turns mouse presses, motion, releases and wheel turns into parameter edits, requests to the
 * plug-in, dialogs and file drags. A press is resolved by hitTest() and either acts at once or
 * arms a gesture in the shared `state`: a value drag, a waveform selection or one of two
 * drag-outs. motion() carries the armed gesture forward, and release() disarms it and closes the
 * host edits the press opened. One-shot changes go through setParam(), which opens and closes its
 * own edit; drags use dragValueTo(), which relies on the edit already being open.
 */
#include "Editor.hpp"
#include "EditorGeometry.hpp"
#include "EditorTexts.hpp"

#include "engine/StateKeys.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace editor {

namespace {

using namespace ensemble;

constexpr float kDragOutThreshold = 6.0f;
constexpr float kFullSweepUnits = 180.0f;

/** The next of `count` choices, wrapping to the first. */
float nextChoice(float value, int count) {
    // The modulo wraps the last choice round: with three choices, 1 gives 2 and 2 gives 0.
    return static_cast<float>((clampedInteger(value, 0, count - 1) + 1) % count);
}

/** `slices` chooses 4, 8 or 16 slices. */
constexpr int kSliceChoices = 3;

/** The value on the fine grid of the parameter nearest to `value`. */
float onFineGrid(int index, float value) {
    // On a grid of 0.1, 12.34 becomes 12.3. The result is not held to the parameter's range, so
    // callers limit it afterwards.
    const double grid = static_cast<double>(fineGrid(index));
    return static_cast<float>(std::round(static_cast<double>(value) / grid) * grid);
}

bool finite(float x, float y) {
    return std::isfinite(x) && std::isfinite(y);
}

/** Toggled switches flip between 0 and 1. */
float flipped(float value) {
    return 1.0f - value;
}

} // namespace

// Parameter units per design unit of vertical travel, before the fine factor. Moving 40 units
// changes kStart by 1.0 and kTempo by 20; a parameter without its own case crosses its whole range
// in kFullSweepUnits.
float dragStep(int index) {
    switch (index) {
    case kStart:
    case kEnd:
        return 0.025f;
    case kSourceBpm:
    case kTempo:
        return 0.5f;
    case kPitch:
        return 0.1f;
    case kOutput:
        return 0.15f;
    default:
        return (kParameters[index].max - kParameters[index].min) / kFullSweepUnits;
    }
}

float fineGrid(int index) {
    return index == kStart || index == kEnd ? 0.01f : 0.1f;
}

// The release is handled before the button and position checks, so a drag still ends, and its host
// edit is closed, when the position is not a number.
bool Editor::mouseEvent(unsigned button, bool isPress, float x, float y, bool fine, uint32_t timeMs) {
    if (!isPress)
        return release();
    // A position that is not a number (a window of zero size) hits nothing.
    if (button != 1 || !finite(x, y))
        return false;
    return press(x, y, fine, timeMs);
}

bool Editor::isKnobDoubleClick(int knob, uint32_t timeMs) {
    // The unsigned subtraction stays right when the millisecond counter wraps: a press at
    // 4294967290 followed by one at 10 counts as 16 ms apart.
    const bool twice = knob == state.lastKnobPressed && timeMs - state.lastKnobPressTime <= kDoubleClickMs;
    // A completed double-click does not count as the first press of another.
    state.lastKnobPressed = twice ? -1 : knob;
    state.lastKnobPressTime = timeMs;
    return twice;
}

// Answers true whenever something was hit, even if the press changes nothing, such as one between
// the result buttons. Pressing anything but a knob forgets the last knob, so knob, elsewhere, knob
// is not a double-click.
bool Editor::press(float x, float y, bool fine, uint32_t timeMs) {
    const Hit hit = hitTest(x, y, state.param(kDuration) > 0.0f);
    if (hit.kind != HitKind::Knob)
        state.lastKnobPressed = -1;
    switch (hit.kind) {
    case HitKind::None:
        return false;
    case HitKind::TopRow:
        // Relies on the top row ids standing first and in left-to-right order in ButtonId: index 2
        // gives kModeButton.
        pressTopRow(static_cast<ButtonId>(kLoadButton + hit.index));
        break;
    case HitKind::Waveform:
        state.selecting = true;
        // Maps the panel's width onto the song: with a duration of 60, x = 540 gives (540 - 40) *
        // 60 / 1000 = 30. Start and end keep their values until the mouse moves.
        state.selectionAnchor = (x - kWaveformPanel.x) * state.param(kDuration) / kWaveformPanel.w;
        host_.editParameter(kStart, true);
        host_.editParameter(kEnd, true);
        break;
    case HitKind::Reverse:
        setParam(kReverse, flipped(state.param(kReverse)));
        break;
    case HitKind::ValueBox:
        startValueDrag(hit.index == 0 ? kStart : kEnd, y, fine);
        break;
    case HitKind::Knob: {
        const int index = static_cast<int>(kKnobs[static_cast<size_t>(hit.index)].parameter);
        // The second press of a double-click sets the default instead of starting a drag.
        if (isKnobDoubleClick(hit.index, timeMs)) {
            // With a project tempo to follow, BPM DE TU BEAT goes back to following it.
            if (index == kTempo && state.tempoFollow != 0)
                sendRequest(StateKey::TempoSource, kTempoSourceProject);
            else
                setParam(index, kParameters[index].def);
        } else
            startValueDrag(index, y, fine);
        break;
    }
    case HitKind::Variant:
        // Seed and variation are set before the command goes out, so the generate request follows
        // the values it is meant to use.
        setParam(kSeed, nextChoice(state.param(kSeed), kSeedCount));
        setParam(kVariation, 1.0f);
        state.statusText = kTextNewVariant;
        sendCommand(stateKeyName(StateKey::Generate));
        break;
    case HitKind::ExportDrag:
        pressExportDrag(x, y);
        break;
    case HitKind::SourceOctave:
        pressSourceOctave(hit.index);
        break;
    case HitKind::MidiDrag:
        pressMidiDrag(x, y);
        break;
    case HitKind::ResultRow:
        if (hit.index >= 0)
            setParam(kVariation, static_cast<float>(hit.index));
        break;
    case HitKind::Transport:
        pressTransport(static_cast<ButtonId>(kTransportPlay + hit.index));
        break;
    case HitKind::PadArea:
        pressPad(hit.index);
        break;
    }
    return true;
}

void Editor::pressTopRow(ButtonId button) {
    switch (button) {
    case kLoadButton:
        openDialog(DialogKind::Load);
        break;
    case kAnalyzeButton:
        sendCommand(stateKeyName(StateKey::Analyze));
        break;
    case kModeButton:
        setParam(kMode, nextChoice(state.param(kMode), kModeCount));
        break;
    case kSlicesButton:
        setParam(kSlices, nextChoice(state.param(kSlices), kSliceChoices));
        break;
    default: // kCreateButton
        // While the plug-in is busy the same button cancels. The cancel is a plain request and
        // does not advance the command counter.
        if (isStatus(state.statusCode(), StatusCode::Busy))
            sendRequest(StateKey::Action, kActionCancel);
        else
            sendCommand(stateKeyName(StateKey::Generate));
        break;
    }
}

void Editor::prepareExport() {
    // Results are stale: build them first; the save dialog opens once they are ready.
    if (state.startGenerateForExport()) {
        state.statusText = kTextPreparingExport;
        // The serial of this request is remembered so that applyInfoText() can match the answer to
        // it and then open the save dialog.
        state.generateSentAs(sendCommand(stateKeyName(StateKey::Generate)));
    }
    host_.repaint();
}

void Editor::pressExportDrag(float x, float y) {
    if (state.pending) {
        prepareExport();
    } else if (!state.exportedWavPath.empty()) {
        // Only arms the drag; motion() hands the file over once the mouse has moved far enough, so
        // a plain click here exports nothing.
        state.dragArmed = true;
        state.dragPressPoint = {x, y};
    } else {
        openDialog(DialogKind::ExportWav);
    }
}

void Editor::pressMidiDrag(float x, float y) {
    // The clip is the pattern of results as they are: stale ones are made anew first.
    if (state.pending) {
        state.statusText = kTextPressCreateFirst;
        host_.repaint();
        return;
    }
    state.midiDragArmed = true;
    state.dragPressPoint = {x, y};
}

void Editor::pressSourceOctave(int which) {
    // The estimate's commonest miss is an octave: half or double the tempo, within the range.
    const ParameterInfo& info = kParameters[kSourceBpm];
    const float value = state.param(kSourceBpm) * (which == 0 ? 2.0f : 0.5f);
    // A doubling past the maximum stops at the maximum, so halving afterwards need not bring the
    // old tempo back.
    setParam(kSourceBpm, std::clamp(value, info.min, info.max));
}

void Editor::pressTransport(ButtonId button) {
    switch (button) {
    case kTransportPlay:
        if (state.pending) {
            state.statusText = kTextPressCreateFirst;
            host_.repaint();
        } else {
            setParam(kPlay, flipped(state.param(kPlay)));
        }
        break;
    case kTransportStop:
        // Leaves kPlay alone; idle() copies the plug-in's play state into it afterwards.
        sendRequest(StateKey::Action, kActionStop);
        break;
    case kTransportLoop:
        setParam(kLoop, flipped(state.param(kLoop)));
        break;
    case kTransportGate:
        setParam(kGate, flipped(state.param(kGate)));
        break;
    case kTransportExportWav:
        // The same rule as the export and drag button: stale results are made anew first.
        if (state.pending)
            prepareExport();
        else
            openDialog(DialogKind::ExportWav);
        break;
    case kTransportExportCuts:
        openDialog(DialogKind::ExportCuts);
        break;
    default: // kTransportBypass
        setParam(kBypass, flipped(state.param(kBypass)));
        break;
    }
}

// The pad number is sent as zero-based text, so the first pad sends "0".
void Editor::pressPad(int pad) {
    // A pad beyond the current slice count is drawn but plays nothing.
    if (pad < static_cast<int>(state.padCount()))
        sendRequest(StateKey::Action, std::to_string(pad));
}

// Keeps the starting point and value so that motion() computes from them each time instead of
// adding up small steps. The edit opened here stays open until release().
void Editor::startValueDrag(int index, float y, bool fine) {
    state.dragParam = index;
    state.dragStartY = y;
    state.dragStartValue = state.param(index);
    state.dragFine = fine;
    host_.editParameter(static_cast<uint32_t>(index), true);
}

// Answers whether a gesture was still active. Drag-outs opened no host edit and are just disarmed;
// one that motion() has already started is no longer armed here.
bool Editor::release() {
    if (state.dragArmed || state.midiDragArmed) {
        state.dragArmed = false;
        state.midiDragArmed = false;
        return true;
    }
    if (state.dragParam >= 0) {
        host_.editParameter(static_cast<uint32_t>(state.dragParam), false);
        state.dragParam = -1;
        return true;
    }
    if (state.selecting) {
        state.selecting = false;
        host_.editParameter(kStart, false);
        host_.editParameter(kEnd, false);
        return true;
    }
    return false;
}

// Stores the value as given, without the normalising setParam() does, so the caller must limit it
// first and also mark the results stale where needed. Any real change makes the exported file out
// of date.
void Editor::dragValueTo(int index, float value) {
    if (value != state.param(index))
        state.exportedWavPath.clear();
    state.params[static_cast<size_t>(index)] = value;
    host_.setParameterValue(static_cast<uint32_t>(index), value);
}

bool Editor::motion(float x, float y, bool fine) {
    if (!finite(x, y))
        return false;
    if (state.dragArmed) {
        // Horizontal and vertical travel are added: 3 right and 3 down make 6 and do not start the
        // drag, 4 and 3 make 7 and do.
        const float moved = std::fabs(x - state.dragPressPoint[0]) + std::fabs(y - state.dragPressPoint[1]);
        if (moved > kDragOutThreshold) {
            // Disarmed before the hand-over, so further motion cannot start a second drag of the
            // same file.
            state.dragArmed = false;
            host_.dragFileOut(state.exportedWavPath);
        }
        return true;
    }
    if (state.midiDragArmed) {
        const float moved = std::fabs(x - state.dragPressPoint[0]) + std::fabs(y - state.dragPressPoint[1]);
        if (moved > kDragOutThreshold) {
            state.midiDragArmed = false;
            // The clip is requested only once the drag really starts, so a click writes no file.
            // An empty path ends the gesture without a drag.
            const std::string clip = host_.midiClipFile();
            if (!clip.empty())
                host_.dragFileOut(clip);
        }
        return true;
    }
    if (state.dragParam >= 0) {
        const int k = state.dragParam;
        const ParameterInfo& info = kParameters[k];
        if (fine != state.dragFine) {
            // Shift pressed or let go mid-drag: carry on from here at the new speed, no jump.
            state.dragFine = fine;
            state.dragStartY = y;
            state.dragStartValue = state.param(k);
        }
        // Moving up raises the value, since y grows downwards: kStart at 2.0, pressed at y = 300
        // and moved to 260, gives 2.0 + 40 * 0.025 = 3.0.
        float value =
            state.dragStartValue + (state.dragStartY - y) * dragStep(k) * (fine ? kFineFactor : 1.0f);
        if (fine)
            value = onFineGrid(k, value);
        // Clamped after the rounding, which could otherwise step past a limit.
        value = std::clamp(value, info.min, info.max);
        dragValueTo(k, value);
        if (isInvalidatingParameter(k))
            state.pending = true;
        host_.repaint();
        return true;
    }
    if (state.selecting) {
        // The pointer is held to the panel, so dragging beyond its right edge selects up to the
        // song's end.
        const float t =
            std::clamp((x - kWaveformPanel.x) / kWaveformPanel.w, 0.0f, 1.0f) * state.param(kDuration);
        const float limit = kParameters[kStart].max;
        // The smaller of anchor and pointer is the start, so dragging leftwards works too: anchor
        // 30 and pointer 12 give 12 to 30. Both ends are held between 0 and the maximum of kStart.
        const float start = std::max(std::min(std::min(state.selectionAnchor, t), limit), 0.0f);
        dragValueTo(kStart, start);
        state.pending = true;
        host_.repaint();
        const float end = std::max(std::min(std::max(state.selectionAnchor, t), limit), 0.0f);
        dragValueTo(kEnd, end);
        state.pending = true;
        host_.repaint();
        return true;
    }
    return false;
}

bool Editor::scroll(float x, float y, float deltaY, bool fine) {
    if (!finite(x, y) || !std::isfinite(deltaY) || deltaY == 0.0f)
        return false;
    const int knob = knobAt(x, y);
    if (knob < 0)
        return false;
    const int index = static_cast<int>(kKnobs[static_cast<size_t>(knob)].parameter);
    if (!fine) {
        // Without the fine modifier, a wheel delta of 1 adds one whole unit of the parameter.
        // setParam() wraps it in its own edit, so no release is needed.
        setParam(index, state.param(index) + deltaY);
        return true;
    }
    // Smooth-scrolling devices send fractions of a notch, which on their own would round back
    // onto the same tenth; they add up until they make a whole notch.
    if (knob != fineWheelKnob_) {
        // A fraction left over from one knob must not move the next one.
        fineWheelKnob_ = knob;
        fineWheelCarry_ = 0.0f;
    }
    fineWheelCarry_ += deltaY;
    // Three deltas of 0.4 add up to 1.2: one notch is applied and 0.2 is kept. Truncating towards
    // zero treats both directions alike, so -1.2 gives -1 and keeps -0.2.
    const float notches = std::trunc(fineWheelCarry_);
    if (notches != 0.0f) {
        fineWheelCarry_ -= notches;
        setParam(index, onFineGrid(index, state.param(index) + notches * kFineFactor));
    }
    // A fraction still being collected counts as handled, though the value has not moved yet.
    return true;
}

} // namespace editor
