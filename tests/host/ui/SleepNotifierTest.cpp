// The sleep notices on a private message bus that stands in for the system bus: a test
// connection owns logind's name and sends its PrepareForSleep signal.
#include "host/ui/SleepNotifier.h"
#include "support/PrivateBus.h"

#include <gtest/gtest.h>

#include <vector>

using testsupport::emitPrepareForSleep;

TEST(SleepNotifier, LogindsSignalSaysSuspendThenResume)
{
    testsupport::PrivateBus bus;
    ASSERT_FALSE(bus.address.empty()) << "dbus-daemon did not start";
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address.c_str(), 1);

    std::vector<bool> told;
    SleepNotifier notifier([&](bool suspending) { told.push_back(suspending); });
    ASSERT_TRUE(notifier.connected());

    GDBusConnection* logind = bus.connect();
    ASSERT_NE(logind, nullptr);
    ASSERT_TRUE(testsupport::ownBusName(logind, "org.freedesktop.login1"));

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
