// The editor's own state: its mirror of the parameters, the drag states, the texts it shows and
// the requests whose outcome it waits for (EditorRequests.hpp), which decide among other things
// when the exported file may be dragged out.
#pragma once

#include "EditorRequests.hpp"

#include "engine/InfoRecord.hpp"
#include "engine/Parameters.hpp"
#include "engine/StatusCode.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace editor {

/** The integer part of a value limited to lo..hi; values that are not numbers give lo. Host and
    plug-in values reach the editor unchecked, and converting NaN or a huge float to int is
    undefined. */
inline int clampedInteger(float value, int lo, int hi) {
    if (!std::isfinite(value))
        return lo;
    return static_cast<int>(std::clamp(std::trunc(value), static_cast<float>(lo), static_cast<float>(hi)));
}

/** The requests under way are the records EditorState is made of: each moves on through its own
    transitions only. */
struct EditorState : RequestSerials,
                     OutcomeNews,
                     SongLoadRequest,
                     ExportRequest,
                     GenerateForExport,
                     EstimateRequest {
    ensemble::ParameterSnapshot params = ensemble::defaultParameterSnapshot();
    int32_t dragParam = -1;
    DialogKind dialogKind = DialogKind::None;
    float dragStartY = 0.0f;
    float dragStartValue = 0.0f;
    float selectionAnchor = 0.0f;
    bool selecting = false;
    /** The editor's view of the engine's dirtyFlag (the `dirty` parameter, "Pendiente"): set
        at once by the editor's own stale-making edits, and by whatever the plug-in reports. */
    bool pending = true;
    bool dragArmed = false;
    // The MIDI button was pressed on fresh results: moving past the threshold drags the clip.
    bool midiDragArmed = false;
    // Where the plug-in takes BPM DE TU BEAT from (StatusQueries::tempoFollow): 0 no host tempo,
    // 1 set by hand, 2 following the project.
    int tempoFollow = 0;
    std::array<float, 2> dragPressPoint{0.0f, 0.0f};
    std::string exportedWavPath;
    /** The engine's songPath as the editor knows it: chosen here, or reported by the host. */
    std::string sourcePath;
    std::string statusText;
    std::string lastPluginMessage;
    std::string lastWaveText;
    std::vector<float> peaks;
    /** Whether an info text has been read: a song path the framework gives before that is the
        one the plug-in already holds, not a new load. */
    bool infoSeen = false;

    // Song loading (SongLoadRequest). A chosen song is shown by name at once and by waveform once
    // it has loaded; a song that fails to load gives way to the one the plug-in kept.
    /** The path of the song the plug-in holds, as far as the editor knows; empty for none. */
    std::string loadedPath;
    /** The plug-in's wave text as last read: the waveform of the song it holds. */
    std::string songWave;

    // Fine control: whether the value drag under way moves in tenths (Shift held), and the
    // last knob press, to recognise a double-click.
    bool dragFine = false;
    int32_t lastKnobPressed = -1;
    uint32_t lastKnobPressTime = 0;

    float param(int index) const { return params[static_cast<size_t>(index)]; }
    int statusCode() const { return clampedInteger(params[ensemble::kStatus], -1, 1000); }
    /** 4, 8 or 16: the pad and slice count chosen by `slices`. */
    unsigned padCount() const {
        return ensemble::sliceCountFor(clampedInteger(param(ensemble::kSlices), 0, 2));
    }
};

/** The most waveform columns the editor keeps. */
constexpr size_t kMaxPeaks = 400;

/** Longest plug-in message kept, in bytes. */
constexpr size_t kMaxMessageBytes = 142;

} // namespace editor
