#include "DesktopPortal.hpp"

#if defined(HAVE_DBUS)
#include <dbus/dbus.h>

#include <cstring>

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr int kBusTimeoutMs = 250;

/** Sends a method call and waits at most kBusTimeoutMs for its reply; null on error or timeout. */
DBusMessage* callBriefly(DBusConnection* bus, DBusMessage* request) {
    if (request == nullptr)
        return nullptr;
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, request, kBusTimeoutMs, nullptr);
    dbus_message_unref(request);
    return reply;
}

/** Whether the bus would start the portal on the first request to it. */
bool portalIsActivatable(DBusConnection* bus) {
    DBusMessage* reply =
        callBriefly(bus, dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "ListActivatableNames"));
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

/** Asks the bus to start the portal; true when it runs within the brief wait. A slower start
    goes on in the background and serves the next dialog. */
bool startPortal(DBusConnection* bus) {
    DBusMessage* request = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                        "org.freedesktop.DBus", "StartServiceByName");
    if (request == nullptr)
        return false;
    const char* name = kPortalName;
    dbus_uint32_t flags = 0;
    dbus_message_append_args(request, DBUS_TYPE_STRING, &name, DBUS_TYPE_UINT32, &flags, DBUS_TYPE_INVALID);
    DBusMessage* reply = callBriefly(bus, request);
    if (reply == nullptr)
        return false;
    dbus_message_unref(reply);
    return dbus_bus_name_has_owner(bus, kPortalName, nullptr);
}

/** Whether the running portal has a file chooser: without a back-end for it the portal takes
    the request and never answers. */
bool portalHasFileChooser(DBusConnection* bus) {
    DBusMessage* request = dbus_message_new_method_call(kPortalName, "/org/freedesktop/portal/desktop",
                                                        "org.freedesktop.DBus.Properties", "Get");
    if (request == nullptr)
        return false;
    const char* interface = "org.freedesktop.portal.FileChooser";
    const char* property = "version";
    dbus_message_append_args(request, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                             DBUS_TYPE_INVALID);
    DBusMessage* reply = callBriefly(bus, request);
    if (reply == nullptr)
        return false;
    const bool answered = dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
    dbus_message_unref(reply);
    return answered;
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
    const bool running =
        dbus_bus_name_has_owner(bus, kPortalName, nullptr) || (portalIsActivatable(bus) && startPortal(bus));
    const bool available = running && portalHasFileChooser(bus);
    dbus_connection_unref(bus);
    return available;
}

#elif defined(_WIN32)

// The framework's file browser on Windows is the system's own dialog, and always there.
bool desktopPortalAvailable() {
    return true;
}

#else

bool desktopPortalAvailable() {
    return false;
}

#endif
