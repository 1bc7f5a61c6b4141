// Native drag of one finished file out of the editor window into the host.
#pragma once

#include <cstdint>

/** Starts dragging the file at `path` (UTF-8) from the editor's native view: an NSView on
    macOS, an X11 window on Linux. Must run on the main thread while the left button is held
    down; returns false without doing anything when no file exists at the path or no press or
    drag is under way. On X11 the drag runs to its end before returning, with every wait
    bounded and the pointer grab released. */
bool startFileDrag(uintptr_t nativeView, const char* path);
