// XDND drag source for Linux and the BSDs; macOS uses FileDragMac.mm.
#include "FileDragX11.hpp"
#include "FileDrag.hpp"
#include "XdndAtoms.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace editor {

namespace {

using Clock = std::chrono::steady_clock;

// Offers one file to other windows as an XDND source and follows the drag to its end in short
// steps. XdndDrag::start checks the path, the view and the mouse button, then builds a Session and
// takes the XDND selection. Each pump drains the connection's events, queries the pointer and
// moves the session's phase on, from Dragging to waiting for a status, waiting for the finish, and
// Done. Messages go out through sendXdnd, while the file list itself travels through the selection
// when the target asks for it. The functions at the end keep the process's one active drag and
// step it.
constexpr long kXdndVersion = 5;
// Bounds the descent in findDropTarget, where every level costs several round trips to the server.
constexpr int kMaxWindowDepth = 64;
constexpr int kTimestampWaitMs = 200;

// X errors on the drag's own connection (a target window that vanished mid-drag) must not
// reach Xlib's default handler, which would end the host process. Others pass through.
Display* gDragDisplay = nullptr;
// The handler that ScopedDisplay displaced. It and gDragDisplay are single globals, so only one
// ScopedDisplay may exist at a time.
XErrorHandler gPreviousHandler = nullptr;

int ignoreDragErrors(Display* display, XErrorEvent* event) {
    if (display == gDragDisplay)
        return 0;
    return gPreviousHandler ? gPreviousHandler(display, event) : 0;
}

class ScopedDisplay {
public:
    ScopedDisplay() : display_(XOpenDisplay(nullptr)) {
        if (display_) {
            gDragDisplay = display_;
            gPreviousHandler = XSetErrorHandler(ignoreDragErrors);
        }
    }
    ~ScopedDisplay() {
        if (!display_)
            return;
        // Errors arrive asynchronously. Waiting for the server here brings in those of the last
        // requests, such as a message to a vanished window, while ignoreDragErrors is still
        // installed.
        XSync(display_, False);
        // Someone may have installed a handler of their own meanwhile; leave theirs in place.
        const XErrorHandler current = XSetErrorHandler(gPreviousHandler);
        if (current != ignoreDragErrors)
            XSetErrorHandler(current);
        gDragDisplay = nullptr;
        gPreviousHandler = nullptr;
        XCloseDisplay(display_);
    }
    ScopedDisplay(const ScopedDisplay&) = delete;
    ScopedDisplay& operator=(const ScopedDisplay&) = delete;
    Display* get() const { return display_; }

private:
    Display* display_;
};

using Atoms = XdndAtoms;

/** Where XDND messages for a window go: the window itself, or the proxy it names. */
struct DropTarget {
    // None means there is no target, and the senders test for that. Events name this window even
    // when they are delivered to messageWindow.
    Window window = None;
    Window messageWindow = None;
    long version = 0;
};

// Reads a single 32-bit item, and leaves value untouched when it returns false. Xlib hands out
// format 32 data as an array of longs, even where a long has 64 bits, hence the cast to unsigned
// long.
bool readWindowProperty(Display* d, Window w, Atom property, Atom type, unsigned long& value) {
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const int result = XGetWindowProperty(d, w, property, 0, 1, False, type, &actualType, &actualFormat,
                                          &count, &remaining, &data);
    const bool found = result == Success && actualType == type && actualFormat == 32 && count == 1 && data;
    if (found)
        value = reinterpret_cast<unsigned long*>(data)[0];
    // The buffer belongs to the caller even when the type or format did not match, so it is freed
    // on both paths.
    if (data)
        XFree(data);
    return found;
}

/** The XDND-aware window under the pointer, found by descending from the root. A window that
    names a valid proxy is reached through it, and the proxy carries the XdndAware version. */
DropTarget findDropTarget(Display* d, const Atoms& atoms, Window root, int x, int y) {
    Window current = root;
    for (int depth = 0; depth < kMaxWindowDepth; ++depth) {
        // The root is just the starting point and is never a target itself. Below it the outermost
        // aware window wins, because the test comes before the next step down.
        if (current != root) {
            Window messageWindow = current;
            unsigned long proxy = 0, proxyOfProxy = 0;
            // A valid proxy names itself in its own property. An id left behind by a program that
            // has ended fails this second read, and the window is then addressed directly.
            if (readWindowProperty(d, current, atoms.proxy, XA_WINDOW, proxy) &&
                readWindowProperty(d, proxy, atoms.proxy, XA_WINDOW, proxyOfProxy) && proxy == proxyOfProxy)
                messageWindow = proxy;
            unsigned long version = 0;
            // Both sides speak the lower version: a target announcing 4 gets 4, one announcing 6
            // gets our 5.
            if (readWindowProperty(d, messageWindow, atoms.aware, XA_ATOM, version))
                return {current, messageWindow, std::min(static_cast<long>(version), kXdndVersion)};
        }
        int childX = 0, childY = 0;
        Window child = None;
        // The call translates the root point into current and also reports the child of current
        // that contains it. No child means the innermost window was reached without finding an
        // aware one.
        if (!XTranslateCoordinates(d, root, current, x, y, &childX, &childY, &child) || child == None)
            return {};
        current = child;
    }
    return {};
}

void sendXdnd(Display* d, const DropTarget& target, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.display = d;
    event.xclient.window = target.window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    // With an empty event mask the server delivers the event to the client that created
    // messageWindow, whatever events that client selected. The flush sends it now rather than at
    // the next pump.
    XSendEvent(d, target.messageWindow, False, NoEventMask, &event);
    XFlush(d);
}

/** A server timestamp, taken from a property change on our own window (a brief, bounded wait
    at the start of the drag). */
Time serverTime(Display* d, Window w, Atom property) {
    static const unsigned char nothing = 0;
    // Appending zero bytes leaves the property's content alone but still makes the server send a
    // PropertyNotify, which carries its current time. This needs the PropertyChangeMask that
    // SourceWindow selects.
    XChangeProperty(d, w, property, XA_STRING, 8, PropModeAppend, &nothing, 0);
    XFlush(d);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kTimestampWaitMs);
    XEvent event;
    while (Clock::now() < deadline) {
        if (XCheckTypedWindowEvent(d, w, PropertyNotify, &event))
            return event.xproperty.time;
        // Sleeps on the socket for at most 5 ms at a time, so the deadline is checked again even
        // if nothing arrives.
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        poll(&fd, 1, 5);
    }
    return CurrentTime;
}

