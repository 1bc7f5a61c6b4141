// XDND drop target for Linux and the BSDs. The framework's toolkit reads the view's events and
// ignores XDND, so the target lives on a connection of its own: a hidden window of ours is the
// XdndProxy of the view, and every message of a drop reaches it there.
#include "FileDrop.hpp"
#include "XdndAtoms.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace editor {

namespace {

// Takes files dropped on an editor's view, through a hidden proxy window on a separate connection.
// Each DropTarget announces itself in properties on the view, then answers the source's enter,
// position, leave and drop messages as they are pumped. A drop requests the XDND selection, and
// the SelectionNotify that comes back leads to receive, which reads the list, confirms to the
// source and passes on the first file. source_ and accepted_ carry the state from one message to
// the next. Nothing is handled between calls of continueFileDrop, so it must be called regularly.
constexpr long kXdndVersion = 5;

class DropTarget {
public:
    static std::unique_ptr<DropTarget> start(Window view, FileDropHandlers handlers) {
        Display* d = XOpenDisplay(nullptr);
        if (d == nullptr)
            return nullptr;
        // The constructor is private and reached only with an open display, so d_ is never null in
        // the other methods.
        return std::unique_ptr<DropTarget>(new DropTarget(d, view, std::move(handlers)));
    }

    ~DropTarget() {
        // The view may be gone already; errors about it are of no interest.
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        // The view may outlive this target, and its properties would then point sources to a proxy
        // that no longer exists.
        XDeleteProperty(d_, view_, atoms_.aware);
        XDeleteProperty(d_, view_, atoms_.proxy);
        XDestroyWindow(d_, proxy_);
        // The error handler applies to the whole process. Waiting here lets errors from the
        // requests above arrive before the previous handler returns.
        XSync(d_, False);
        XSetErrorHandler(previous);
        XCloseDisplay(d_);
    }

    Window view() const { return view_; }

