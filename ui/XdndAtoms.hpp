// The atoms of the XDND protocol, interned once per connection: shared by the drag-out source
// (FileDragX11.cpp) and the drop target (FileDropX11.cpp).
#pragma once

#include <X11/Xlib.h>

namespace editor {

struct XdndAtoms {
    explicit XdndAtoms(Display* d)
        : aware(XInternAtom(d, "XdndAware", False)), proxy(XInternAtom(d, "XdndProxy", False)),
          enter(XInternAtom(d, "XdndEnter", False)), position(XInternAtom(d, "XdndPosition", False)),
          status(XInternAtom(d, "XdndStatus", False)), leave(XInternAtom(d, "XdndLeave", False)),
          drop(XInternAtom(d, "XdndDrop", False)), finished(XInternAtom(d, "XdndFinished", False)),
          selection(XInternAtom(d, "XdndSelection", False)),
          actionCopy(XInternAtom(d, "XdndActionCopy", False)),
          uriList(XInternAtom(d, "text/uri-list", False)), targets(XInternAtom(d, "TARGETS", False)),
          timestamp(XInternAtom(d, "_VELMORA_DRAG_TIME", False)),
          received(XInternAtom(d, "_VELMORA_DROP", False)) {}
    Atom aware, proxy, enter, position, status, leave, drop, finished, selection, actionCopy, uriList,
        targets, timestamp, received;
};

} // namespace editor
