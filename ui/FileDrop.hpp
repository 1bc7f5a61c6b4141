// Songs dropped onto the editor from a file manager: the native drop target of the editor's view.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace editor {

/** What the view asks of the editor: whether a drop may land at a point of the view (window
    pixels), and the first file of a drop that landed there (a UTF-8 path). */
struct FileDropHandlers {
    std::function<bool(int x, int y)> accepts;
    std::function<void(const std::string& path)> dropped;
};

/** The first local file a text/uri-list names (comments and blank lines skipped, %-escapes
    decoded, "file://localhost/" and "file:///" both taken); empty when it names none. */
std::string firstFileOfUriList(const std::string& uriList);

/** Makes `nativeView` a drop target for files. Main thread; false when none can be made. */
bool startFileDrop(uintptr_t nativeView, FileDropHandlers handlers);

/** Handles what arrived for the drop target, without waiting. Call on every idle tick. */
void continueFileDrop();

/** Removes the drop target of `nativeView`, as when its editor closes. */
void endFileDrop(uintptr_t nativeView);

} // namespace editor
