// The editor's behaviour without a window: messaging with the plug-in (EditorMessaging.cpp) and
// mouse input in design-space units (EditorInput.cpp). VelmoraUI owns one and draws its state.
#pragma once

#include "EditorDialogProcess.hpp"
#include "EditorFaces.hpp"
#include "EditorHost.hpp"
#include "EditorState.hpp"
#include "engine/InfoRecord.hpp"
#include "engine/StateKeys.hpp"
#include "plugin/StatusQueries.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace editor {

class Editor {
public:
    explicit Editor(EditorHost& host) : host_(host) {}

    EditorState state;

    // Messaging.
    void setParam(int index, float value);
    /** Sends "generate" or "analyze"; answers the request's serial. */
    uint32_t sendCommand(const char* name);
    void openDialog(DialogKind kind);
    void stateChanged(const char* key, const char* value);
    void parameterChanged(uint32_t index, float value);
    void programLoaded(uint32_t index);
    void idle(StatusQueries* plugin);
    void fileBrowserSelected(const char* path);
    /** Whether a file dragged over this design-space point may be dropped: on the waveform. */
    bool acceptsDrop(float x, float y) const;
    /** A song dropped onto the waveform loads as CARGAR's choice does. */
    void dropFile(const std::string& path);
    /** Collects the answer of a helper-program dialog; call on every idle tick. */
    void pollDialog();
    /** Whether a helper-program dialog is still open. */
    bool dialogRunning() const { return dialogProcess_.running(); }
    /** Call when a frame is painted from `state`: later polls ask for a frame only when what it
        shows changes. */
    void frameDrawn() { drawnFrame_ = frameOf(state), frameShown_ = true; }

    // Mouse input; positions already in design units. `fine` is true while Shift is held;
    // `timeMs` is the event's timestamp in milliseconds, for double-clicks.
    bool mouseEvent(unsigned button, bool press, float x, float y, bool fine = false, uint32_t timeMs = 0);
    bool motion(float x, float y, bool fine = false);
    bool scroll(float x, float y, float deltaY, bool fine = false);

private:
    /** Answers a dialog request when neither the portal nor a helper program could: the
        framework's own browser for opening, the default folder for saving. */
    void openFallbackDialog(const FileDialogRequest& request);
    /** Shows `request` through the first of the portal, a helper program or our own answer, in
        its folder or else the start folder (dialogStartFolder). */
    void showDialog(DialogKind kind, const FileDialogRequest& request);
    /** Shows the save dialog again on `target`, the name the export would get, so that the
        dialog's own question about replacing it is about the file that would be replaced. */
    void askAgainToReplace(const std::string& target);
    /** Sends a command on state key `key` under a new request serial (state.requestSerial),
        which it answers: with the plug-in's request token once the token is known, else the
        bare payload. */
    uint32_t sendRequest(ensemble::StateKey key, const std::string& payload);
    /** A song is on its way: shown by name, its waveform once it has loaded. */
    void startLoading(const std::string& path);
    void finishLoading(bool loaded);
    /** Ends a load under way when the record reports its outcome. */
    void followLoad(const ensemble::InfoRecord& record);
    /** Confirms or drops the export under way when the record answers it. */
    void followExport(const ensemble::InfoRecord& record);
    void applyInfoText(const char* text);
    void applyWaveText(const char* text);
    bool press(float x, float y, bool fine, uint32_t timeMs);
    bool release();
    void startValueDrag(int index, float y, bool fine);
    /** True when this knob press completes a double-click on the same knob. */
    bool isKnobDoubleClick(int knob, uint32_t timeMs);
    void pressTopRow(ButtonId button);
    void pressExportDrag(float x, float y);
    void pressMidiDrag(float x, float y);
    /** x2 (0) or /2 (1) on BPM DEL SAMPLE, within its range, as an edit by hand. */
    void pressSourceOctave(int which);
    /** Generates first, then opens the export dialog: results are stale. */
    void prepareExport();
    void pressTransport(ButtonId button);
    void pressPad(int pad);
    /** Stores a dragged value in the mirror and sends it, without a gesture of its own. */
    void dragValueTo(int index, float value);
    /** Asks for a frame unless the last one painted still shows the state. */
    void repaintIfChanged();

    EditorHost& host_;
    DialogProcess dialogProcess_;
    /** The plug-in's request token, read on every idle tick (StatusQueries::requestToken). */
    std::string requestToken_;
    /** Shift-wheel movement not yet worth a whole notch, and the knob it belongs to. */
    float fineWheelCarry_ = 0.0f;
    int fineWheelKnob_ = -1;
    /** Whether the desktop portal has answered a probe and since opened every dialog asked of it. */
    bool portalFound_ = false;
    /** What the last painted frame showed; nothing before the first. */
    Frame drawnFrame_;
    bool frameShown_ = false;
};

/** Title, save mode and default name of each dialog. */
FileDialogRequest dialogRequest(DialogKind kind);

/** `request` opening in `folder` (which must outlive it); in the usual one when it is empty. */
FileDialogRequest startingIn(FileDialogRequest request, const std::string& folder);

/** Parameter units per design unit of upward pointer movement while dragging. */
float dragStep(int index);

/** Shift slows a value drag by this factor and makes a wheel notch this part of a unit. */
constexpr float kFineFactor = 0.1f;

/** The grid that fine gestures keep a value on: a hundredth of a second for `start` and `end`,
    a tenth of the unit for every other parameter. */
float fineGrid(int index);

/** Longest time between the two presses of a double-click, in milliseconds. */
constexpr uint32_t kDoubleClickMs = 400;

/** Up to kMaxPeaks leading numbers of a wave text, each limited to 0..1. */
std::vector<float> parseWavePeaks(const char* text);

/** The path sent for a chosen WAV export name: ".wav" appended unless it already ends so, in
    upper or lower case. */
std::string exportWavPath(const std::string& chosen);

} // namespace editor
