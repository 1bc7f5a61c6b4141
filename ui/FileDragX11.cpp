// XDND drag source for Linux and the BSDs; macOS uses FileDragMac.mm.
#include "FileDrag.hpp"

#if defined(_WIN32)

bool startFileDrag(uintptr_t, const char*) {
    return false;
}

#elif !defined(__APPLE__)

#include "FileDragX11.hpp"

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

namespace editor {

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kXdndVersion = 5;
constexpr int kMaxWindowDepth = 64;

// X errors on the drag's own connection (a target window that vanished mid-drag) must not
// reach Xlib's default handler, which would end the host process.
Display* gDragDisplay = nullptr;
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
        XSync(display_, False);
        XSetErrorHandler(gPreviousHandler);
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

struct Atoms {
    explicit Atoms(Display* d)
        : aware(XInternAtom(d, "XdndAware", False)), proxy(XInternAtom(d, "XdndProxy", False)),
          enter(XInternAtom(d, "XdndEnter", False)), position(XInternAtom(d, "XdndPosition", False)),
          status(XInternAtom(d, "XdndStatus", False)), leave(XInternAtom(d, "XdndLeave", False)),
          drop(XInternAtom(d, "XdndDrop", False)), finished(XInternAtom(d, "XdndFinished", False)),
          selection(XInternAtom(d, "XdndSelection", False)),
          actionCopy(XInternAtom(d, "XdndActionCopy", False)),
          uriList(XInternAtom(d, "text/uri-list", False)), targets(XInternAtom(d, "TARGETS", False)),
          timestamp(XInternAtom(d, "_VELMORA_DRAG_TIME", False)) {}
    Atom aware, proxy, enter, position, status, leave, drop, finished, selection, actionCopy, uriList,
        targets, timestamp;
};

/** Where XDND messages for a window go: the window itself, or the proxy it names. */
struct DropTarget {
    Window window = None;
    Window messageWindow = None;
    long version = 0;
};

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
    if (data)
        XFree(data);
    return found;
}

/** The XDND-aware window under the pointer, found by descending from the root. A window that
    names a valid proxy is reached through it, and the proxy carries the XdndAware version. */
DropTarget findDropTarget(Display* d, const Atoms& atoms, Window root, int x, int y) {
    Window current = root;
    for (int depth = 0; depth < kMaxWindowDepth; ++depth) {
        if (current != root) {
            Window messageWindow = current;
            unsigned long proxy = 0, proxyOfProxy = 0;
            if (readWindowProperty(d, current, atoms.proxy, XA_WINDOW, proxy) &&
                readWindowProperty(d, proxy, atoms.proxy, XA_WINDOW, proxyOfProxy) && proxy == proxyOfProxy)
                messageWindow = proxy;
            unsigned long version = 0;
            if (readWindowProperty(d, messageWindow, atoms.aware, XA_ATOM, version))
                return {current, messageWindow, std::min(static_cast<long>(version), kXdndVersion)};
        }
        int childX = 0, childY = 0;
        Window child = None;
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
    XSendEvent(d, target.messageWindow, False, NoEventMask, &event);
    XFlush(d);
}

/** A server timestamp, taken from a property change on our own window. */
Time serverTime(Display* d, Window w, Atom property, int waitMs) {
    static const unsigned char nothing = 0;
    XChangeProperty(d, w, property, XA_STRING, 8, PropModeAppend, &nothing, 0);
    XFlush(d);
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    XEvent event;
    while (Clock::now() < deadline) {
        if (XCheckTypedWindowEvent(d, w, PropertyNotify, &event))
            return event.xproperty.time;
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        poll(&fd, 1, 5);
    }
    return CurrentTime;
}

struct PointerState {
    bool held = false;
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
    if (code == 0)
        return false;
    char keys[32];
    XQueryKeymap(d, keys);
    return (keys[code / 8] & (1 << (code % 8))) != 0;
}

/** The pointer grab, held only while the drag runs; another client's grab (the toolkit's
    implicit one from the button press) may already hold the pointer, which is fine: the
    drag then follows the pointer by polling alone. */
class ScopedPointerGrab {
public:
    ScopedPointerGrab(Display* d, Window root, Time time) : display_(d) {
        cursor_ = XCreateFontCursor(d, XC_hand2);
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

class XdndSource {
public:
    XdndSource(Display* d, Window root, std::string uriList, const XdndLimits& limits)
        : d_(d), root_(root), atoms_(d), uriList_(std::move(uriList)), limits_(limits) {
        XSetWindowAttributes attributes;
        std::memset(&attributes, 0, sizeof attributes);
        attributes.override_redirect = True;
        attributes.event_mask = PropertyChangeMask;
        window_ = XCreateWindow(d, root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                                CWOverrideRedirect | CWEventMask, &attributes);
    }
    ~XdndSource() { XDestroyWindow(d_, window_); }
    XdndSource(const XdndSource&) = delete;
    XdndSource& operator=(const XdndSource&) = delete;

    bool run();

private:
    void handlePendingEvents();
    void answerSelectionRequest(const XSelectionRequestEvent& request);
    void switchTarget(const DropTarget& next);
    void sendPosition(int x, int y);
    /** Serves events until `done` holds or the wait ends; false when it ended by time. */
    template <typename Done> bool waitFor(int waitMs, Done done);
    void finish(bool dropWanted);

    Display* d_;
    Window root_;
    Atoms atoms_;
    std::string uriList_;
    XdndLimits limits_;
    Window window_ = None;
    Time time_ = CurrentTime;
    DropTarget target_;
    bool statusPending_ = false;
    Clock::time_point statusSentAt_;
    bool accepted_ = false;
    bool finished_ = false;
    int lastX_ = INT_MIN, lastY_ = INT_MIN;
};

void XdndSource::answerSelectionRequest(const XSelectionRequestEvent& request) {
    XEvent reply;
    std::memset(&reply, 0, sizeof reply);
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = d_;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    const Atom property = request.property != None ? request.property : request.target;
    if (request.selection == atoms_.selection && request.target == atoms_.uriList) {
        XChangeProperty(d_, request.requestor, property, atoms_.uriList, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uriList_.data()),
                        static_cast<int>(uriList_.size()));
        reply.xselection.property = property;
    } else if (request.selection == atoms_.selection && request.target == atoms_.targets) {
        const Atom offered[] = {atoms_.targets, atoms_.uriList};
        XChangeProperty(d_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 2);
        reply.xselection.property = property;
    }
    XSendEvent(d_, request.requestor, False, NoEventMask, &reply);
    XFlush(d_);
}

void XdndSource::handlePendingEvents() {
    while (XPending(d_) > 0) {
        XEvent event;
        XNextEvent(d_, &event);
        if (event.type == SelectionRequest) {
            answerSelectionRequest(event.xselectionrequest);
        } else if (event.type == ClientMessage && target_.window != None &&
                   static_cast<Window>(event.xclient.data.l[0]) == target_.window) {
            if (event.xclient.message_type == atoms_.status) {
                statusPending_ = false;
                accepted_ = (event.xclient.data.l[1] & 1) != 0;
            } else if (event.xclient.message_type == atoms_.finished) {
                finished_ = true;
            }
        }
    }
}

template <typename Done> bool XdndSource::waitFor(int waitMs, Done done) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        handlePendingEvents();
        if (done())
            return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd fd{ConnectionNumber(d_), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(std::min<long long>(left, limits_.pollMs)));
    }
}

