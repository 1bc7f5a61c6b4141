// The editor's own state: its mirror of the parameters, the drag states, the texts it shows and
// the bookkeeping that decides when the exported file may be dragged out.
#pragma once

#include "engine/Parameters.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace editor {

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
    bool pending = true;
    bool analysing = false;
    bool dragArmed = false;
    bool exportAfterGenerate = false;
    std::array<float, 2> dragPressPoint{0.0f, 0.0f};
    std::string exportedWavPath;
    std::string pendingExportPath;
    uint32_t estimateSerial = 0;
    std::string sourcePath;
    std::string statusText;
    std::string lastPluginMessage;
    std::string lastWaveText;
    std::vector<float> peaks;
    int32_t commandCounter = 0;

    float param(int index) const { return params[static_cast<size_t>(index)]; }
    int statusCode() const { return static_cast<int>(params[ensemble::kStatus]); }
    /** 4, 8 or 16: the pad and slice count chosen by `slices`. */
    unsigned padCount() const {
        const int choice = std::clamp(static_cast<int>(param(ensemble::kSlices)), 0, 2);
        return 4u << choice;
    }
};

/** Engine status codes the editor reacts to. */
enum StatusCodeValue : int {
    kStatusBusy = 2,
    kStatusResultsReady = 3,
    kStatusExported = 5,
    kStatusFailed = 6,
    kStatusCancelled = 9,
};

/** The most waveform columns the editor keeps. */
constexpr size_t kMaxPeaks = 400;

/** Longest plug-in message kept, in bytes. */
constexpr size_t kMaxMessageBytes = 142;

} // namespace editor