struct PointerState {
    bool held = false;
    // When false, x and y belong to another screen's root and must not be used with this one.
    bool onThisScreen = false;
    int x = 0, y = 0;
};

PointerState queryPointer(Display* d, Window root) {
    PointerState p;
    Window rootReturn = None, childReturn = None;
    int winX = 0, winY = 0;
    unsigned int mask = 0;
    // The button mask is reported even when the pointer is on another screen.
    p.onThisScreen = XQueryPointer(d, root, &rootReturn, &childReturn, &p.x, &p.y, &winX, &winY, &mask);
    p.held = (mask & Button1Mask) != 0;
    return p;
}

bool escapeHeld(Display* d) {
    const KeyCode code = XKeysymToKeycode(d, XK_Escape);
    // Zero means that no key of the current layout produces Escape.
    if (code == 0)
        return false;
    char keys[32];
    XQueryKeymap(d, keys);
    // The keymap holds one bit for each of 256 key codes, in 32 bytes. Key code 9, for example, is
    // byte 1, bit 1.
    return (keys[code / 8] & (1 << (code % 8))) != 0;
}

/** The pointer grab, held only while the drag runs. Usually the toolkit's connection already
    holds the implicit grab of the button press and this one fails, which is fine: the drag
    follows the pointer by querying it. */
class ScopedPointerGrab {
public:
    ScopedPointerGrab(Display* d, Window root, Time time) : display_(d) {
        cursor_ = XCreateFontCursor(d, XC_hand2);
        // The motion and release events this grab delivers are discarded by handlePendingEvents;
        // position and button state come from queryPointer. What the grab adds is the hand cursor.
        grabbed_ = XGrabPointer(d, root, False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                                GrabModeAsync, None, cursor_, time) == GrabSuccess;
    }
    ~ScopedPointerGrab() {
        if (grabbed_)
            XUngrabPointer(display_, CurrentTime);
        XFreeCursor(display_, cursor_);
        XFlush(display_);
    }
    ScopedPointerGrab(const ScopedPointerGrab&) = delete;
    ScopedPointerGrab& operator=(const ScopedPointerGrab&) = delete;

private:
    Display* display_;
    Cursor cursor_ = None;
    bool grabbed_ = false;
};

