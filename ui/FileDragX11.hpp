// The X11 side of the drag-out: an XDND source offering one file as text/uri-list with the copy
// action. It runs its own display connection and a modal loop that polls the pointer, so it
// works while the toolkit's connection holds the button's implicit grab.
#pragma once

#include <string>

namespace editor {

/** Upper bounds of the modal drag loop, so an unresponsive target never stalls the host. */
struct XdndLimits {
    /** Longest the button may stay held before the drag is abandoned. */
    int longestDragMs = 30000;
    /** How long a target may take to answer a position before it counts as refusing. */
    int statusWaitMs = 800;
    /** How long a target may take to confirm a drop (it fetches the data meanwhile). */
    int finishWaitMs = 3000;
    /** Pointer polling interval. */
    int pollMs = 8;
};

/** "file://" and the absolute path, every byte other than unreserved characters and "/"
    percent-encoded. */
std::string fileUriFromPath(const std::string& absolutePath);

/** Runs one XDND drag of the file from the window `sourceView`. False when the file does not
    exist, the left button is not held, the display cannot be opened or the window is not valid. */
bool runXdndFileDrag(unsigned long sourceView, const char* path, const XdndLimits& limits);

} // namespace editor
