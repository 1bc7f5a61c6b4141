// Whether the desktop's file-chooser portal can answer a file dialog request.
#pragma once

/** True when the session bus is reachable, the portal service runs there (the bus may start it)
    and it offers a file chooser. Each question waits a quarter of a second at most. False
    without D-Bus support. On Windows always true: the framework's dialog is the system's own. */
bool desktopPortalAvailable();
