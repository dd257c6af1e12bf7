// Registrations for device changes: none without a source, filtered by interface class, and
// silent once unregistered or destroyed.
#include "host/audio/devices/DeviceNotification.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Turns each notification into one string, so a test can compare whole event lists in order: + for
// an arrival or - for a removal, then the kind, a colon and the name. Sources and announcements
// belong to the class and not to one registration, so the test pairs AddSource with RemoveSource
// and checks registration on both sides.
struct Heard
{
    std::vector<std::string> events;
    // The lambda captures this, so the Heard must outlive the registration that holds it.
    CDeviceNotification::Receiver receiver()
    {
        return [this](bool arrived, const std::string& kind, const std::string& name) {
            events.push_back((arrived ? "+" : "-") + kind + ":" + name);
        };
    }
};

TEST(DeviceNotification, RegistersOnlyWhileASourceRuns)
{
    Heard heard;
    CDeviceNotification none(heard.receiver());
    EXPECT_FALSE(none.IsRegistered());
    EXPECT_TRUE(none.Unregister());

    CDeviceNotification::AddSource();
    CDeviceNotification all;
    EXPECT_FALSE(all.Register(nullptr));
    ASSERT_TRUE(all.Register(heard.receiver()));
    Heard midiHeard;
    auto midiOnly = std::make_unique<CDeviceNotification>(midiHeard.receiver(), "midi");
    ASSERT_TRUE(midiOnly->IsRegistered());

    CDeviceNotification::Announce(true, "midi", "Keys");
    CDeviceNotification::Announce(false, "audio", "Card");
    // Destruction alone must end this registration; the removal announced next may reach only the
    // unfiltered receiver.
    midiOnly.reset();
    CDeviceNotification::Announce(false, "midi", "Keys");
    ASSERT_TRUE(all.Unregister());
    CDeviceNotification::Announce(true, "midi", "Pads");
    EXPECT_EQ(heard.events, (std::vector<std::string>{"+midi:Keys", "-audio:Card", "-midi:Keys"}));
    EXPECT_EQ(midiHeard.events, (std::vector<std::string>{"+midi:Keys"}));

    CDeviceNotification::RemoveSource();
    EXPECT_FALSE(all.Register(heard.receiver()));
}

}  // namespace