void XdndSource::switchTarget(const DropTarget& next) {
    if (next.window == target_.window)
        return;
    if (target_.window != None)
        sendXdnd(d_, target_, atoms_.leave, static_cast<long>(window_), 0, 0, 0, 0);
    target_ = next;
    statusPending_ = false;
    accepted_ = false;
    lastX_ = lastY_ = INT_MIN;
    if (target_.window != None)
        sendXdnd(d_, target_, atoms_.enter, static_cast<long>(window_), target_.version << 24,
                 static_cast<long>(atoms_.uriList), None, None);
}

void XdndSource::sendPosition(int x, int y) {
    if (target_.window == None)
        return;
    if (statusPending_ && Clock::now() - statusSentAt_ > std::chrono::milliseconds(limits_.statusWaitMs)) {
        // No answer in time: the target counts as refusing until it answers a later position.
        statusPending_ = false;
        accepted_ = false;
    }
    if (statusPending_ || (x == lastX_ && y == lastY_))
        return;
    sendXdnd(d_, target_, atoms_.position, static_cast<long>(window_), 0,
             (static_cast<long>(x) << 16) | (y & 0xffff), static_cast<long>(time_),
             static_cast<long>(atoms_.actionCopy));
    statusPending_ = true;
    statusSentAt_ = Clock::now();
    lastX_ = x;
    lastY_ = y;
}

void XdndSource::finish(bool dropWanted) {
    if (target_.window == None)
        return;
    if (dropWanted && statusPending_)
        waitFor(limits_.statusWaitMs, [this] { return !statusPending_; });
    if (dropWanted && accepted_ && !statusPending_) {
        sendXdnd(d_, target_, atoms_.drop, static_cast<long>(window_), 0, static_cast<long>(time_), 0, 0);
        // The target fetches the data through our selection before it confirms.
        waitFor(limits_.finishWaitMs, [this] { return finished_; });
    } else {
        sendXdnd(d_, target_, atoms_.leave, static_cast<long>(window_), 0, 0, 0, 0);
    }
}

bool XdndSource::run() {
    time_ = serverTime(d_, window_, atoms_.timestamp, limits_.statusWaitMs);
    XSetSelectionOwner(d_, atoms_.selection, window_, time_);
    if (XGetSelectionOwner(d_, atoms_.selection) != window_)
        return false;

    ScopedPointerGrab grab(d_, root_, time_);
    const auto deadline = Clock::now() + std::chrono::milliseconds(limits_.longestDragMs);
    bool dropWanted = false;
    while (Clock::now() < deadline) {
        handlePendingEvents();
        const PointerState pointer = queryPointer(d_, root_);
        if (!pointer.held) {
            dropWanted = true;
            break;
        }
        if (escapeHeld(d_))
            break;
        switchTarget(pointer.onThisScreen ? findDropTarget(d_, atoms_, root_, pointer.x, pointer.y)
                                          : DropTarget{});
        sendPosition(pointer.x, pointer.y);
        pollfd fd{ConnectionNumber(d_), POLLIN, 0};
        poll(&fd, 1, limits_.pollMs);
    }
    finish(dropWanted);
    return true;
}

} // namespace

std::string fileUriFromPath(const std::string& absolutePath) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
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

bool runXdndFileDrag(unsigned long sourceView, const char* path, const XdndLimits& limits) {
    if (sourceView == 0 || path == nullptr || *path == '\0')
        return false;
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr)
        return false;
    const std::string uriList = fileUriFromPath(resolved) + "\r\n";
    std::free(resolved);

    ScopedDisplay display;
    Display* d = display.get();
    if (d == nullptr)
        return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, static_cast<Window>(sourceView), &attributes))
        return false;
    if (!queryPointer(d, attributes.root).held)
        return false;
    XdndSource source(d, attributes.root, uriList, limits);
    return source.run();
}

} // namespace editor

bool startFileDrag(uintptr_t nativeView, const char* path) {
    return editor::runXdndFileDrag(static_cast<unsigned long>(nativeView), path, editor::XdndLimits{});
}

#endif
