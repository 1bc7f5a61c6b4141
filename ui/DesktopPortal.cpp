#include "DesktopPortal.hpp"

#if defined(HAVE_DBUS)
#include <dbus/dbus.h>

#include <cstring>

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr int kBusTimeoutMs = 250;

/** Whether the bus would start the portal on the first request to it. */
bool portalIsActivatable(DBusConnection* bus) {
    DBusMessage* request = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                        "org.freedesktop.DBus", "ListActivatableNames");
    if (request == nullptr)
        return false;
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, request, kBusTimeoutMs, nullptr);
    dbus_message_unref(request);
    if (reply == nullptr)
        return false;
    bool found = false;
    DBusMessageIter iter, names;
    if (dbus_message_iter_init(reply, &iter) && dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_ARRAY) {
        dbus_message_iter_recurse(&iter, &names);
        while (!found && dbus_message_iter_get_arg_type(&names) == DBUS_TYPE_STRING) {
            const char* name = nullptr;
            dbus_message_iter_get_basic(&names, &name);
            found = name != nullptr && std::strcmp(name, kPortalName) == 0;
            dbus_message_iter_next(&names);
        }
    }
    dbus_message_unref(reply);
    return found;
}

} // namespace

bool desktopPortalAvailable() {
    DBusError error;
    dbus_error_init(&error);
    // The same shared connection the framework's file browser uses.
    DBusConnection* bus = dbus_bus_get(DBUS_BUS_SESSION, &error);
    dbus_error_free(&error);
    if (bus == nullptr)
        return false;
    dbus_connection_set_exit_on_disconnect(bus, false);
    const bool available = dbus_bus_name_has_owner(bus, kPortalName, nullptr) || portalIsActivatable(bus);
    dbus_connection_unref(bus);
    return available;
}

#else

bool desktopPortalAvailable() {
    return false;
}

#endif