    void pump() {
        while (XPending(d_) > 0) {
            XEvent event;
            XNextEvent(d_, &event);
            if (event.type == ClientMessage)
                handleMessage(event.xclient);
            else if (event.type == SelectionNotify)
                receive(event.xselection);
        }
    }

private:
    DropTarget(Display* d, Window view, FileDropHandlers handlers)
        : d_(d), view_(view), atoms_(d), handlers_(std::move(handlers)) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        proxy_ = XCreateWindow(d_, DefaultRootWindow(d_), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                               CWOverrideRedirect, &attributes);
        // Xlib reads format 32 data as longs, so the values are held in unsigned long rather than
        // a 32-bit type.
        const unsigned long version = kXdndVersion;
        const unsigned long proxyId = proxy_;
        // The view's property leads a source to the proxy, and the proxy must name itself to count
        // as valid. Sources read the version from the proxy, so it carries that property too.
        for (Window w : {proxy_, view_}) {
            XChangeProperty(d_, w, atoms_.aware, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&version), 1);
            XChangeProperty(d_, w, atoms_.proxy, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&proxyId), 1);
        }
        XFlush(d_);
    }

    void send(Window to, Atom type, long l1, long l2, long l3, long l4) {
        XEvent event;
        std::memset(&event, 0, sizeof event);
        event.xclient.type = ClientMessage;
        event.xclient.display = d_;
        event.xclient.window = to;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        // Answers name the view, not the proxy, because the view is the window the source knows as
        // its target.
        event.xclient.data.l[0] = static_cast<long>(view_);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(d_, to, False, NoEventMask, &event);
        XFlush(d_);
    }

    void handleMessage(const XClientMessageEvent& message) {
        const Window source = static_cast<Window>(message.data.l[0]);
        // A new enter replaces whatever drag was in progress. Later messages count only if they
        // name the same source.
        if (message.message_type == atoms_.enter) {
            source_ = source;
            accepted_ = false;
        } else if (message.message_type == atoms_.position && source == source_) {
            // Undoes the packing of the root coordinates: 19661000 gives x = 19661000 >> 16 = 300
            // and y = 200.
            const int rootX = static_cast<int>((message.data.l[2] >> 16) & 0xffff);
            const int rootY = static_cast<int>(message.data.l[2] & 0xffff);
            int x = 0, y = 0;
            Window child = None;
            // The translation fails if the view is on another screen, which counts as a refusal.
            // Testing accepts first matters, since calling an empty std::function throws.
            accepted_ =
                XTranslateCoordinates(d_, DefaultRootWindow(d_), view_, rootX, rootY, &x, &y, &child) &&
                handlers_.accepts && handlers_.accepts(x, y);
            // Positions keep coming (bit 1): only the waveform takes a drop.
            send(source_, atoms_.status, (accepted_ ? 1 : 0) | 2, 0, 0,
                 accepted_ ? static_cast<long>(atoms_.actionCopy) : 0);
        } else if (message.message_type == atoms_.leave && source == source_) {
            source_ = None;
            accepted_ = false;
        } else if (message.message_type == atoms_.drop && source == source_) {
            // There is nothing to fetch, so the source is told at once that the drop failed and
            // need not wait for a timeout.
            if (!accepted_) {
                send(source_, atoms_.finished, 0, 0, 0, 0);
                source_ = None;
                return;
            }
            // Only asks for the list; the source writes it to the received property on proxy_ and
            // reports with a SelectionNotify. source_ stays set so that receive knows whom to
            // answer.
            XConvertSelection(d_, atoms_.selection, atoms_.uriList, atoms_.received, proxy_,
                              static_cast<Time>(message.data.l[2]));
            XFlush(d_);
        }
    }

    void receive(const XSelectionEvent& answer) {
        // An answer that comes after the source has left belongs to no current drop.
        if (source_ == None)
            return;
        std::string uris;
        // None means the source could not supply the list. uris then stays empty, and the drop is
        // reported as failed below.
        if (answer.property != None) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, remaining = 0;
            unsigned char* data = nullptr;
            // The length counts 32-bit units, so up to 4 MiB are read. True deletes the property
            // once it has been read to its end.
            if (XGetWindowProperty(d_, proxy_, atoms_.received, 0, 1 << 20, True, AnyPropertyType, &type,
                                   &format, &count, &remaining, &data) == Success &&
                data != nullptr && format == 8)
                uris.assign(reinterpret_cast<const char*>(data), count);
            if (data != nullptr)
                XFree(data);
        }
        const std::string path = firstFileOfUriList(uris);
        // Sent before the handler runs, so the source is not kept waiting, and perhaps timing out,
        // while the file is loaded.
        send(source_, atoms_.finished, path.empty() ? 0 : 1,
             path.empty() ? 0 : static_cast<long>(atoms_.actionCopy), 0, 0);
        source_ = None;
        if (!path.empty() && handlers_.dropped)
            handlers_.dropped(path);
    }

    Display* d_;
    Window view_;
    Window proxy_ = None;
    XdndAtoms atoms_;
    FileDropHandlers handlers_;
    // The window of the drag in progress, None between drags.
    Window source_ = None;
    bool accepted_ = false;
};

// One target per open editor: a host may show the editors of several instances at once. All
// of them live on the host's main thread, which both starts them and pumps them.
std::vector<std::unique_ptr<DropTarget>> gTargets;

} // namespace

bool startFileDrop(uintptr_t nativeView, FileDropHandlers handlers) {
    if (nativeView == 0)
        return false;
    // Must come before the new target is made: the old one's destructor deletes the view's
    // properties and would otherwise remove those just set.
    endFileDrop(nativeView);
    std::unique_ptr<DropTarget> target =
        DropTarget::start(static_cast<Window>(nativeView), std::move(handlers));
    if (!target)
        return false;
    gTargets.push_back(std::move(target));
    return true;
}

void continueFileDrop() {
    for (const std::unique_ptr<DropTarget>& target : gTargets)
        target->pump();
}

void endFileDrop(uintptr_t nativeView) {
    // Erasing the entry destroys the target, which withdraws the view's properties and closes the
    // connection. A view with no target changes nothing, which startFileDrop relies on.
    gTargets.erase(std::remove_if(gTargets.begin(), gTargets.end(),
                                  [&](const std::unique_ptr<DropTarget>& target) {
                                      return target->view() == static_cast<Window>(nativeView);
                                  }),
                   gTargets.end());
}

} // namespace editor
