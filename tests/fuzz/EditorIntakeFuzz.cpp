// The editor's intake from the host and the plug-in, without a window: info and wave texts,
// parameter and program changes, the idle poll, dialog answers and pointer input. Each input
// line is one event; after every event the editor's faces (what drawing would show) are built,
// so anything the intake lets through reaches the code that paints it.
//
//   info <text>        wave <text>         param <index> <value>    program <index>
//   idle <play> <info text>                 file <path>             dialog <0-3>
//   press <button> <x> <y>   release <button> <x> <y>   motion <x> <y>   scroll <x> <y> <dy>
#include "ScriptLines.hpp"
#include "ui/Editor.hpp"
#include "ui/EditorFaces.hpp"
#include "ui/EditorGeometry.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace editor;

/** Accepts every request of the editor and keeps nothing. */
class QuietHost : public EditorHost {
public:
    void editParameter(uint32_t, bool) override {}
    void setParameterValue(uint32_t index, float value) override {
        // Neither NaN nor an infinity is a value a host can store or show.
        if (index >= static_cast<uint32_t>(ensemble::kParameterCount) || !std::isfinite(value)) {
            std::fprintf(stderr, "the editor sent parameter %u = %g\n", index, static_cast<double>(value));
            std::abort();
        }
    }
    void setState(const char*, const char*) override {}
    // A portal that always opens: the fallbacks would start dialog programs or write files.
    bool openFileBrowser(const FileDialogRequest&) override { return true; }
    bool hasDesktopPortal() override { return true; }
    void repaint() override {}
    void dragFileOut(const std::string&) override {}
};

/** The plug-in side of the idle poll, answering with the event's own texts. */
class ScriptedPlugin : public StatusQueries {
public:
    int play = 0;
    std::string info;
    std::string wave;
    int playState() override { return play; }
    std::string infoText() override { return info; }
    std::string waveText() override { return wave; }
};

/** Everything drawing reads from the state. */
void buildFaces(const EditorState& state) {
    for (int id = 0; id < kButtonCount; ++id)
        (void)buttonFace(id, state);
    (void)fileLineText(state.sourcePath);
    (void)fragmentText(state);
    (void)messageText(state);
    (void)footerText(state);
    (void)messageIsError(state);
    for (uint32_t p = 0; p < static_cast<uint32_t>(ensemble::kParameterCount); ++p) {
        (void)knobValueText(p, state.param(static_cast<int>(p)));
        (void)knobValueEndAngle(knobFraction(p, state.param(static_cast<int>(p))));
    }
    (void)selectionSpan(state);
    for (size_t i = 0; i < state.peaks.size(); ++i)
        (void)peakX(i, state.peaks.size());
}

float number(const char*& cursor) {
    char* end = nullptr;
    const float value = std::strtof(cursor, &end);
    cursor = end;
    return value;
}

long integer(const char*& cursor) {
    char* end = nullptr;
    const long value = std::strtol(cursor, &end, 10);
    cursor = end;
    return value;
}

/** The rest of the line after the command word and one space. */
const char* argument(const std::string& line, size_t word) {
    return line.size() > word ? line.c_str() + word + 1 : "";
}

void runEvent(Editor& editor, ScriptedPlugin& plugin, const std::string& line) {
    const size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const size_t word = space == std::string::npos ? line.size() : space;
    const char* cursor = argument(line, word);
    if (verb == "info" || verb == "wave" || verb == "source") {
        editor.stateChanged(verb.c_str(), cursor);
    } else if (verb == "param") {
        const long index = integer(cursor);
        editor.parameterChanged(static_cast<uint32_t>(index), number(cursor));
    } else if (verb == "program") {
        editor.programLoaded(static_cast<uint32_t>(integer(cursor)));
    } else if (verb == "idle") {
        plugin.play = static_cast<int>(integer(cursor));
        plugin.info = *cursor == ' ' ? cursor + 1 : cursor;
        editor.idle(&plugin);
    } else if (verb == "wavepoll") {
        plugin.wave = cursor;
    } else if (verb == "dialog") {
        editor.state.dialogKind = static_cast<DialogKind>(std::labs(integer(cursor)) % 4);
    } else if (verb == "file") {
        editor.fileBrowserSelected(cursor);
    } else if (verb == "press" || verb == "release") {
        const long button = integer(cursor);
        const float x = number(cursor);
        editor.mouseEvent(static_cast<unsigned>(button), verb == "press", x, number(cursor));
    } else if (verb == "motion") {
        const float x = number(cursor);
        editor.motion(x, number(cursor));
    } else if (verb == "scroll") {
        const float x = number(cursor);
        const float y = number(cursor);
        editor.scroll(x, y, number(cursor));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietHost host;
    ScriptedPlugin plugin;
    Editor editor(host);
    fuzzcheck::forEachLine(data, size, 256, [&](const std::string& line) {
        runEvent(editor, plugin, line);
        buildFaces(editor.state);
    });
    return 0;
}
