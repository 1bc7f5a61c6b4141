// A stand-in for the framework that records what the editor asks of it, one line per call.
#pragma once

#include "ui/Editor.hpp"
#include "ui/EditorExportFolder.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace editor::testing {

/** How a recorded dialog names the folder it opens in when the editor was given none: the start
    folder, which depends on the user's folders. */
inline std::string inStartFolder() {
    const std::string folder = dialogStartFolder();
    return folder.empty() ? "" : " | in " + folder;
}

class RecordingHost : public EditorHost {
public:
    std::vector<std::string> calls;

    void editParameter(uint32_t index, bool started) override {
        calls.push_back("edit " + std::to_string(index) + (started ? " begin" : " end"));
    }
    void setParameterValue(uint32_t index, float value) override {
        char text[64];
        std::snprintf(text, sizeof text, "set %u %g", index, static_cast<double>(value));
        calls.push_back(text);
    }
    void setState(const char* key, const char* value) override {
        calls.push_back(std::string("state ") + key + " " + value);
    }
    /** Whether the desktop portal answers, and whether the framework's browser opens. */
    bool portal = true;
    bool browserOpens = true;

    bool openFileBrowser(const FileDialogRequest& request) override {
        calls.push_back(std::string("dialog ") + request.title +
                        (request.saving ? " | save | " : " | open | ") + request.defaultName +
                        (request.folder ? std::string(" | in ") + request.folder : ""));
        return browserOpens;
    }
    bool hasDesktopPortal() override { return portal; }
    void repaint() override { calls.push_back("repaint"); }
    void dragFileOut(const std::string& path) override { calls.push_back("drag " + path); }
    /** What midiClipFile answers: the path of the written clip, or empty when there is none. */
    std::string midiClip = "/tmp/clips/Propuesta-1.mid";
    std::string midiClipFile() override {
        calls.push_back("midi clip");
        return midiClip;
    }

    /** The calls other than repaints, which the editor makes freely. */
    std::vector<std::string> actions() const {
        std::vector<std::string> out;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(out),
                     [](const std::string& c) { return c != "repaint"; });
        return out;
    }
    size_t repaints() const { return static_cast<size_t>(std::count(calls.begin(), calls.end(), "repaint")); }
};

/** An editor with its recording host. */
struct EditorFixture {
    RecordingHost host;
    Editor editor{host};
    EditorState& state = editor.state;
};

} // namespace editor::testing
