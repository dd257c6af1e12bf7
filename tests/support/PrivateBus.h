// A message bus of the test's own (dbus-daemon), ended with the test, and the test's connection to
// it: what stands in for the system bus where a program listens to the system's services.
#pragma once

#include <gio/gio.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace testsupport {

class PrivateBus
{
public:
    PrivateBus()
    {
        FILE* out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        if (out == nullptr)
            return;
        char line[512] = {};
        if (std::fgets(line, sizeof line, out) != nullptr)
            address = std::string(line, std::strcspn(line, "\n"));
        if (std::fgets(line, sizeof line, out) != nullptr)
            pid = std::atoi(line);
        ::pclose(out);
    }
    ~PrivateBus()
    {
        if (pid > 0)
            ::kill(pid, SIGTERM);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // A new connection to the bus (unref it), or null.
    GDBusConnection* connect() const
    {
        return g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }

    std::string address;
    int pid = 0;
};

// The connection takes a well-known name (logind's, for instance); whether the bus answered.
inline bool ownBusName(GDBusConnection* connection, const char* name)
{
    GVariant* owned = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name, 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (owned == nullptr)
        return false;
    g_variant_unref(owned);
    return true;
}

// logind's notice that the system goes to sleep (true) or woke (false), sent on a path.
inline void emitPrepareForSleep(GDBusConnection* connection, const char* path, GVariant* parameters)
{
    g_dbus_connection_emit_signal(connection, nullptr, path, "org.freedesktop.login1.Manager",
                                  "PrepareForSleep", parameters, nullptr);
    g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

}  // namespace testsupport