// An unmapped 1x1 window that identifies the drag: it owns the selection, is named as the source
// in each message and receives the answers. Destroying it also gives up the selection.
class SourceWindow {
public:
    SourceWindow(Display* d, Window root) : display_(d) {
        XSetWindowAttributes attributes;
        std::memset(&attributes, 0, sizeof attributes);
        attributes.override_redirect = True;
        attributes.event_mask = PropertyChangeMask;
        window_ = XCreateWindow(d, root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                                CWOverrideRedirect | CWEventMask, &attributes);
    }
    ~SourceWindow() { XDestroyWindow(display_, window_); }
    SourceWindow(const SourceWindow&) = delete;
    SourceWindow& operator=(const SourceWindow&) = delete;
    Window get() const { return window_; }

private:
    Display* display_;
    Window window_;
};

// Dragging follows the pointer. AwaitingStatus begins on release over a target and ends in a drop
// or a leave. AwaitingFinish follows a drop. Done is final, and pump returns false from then on.
enum class Phase { Dragging, AwaitingStatus, AwaitingFinish, Done };

} // namespace

// Members are initialised in the order they are declared, and each builds on earlier ones: the
// atoms and window need the display, the time needs the window and an atom, and the grab needs the
// time. Destruction runs in reverse, so the grab and the window are released while the connection
// is still open. Keep this order when adding members.
struct XdndDrag::Session {
    Session(std::unique_ptr<ScopedDisplay> connection, unsigned long view, Window root, std::string uris,
            const XdndLimits& l)
        : display(std::move(connection)), sourceView(view), root(root), atoms(d()), uriList(std::move(uris)),
          limits(l), window(d(), root), time(serverTime(d(), window.get(), atoms.timestamp)),
          grab(d(), root, time), dragDeadline(Clock::now() + std::chrono::milliseconds(l.longestDragMs)) {}

    // Declared first: the connection outlives everything below that uses it.
    std::unique_ptr<ScopedDisplay> display;
    unsigned long sourceView;
    Window root;
    Atoms atoms;
    std::string uriList;
    XdndLimits limits;
    SourceWindow window;
    Time time;
    ScopedPointerGrab grab;
    Clock::time_point dragDeadline;
    // Set on entering AwaitingStatus and set afresh on entering AwaitingFinish; it has no meaning
    // while Dragging.
    Clock::time_point waitDeadline;
    Phase phase = Phase::Dragging;
    DropTarget target;
    // True from sending a position until its status arrives or the wait runs out. No further
    // position is sent meanwhile, so at most one is unanswered.
    bool statusPending = false;
    Clock::time_point statusSentAt;
    // The target's latest answer. It is cleared on a change of target, so one window's consent
    // never counts for another.
    bool accepted = false;
    bool finished = false;
    // INT_MIN matches no pointer position, so the first one over a new target is always sent.
    int lastX = INT_MIN, lastY = INT_MIN;

    Display* d() const { return display->get(); }
    long source() const { return static_cast<long>(window.get()); }

    void answerSelectionRequest(const XSelectionRequestEvent& request);
    void handlePendingEvents();
    void switchTarget(const DropTarget& next);
    void sendPosition(int x, int y);
    void leaveTarget();
    void dropOrLeave();
    bool pump();
};

void XdndDrag::Session::answerSelectionRequest(const XSelectionRequestEvent& request) {
    XEvent reply;
    std::memset(&reply, 0, sizeof reply);
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = d();
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // A reply without a property means refusal. It stays that way unless one of the branches below
    // has stored data.
    reply.xselection.property = None;
    // Older requestors may leave the property out; by convention the target atom then serves as
    // its name.
    const Atom property = request.property != None ? request.property : request.target;
    if (request.selection == atoms.selection && request.target == atoms.uriList) {
        XChangeProperty(d(), request.requestor, property, atoms.uriList, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uriList.data()),
                        static_cast<int>(uriList.size()));
        reply.xselection.property = property;
    } else if (request.selection == atoms.selection && request.target == atoms.targets) {
        // Atom is an unsigned long, which is the element type Xlib expects for format 32, so the
        // array can be passed as it is.
        const Atom offered[] = {atoms.targets, atoms.uriList};
        XChangeProperty(d(), request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 2);
        reply.xselection.property = property;
    }
    // Sent for refusals too, since the requestor would otherwise keep waiting for an answer.
    XSendEvent(d(), request.requestor, False, NoEventMask, &reply);
    XFlush(d());
}

