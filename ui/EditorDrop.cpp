// Songs dropped onto the waveform: the drop's list of files, and the load it starts.
#include "Editor.hpp"
#include "EditorGeometry.hpp"
#include "FileDrop.hpp"

namespace editor {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

std::string firstFileOfUriList(const std::string& uriList) {
    size_t from = 0;
    while (from < uriList.size()) {
        size_t end = uriList.find('\n', from);
        if (end == std::string::npos)
            end = uriList.size();
        std::string line = uriList.substr(from, end - from);
        from = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        for (const char* prefix : {"file://localhost/", "file:///"}) {
            const std::string p(prefix);
            if (line.compare(0, p.size(), p) == 0)
                return "/" + percentDecoded(line.substr(p.size()));
        }
    }
    return std::string();
}

bool Editor::acceptsDrop(float x, float y) const {
    return kWaveformPanel.contains(x, y);
}

void Editor::dropFile(const std::string& path) {
    // As if CARGAR's dialog had chosen it: the same load, and a file that is no song gets the
    // same refusal from the plug-in.
    state.dialogKind = DialogKind::Load;
    fileBrowserSelected(path.c_str());
}

} // namespace editor
