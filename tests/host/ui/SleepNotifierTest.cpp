// The sleep notices on a private message bus that stands in for the system bus: a test
// connection owns logind's name and sends its PrepareForSleep signal.
#include "host/ui/SleepNotifier.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A message bus of its own, ended with the test.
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
    std::string address;
    int pid = 0;
};

GDBusConnection* connectTo(const std::string& address)
{
    return g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

void emitPrepareForSleep(GDBusConnection* connection, const char* path, GVariant* parameters)
{
    g_dbus_connection_emit_signal(connection, nullptr, path, "org.freedesktop.login1.Manager",
                                  "PrepareForSleep", parameters, nullptr);
    g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

}  // namespace

TEST(SleepNotifier, LogindsSignalSaysSuspendThenResume)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.empty()) << "dbus-daemon did not start";
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address.c_str(), 1);

    std::vector<bool> told;
    SleepNotifier notifier([&](bool suspending) { told.push_back(suspending); });
    ASSERT_TRUE(notifier.connected());

    GDBusConnection* logind = connectTo(bus.address);
    ASSERT_NE(logind, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(logind, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.freedesktop.login1", 4u),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    ASSERT_NE(owned, nullptr);
    g_variant_unref(owned);

    // Another object path and a malformed signal are not logind's notice.
    emitPrepareForSleep(logind, "/org/example", g_variant_new("(b)", TRUE));
    emitPrepareForSleep(logind, "/org/freedesktop/login1", g_variant_new("(s)", "soon"));
    emitPrepareForSleep(logind, "/org/freedesktop/login1", g_variant_new("(b)", TRUE));
    emitPrepareForSleep(logind, "/org/freedesktop/login1", g_variant_new("(b)", FALSE));
    for (int pass = 0; pass < 500 && told.size() < 2; ++pass)
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(10000);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    g_object_unref(logind);
}