void XdndDrag::Session::handlePendingEvents() {
    // XNextEvent blocks on an empty queue, so it is called only after XPending has counted
    // something.
    while (XPending(d()) > 0) {
        XEvent event;
        XNextEvent(d(), &event);
        if (event.type == SelectionRequest) {
            answerSelectionRequest(event.xselectionrequest);
        } else if (event.type == ClientMessage && target.window != None &&
                   static_cast<Window>(event.xclient.data.l[0]) == target.window) {
            if (event.xclient.message_type == atoms.status) {
                statusPending = false;
                // Bit 0 says whether a drop would be taken: a flags value of 3 accepts, 2 refuses.
                accepted = (event.xclient.data.l[1] & 1) != 0;
            } else if (event.xclient.message_type == atoms.finished) {
                finished = true;
            }
        }
    }
}

void XdndDrag::Session::leaveTarget() {
    if (target.window != None)
        sendXdnd(d(), target, atoms.leave, source(), 0, 0, 0, 0);
    // Cleared so that a second call, for instance from the destructor, sends nothing.
    target = {};
}

void XdndDrag::Session::switchTarget(const DropTarget& next) {
    if (next.window == target.window)
        return;
    // Must come before target is overwritten, because the leave goes to the old window.
    leaveTarget();
    target = next;
    statusPending = false;
    accepted = false;
    lastX = lastY = INT_MIN;
    if (target.window != None)
        sendXdnd(d(), target, atoms.enter, source(), target.version << 24, static_cast<long>(atoms.uriList),
                 None, None);
}

void XdndDrag::Session::sendPosition(int x, int y) {
    if (target.window == None)
        return;
    if (statusPending && Clock::now() - statusSentAt > std::chrono::milliseconds(limits.statusWaitMs)) {
        // No answer in time: the target counts as refusing until it answers a later position.
        statusPending = false;
        accepted = false;
    }
    // Positions passed over while an answer is pending are not queued. The next pump after the
    // answer sends wherever the pointer is by then.
    if (statusPending || (x == lastX && y == lastY))
        return;
    // Root coordinates share one field, x in the high half: 300, 200 becomes 300 * 65536 + 200 =
    // 19661000. Masking y keeps a negative value from overwriting x.
    sendXdnd(d(), target, atoms.position, source(), 0, (static_cast<long>(x) << 16) | (y & 0xffff),
             static_cast<long>(time), static_cast<long>(atoms.actionCopy));
    statusPending = true;
    statusSentAt = Clock::now();
    lastX = x;
    lastY = y;
}

void XdndDrag::Session::dropOrLeave() {
    // Consent counts only if it answers the last position sent. A target that refused or is still
    // silent gets a leave instead of a drop.
    if (accepted && !statusPending) {
        sendXdnd(d(), target, atoms.drop, source(), 0, static_cast<long>(time), 0, 0);
        // The target fetches the data through our selection before it confirms.
        phase = Phase::AwaitingFinish;
        // The target stays set during this wait, because handlePendingEvents needs it to recognise
        // the finished message.
        waitDeadline = Clock::now() + std::chrono::milliseconds(limits.finishWaitMs);
    } else {
        leaveTarget();
        phase = Phase::Done;
    }
}

bool XdndDrag::Session::pump() {
    if (phase == Phase::Done)
        return false;
    // Comes before the phase is looked at, so that an answer already received counts in this step.
    handlePendingEvents();
    const auto now = Clock::now();
    switch (phase) {
    case Phase::Dragging: {
        const PointerState pointer = queryPointer(d(), root);
        if (!pointer.held && target.window != None) {
            // Released over a target: let an answer to the last position arrive first.
            phase = Phase::AwaitingStatus;
            waitDeadline = now + std::chrono::milliseconds(limits.statusWaitMs);
            // Recurses once, now in AwaitingStatus, so a position that has already been answered
            // leads to the drop in this same step.
            return pump();
        }
        // Reached with the button up only when there is no target. Escape is looked at only while
        // the button is held, so it no longer cancels after a release over a target.
        if (!pointer.held || escapeHeld(d()) || now > dragDeadline) {
            leaveTarget();
            phase = Phase::Done;
            break;
        }
        // On another screen the empty target makes switchTarget leave the current window, and
        // sendPosition then does nothing.
        switchTarget(pointer.onThisScreen ? findDropTarget(d(), atoms, root, pointer.x, pointer.y)
                                          : DropTarget{});
        sendPosition(pointer.x, pointer.y);
        break;
    }
    case Phase::AwaitingStatus:
        if (!statusPending || now > waitDeadline) {
            if (statusPending)
                accepted = false;
            dropOrLeave();
        }
        break;
    case Phase::AwaitingFinish:
        // A target that never confirms ends the drag at the deadline just as a finished message
        // does.
        if (finished || now > waitDeadline) {
            target = {}; // dropped: no leave follows a drop
            phase = Phase::Done;
        }
        break;
    case Phase::Done:
        break;
    }
    return phase != Phase::Done;
}

