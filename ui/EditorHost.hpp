// What the editor needs from its surroundings: the framework's parameter, state and dialog
// calls, a repaint, and the native drag-out. The plug-in editor forwards these to DPF; tests
// record them.
#pragma once

#include <cstdint>
#include <string>

namespace editor {

struct FileDialogRequest {
    const char* title;
    bool saving;
    const char* defaultName;
    /** The folder to start in; null for the usual one. */
    const char* folder = nullptr;
};

class EditorHost {
public:
    virtual ~EditorHost() = default;
    virtual void editParameter(uint32_t index, bool started) = 0;
    virtual void setParameterValue(uint32_t index, float value) = 0;
    virtual void setState(const char* key, const char* value) = 0;
    /** Opens the framework's file browser (the desktop portal, or its own window for opening);
        false when it could not. */
    virtual bool openFileBrowser(const FileDialogRequest& request) = 0;
    /** Whether the desktop's file-chooser portal is there to answer. */
    virtual bool hasDesktopPortal() = 0;
    virtual void repaint() = 0;
    /** Hands the file to the platform's drag-and-drop; called while the left button is held. */
    virtual void dragFileOut(const std::string& path) = 0;
    /** Writes the MIDI clip of the result being previewed to a file for a drag and answers its
        path; empty when there is none (no results, or out of date). */
    virtual std::string midiClipFile() { return std::string(); }
};

} // namespace editor
