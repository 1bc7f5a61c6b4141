// The X11 side of the drag-out: an XDND source offering one file as text/uri-list with the copy
// action. It runs on its own display connection and is advanced step by step from the editor's
// idle ticks, so the host's event loop keeps running: a target in the host's own process
// answers, and an unresponsive one only ends the drag after a bounded time.
#pragma once

#include <memory>
#include <string>

namespace editor {

/** Time limits of a drag, so an unresponsive target never keeps it alive. */
struct XdndLimits {
    /** Longest the button may stay held before the drag is abandoned. */
    int longestDragMs = 60000;
    /** How long a target may take to answer a position before it counts as refusing. */
    int statusWaitMs = 800;
    /** How long a target may take to confirm a drop (it fetches the data meanwhile). */
    int finishWaitMs = 3000;
};

/** "file://" and the absolute path, every byte other than unreserved characters and "/"
    percent-encoded. */
std::string fileUriFromPath(const std::string& absolutePath);

class XdndDrag {
public:
    /** A drag of the file from the window `sourceView`, or null when none can start: no regular
        file at the path, the left button not held, no display, or not a valid window. */
    static std::unique_ptr<XdndDrag> start(unsigned long sourceView, const char* path,
                                           const XdndLimits& limits);

    /** Ends the drag: a target still entered gets a leave, the pointer grab (if this drag
        holds one) and the selection are released. */
    ~XdndDrag();

    /** Handles what arrived and follows the pointer, without waiting; false once the drag has
        ended (dropped and confirmed, refused, cancelled with Escape, or timed out). */
    bool pump();

    unsigned long sourceView() const;

    struct Session;

private:
    explicit XdndDrag(std::unique_ptr<Session> session);
    std::unique_ptr<Session> session_;
};

/** Starts a drag and pumps it until it ends, sleeping between steps; for callers that may block. */
bool runXdndFileDrag(unsigned long sourceView, const char* path, const XdndLimits& limits, int pollMs = 5);

} // namespace editor
