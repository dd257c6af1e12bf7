/*
 * Saves a routing slot to JSON, loads it into a second slot and checks that absent or malformed
 * sections bring back the defaults.
 */
#include "source/DSP/RoutingSlot.h"

#include <gtest/gtest.h>

namespace {

constexpr int32_t kFXBus1Level = 1;
constexpr int32_t kRoutingDest = 3;

}  // namespace

TEST(RoutingSlotTest, StateRoundTripAndMissingSectionGoesBackToDefaults)
{
    RoutingSlot slot(2);
    EXPECT_EQ(slot.numParams(), 5);
    EXPECT_DOUBLE_EQ(slot.param(kRoutingDest).plain, 1.0);  // "Main"
    slot.setParamNormalized(kFXBus1Level, 0.5, 0);
    slot.setParamNormalized(kRoutingDest, 1.0, 0);

    nlohmann::json state = nlohmann::json::object();
    slot.toJson(state, false);
    ASSERT_TRUE(state.contains("RoutingSlot2"));
    // The destination is stored by name, not number: normalized 1.0 is plain 3, written as
    // kRoutingDestNone.
    EXPECT_EQ(state["RoutingSlot2"]["plainParams"]["kParamRoutingDest"], "kRoutingDestNone");

    RoutingSlot loaded(2);
    EXPECT_TRUE(loaded.fromJson(state));
    EXPECT_DOUBLE_EQ(loaded.param(kFXBus1Level).plain, 50.0);
    EXPECT_DOUBLE_EQ(loaded.param(kRoutingDest).plain, 3.0);

    // A state without this slot, or with a broken one, still loads: the slot returns to its defaults.
    EXPECT_TRUE(loaded.fromJson(nlohmann::json::object()));
    EXPECT_DOUBLE_EQ(loaded.param(kFXBus1Level).plain, 0.0);
    EXPECT_DOUBLE_EQ(loaded.param(kRoutingDest).plain, 1.0);
    // Moves the level off its default again, so the next load has something to reset. The section
    // is then a number where an object belongs.
    loaded.setParamNormalized(kFXBus1Level, 0.5, 0);
    EXPECT_TRUE(loaded.fromJson(nlohmann::json{{"RoutingSlot2", 7}}));
    EXPECT_DOUBLE_EQ(loaded.param(kFXBus1Level).plain, 0.0);
}
