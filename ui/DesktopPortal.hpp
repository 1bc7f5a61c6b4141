// Whether the desktop's file-chooser portal can answer a file dialog request.
#pragma once

/** True when the session bus is reachable and the portal service runs there or can be started
    by the bus. Asks only the bus itself, briefly. False without D-Bus support. */
bool desktopPortalAvailable();