XdndDrag::XdndDrag(std::unique_ptr<Session> session) : session_(std::move(session)) {}

XdndDrag::~XdndDrag() {
    // After a drop no leave may follow, so the wait is simply abandoned. In Done the target is
    // already empty and the call sends nothing.
    if (session_->phase != Phase::AwaitingFinish)
        session_->leaveTarget();
}

bool XdndDrag::pump() {
    return session_->pump();
}

unsigned long XdndDrag::sourceView() const {
    return session_->sourceView;
}

std::unique_ptr<XdndDrag> XdndDrag::start(unsigned long sourceView, const char* path,
                                          const XdndLimits& limits) {
    if (sourceView == 0 || path == nullptr || *path == '\0')
        return nullptr;
    struct stat info;
    // stat follows symbolic links, so a link to a regular file passes, while directories and
    // devices do not.
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    // A file URI needs an absolute path. realpath allocates the result with malloc, hence the free
    // below.
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr)
        return nullptr;
    const std::string uriList = fileUriFromPath(resolved) + "\r\n";
    std::free(resolved);

    auto display = std::make_unique<ScopedDisplay>();
    Display* d = display->get();
    XWindowAttributes attributes;
    // The order matters: the display is tested before it is used, and the attributes supply the
    // root for the pointer query. For an invalid window the X error is swallowed by
    // ignoreDragErrors and the call returns zero.
    if (d == nullptr || !XGetWindowAttributes(d, static_cast<Window>(sourceView), &attributes) ||
        !queryPointer(d, attributes.root).held)
        return nullptr;
    // The raw pointer d stays valid after the move, since the session now owns the same
    // connection.
    auto session =
        std::make_unique<Session>(std::move(display), sourceView, attributes.root, uriList, limits);
    XSetSelectionOwner(d, session->atoms.selection, session->window.get(), session->time);
    // Setting the owner reports no result, and the server ignores a request whose time is out of
    // date. Asking who owns the selection is how success is known.
    if (XGetSelectionOwner(d, session->atoms.selection) != session->window.get())
        return nullptr;
    return std::unique_ptr<XdndDrag>(new XdndDrag(std::move(session)));
}

std::string fileUriFromPath(const std::string& absolutePath) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // The unsigned type matters for bytes above 127, which would otherwise be negative and give a
    // bad index into hex. The two UTF-8 bytes C3 A9 become %C3%A9, and a literal percent sign
    // becomes %25.
    for (const unsigned char c : absolutePath) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

// True means that a drag was started and has ended, not that a target took the file.
bool runXdndFileDrag(unsigned long sourceView, const char* path, const XdndLimits& limits, int pollMs) {
    std::unique_ptr<XdndDrag> drag = XdndDrag::start(sourceView, path, limits);
    if (!drag)
        return false;
    while (drag->pump())
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    return true;
}

} // namespace editor

namespace {
// One drag at a time for the whole process; editors run on the host's main thread.
std::unique_ptr<editor::XdndDrag> gActiveDrag;
} // namespace

bool startFileDrag(uintptr_t nativeView, const char* path) {
    // The old drag must be gone before the new one is built. Its ScopedDisplay puts back the error
    // handler and clears the globals that the new one sets.
    gActiveDrag.reset();
    gActiveDrag = editor::XdndDrag::start(static_cast<unsigned long>(nativeView), path, editor::XdndLimits{});
    // Noted before the first step, which may already end the drag and clear gActiveDrag.
    const bool started = gActiveDrag != nullptr;
    continueFileDrag();
    return started;
}

void continueFileDrag() {
    // Dropping the finished drag releases its grab, its selection and its connection.
    if (gActiveDrag && !gActiveDrag->pump())
        gActiveDrag.reset();
}

void endFileDrag(uintptr_t nativeView) {
    // A drag begun from another editor's view carries on when this one closes.
    if (gActiveDrag && gActiveDrag->sourceView() == static_cast<unsigned long>(nativeView))
        gActiveDrag.reset();
}
