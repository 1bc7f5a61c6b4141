// The editor's own state: its mirror of the parameters, the drag states, the texts it shows and
// the bookkeeping that decides when the exported file may be dragged out.
#pragma once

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

/** Which file dialog was opened last, so its answer can be routed. */
enum class DialogKind { None, Load, ExportWav, ExportCuts };

struct EditorState {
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
    bool analysing = false;
    bool dragArmed = false;
    bool exportAfterGenerate = false;
    std::array<float, 2> dragPressPoint{0.0f, 0.0f};
    std::string exportedWavPath;
    std::string pendingExportPath;
    /** The engine's estimateCounter as last read from the info text. */
    uint32_t estimateSerial = 0;
    /** The engine's songPath as the editor knows it: chosen here, or reported by the host. */
    std::string sourcePath;
    std::string statusText;
    std::string lastPluginMessage;
    std::string lastWaveText;
    std::vector<float> peaks;
    int32_t commandCounter = 0;
    /** Serial of the last request sent to the plug-in; the info text names the request it
        answers by this serial. */
    uint32_t requestSerial = 0;

    // Fine control: whether the value drag under way moves in tenths (Shift held), and the
    // last knob press, to recognise a double-click.
    bool dragFine = false;
    int32_t lastKnobPressed = -1;
    uint32_t lastKnobPressTime = 0;

    // Exports that went to the default folder because no file dialog could be shown: the path
    // to name in the message once the plug-in confirms it.
    std::string defaultFolderExportPath;
    /** Set when the editor's own text stands in for the plug-in's message until that export
        ends: the engine's next outcome is shown even when it is worded as the last one was. */
    bool awaitingOutcome = false;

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
