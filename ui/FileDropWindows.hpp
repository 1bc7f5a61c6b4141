// The OLE drop target of the editor's view, apart from its registration so that a test can call
// it as OLE does during a drag. Windows only.
#pragma once

#include "FileDrop.hpp"

#include <windows.h>

#include <ole2.h>

#include <string>

namespace editor {

/** The first file a CF_HDROP block names, in UTF-8 as the rest of the code takes paths (the
    system's backslashes kept); empty when it names none. */
std::string firstFileOfDrop(HDROP files);

/** A drop target for `view` that offers the copy effect for data carrying files (CF_HDROP) over
    a point `handlers.accepts` takes, in the view's client pixels, and hands the first file of a
    drop there to `handlers.dropped`. It holds one reference, the caller's; nullptr when memory
    runs out. */
IDropTarget* newFileDropTarget(HWND view, FileDropHandlers handlers);

} // namespace editor
