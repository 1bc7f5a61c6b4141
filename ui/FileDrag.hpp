// Native drag of one finished file out of the editor window into the host.
#pragma once

#include <cstdint>

/** Starts dragging the file at `path` (UTF-8) from the editor's native view: an NSView on
    macOS, an X11 window on Linux. Must run on the main thread while the left button is held
    down; returns false without doing anything when no file exists at the path or no press or
    drag is under way. Returns at once: the drag runs alongside the host's event loop, so the
    host itself can be the drop target. */
bool startFileDrag(uintptr_t nativeView, const char* path);

/** Advances a drag under way (X11 only; AppKit runs its own). Call on every idle tick and
    pointer motion; it never waits. */
void continueFileDrag();

/** Ends a drag started from this view at once, as when its editor closes. */
void endFileDrag(uintptr_t nativeView);
