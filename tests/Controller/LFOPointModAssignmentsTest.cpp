/*
 * Exercises the list that ties single LFO curve points to modulation buses, from edits on the
 * controller side to the copy the processor holds. The first test records outgoing messages and
 * matches each edit with the action kind it sends. The second runs a connected processor, compares
 * both lists after some edits, then aims matrix slots at a bus and reads the playback pair its
 * entries get. The last loads saved state over existing entries. Throughout, an entry's five
 * values stand in the order bus, LFO, LFO type, point, target.
 */
#include "ConnectedProcessor.h"

#include "source/Controller/ControllerLFOPointModAssignments.h"
#include "source/Core/Messages/MessageRecords.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace vst3;
using Values = LFOPointModAssignmentAction::Values;

namespace {

// The actions the controller sent, in order.
std::vector<LFOPointModAssignmentAction> sentActions(const ControllerFixture& fixture)
{
    return sentRecords<LFOPointModAssignmentAction>(fixture, "LFOPointModAssignmentAction");
}

// Leaves out the playback pair, so two lists compare equal when they hold the same assignments in
// the same order.
std::vector<Values> valuesOf(const LFOPointModList& list)
{
    std::vector<Values> values;
    for (const LFOPointModAssignment& a : list)
        values.push_back(a.values);
    return values;
}

}  // namespace

TEST(LFOPointModAssignments, EachEditSendsItsActionAndGrowthSendsTheWholeList)
{
    ControllerFixture fixture;
    ASSERT_TRUE(fixture.initialized);
    // The recorder must be connected before the first edit; otherwise the check that nothing was
    // sent would pass without proving anything.
    fixture.connectRecorder();
    ControllerLFOPointModAssignments& list = *fixture.controller->getLFOPointModAssignments();

    list.assign(3, 0, 0, 0, 0);  // a curve LFO's first point, target 0
    EXPECT_TRUE(list.entries().empty());
    EXPECT_TRUE(sentActions(fixture).empty());

    // Whenever the storage grows the whole list goes (kind 4), otherwise one append (kind 0).
    for (int32_t point = 1; point <= 9; ++point) {
        // Read before the edit: comparing it with the capacity afterwards tells whether the
        // storage grew, so the loop assumes no particular growth pattern.
        const size_t capacity = list.entries().capacity();
        fixture.recorder->takeMessages();
        list.assign(point % 16, 1, 0, point, 1);
        const auto actions = sentActions(fixture);
        ASSERT_EQ(actions.size(), 1u) << point;
        const bool grew = list.entries().capacity() != capacity;
        EXPECT_EQ(actions[0].kind,
                  grew ? LFOPointModAssignmentAction::kExchangeList : LFOPointModAssignmentAction::kAppend)
            << point;
        // Applies only where exactly 4 entries fitted before the 5th; under another growth pattern
        // the general check above still covers this pass.
        if (capacity == 4 && point == 5) {
            EXPECT_EQ(actions[0].kind, LFOPointModAssignmentAction::kExchangeList) << "the 5th of 4";
        }
        if (!grew) {
            EXPECT_EQ(actions[0].values(), (Values{point % 16, 1, 0, point, 1}));
        }
    }

    struct Step
    {
        const char* what;
        // Runs in the loop below, not while the table is built, so list.entries()[1] is read from
        // the list as the earlier steps left it.
        std::function<void()> edit;
        std::vector<int32_t> kinds;
        size_t size;
    };
    // The rows share one list that starts with the loop's nine entries, so their order matters: 9,
    // 9 + 1 = 10, 10 - 1 = 9, 9 - 2 = 7, 7 - 1 = 6, 6, 0. The first row takes point 4 from bus 4
    // to bus 15, because the bus is not part of what identifies an entry. The second expects a
    // plain append and so relies on spare capacity after the 9th entry.
    const Step steps[] = {
        {"the same point on another bus moves", [&] { list.assign(15, 1, 0, 4, 1); }, {1}, 9},
        {"a point with another target is new", [&] { list.assign(15, 1, 0, 4, 2); }, {0}, 10},
        {"one removal", [&] { list.removeAt({1}); }, {2}, 9},
        {"several removals send what remains",
         [&] {
             // Index 99 is past the end and is passed over, so two of the nine entries go.
             list.removeAt({0, 2, 99});
         },
         {4},
         7},
        {"matching entries", [&] { list.removeMatching({list.entries()[1]}); }, {2}, 6},
        {"an empty removal sends nothing", [&] { list.removeAt({}); }, {}, 6},
        {"clear", [&] { list.clearAll(); }, {3}, 0},
    };
    for (const Step& step : steps) {
        fixture.recorder->takeMessages();
        step.edit();
        std::vector<int32_t> kinds;
        for (const auto& action : sentActions(fixture))
            kinds.push_back(action.kind);
        EXPECT_EQ(kinds, step.kinds) << step.what;
        EXPECT_EQ(list.entries().size(), step.size) << step.what;
    }
}

TEST(LFOPointModAssignments, TheProcessorsListFollowsTheControllersAndBusesScaleBySlot)
{
    ConnectedProcessor rig;
    NorvaController& controller = rig.controller();
    ControllerLFOPointModAssignments& list = *controller.getLFOPointModAssignments();
    for (int32_t point = 1; point <= 5; ++point)
        list.assign(2, 3, 1, point * 10, 0);
    list.assign(4, 3, 1, 30, 0);  // moved to bus 4
    // Both indexes refer to the list before the call: of points 10 to 50 the first and last go.
    // Removing them one after the other would leave index 4 past the end and four entries.
    list.removeAt({0, 4});
    EXPECT_EQ(valuesOf(rig.dsp->lfoPointModAssignments()), valuesOf(list.entries()));
    ASSERT_EQ(list.entries().size(), 3u);

    // Bus 2's value parameter fed by slots 7 and 8.
    const auto& ids = controller.getModDestinationIDs();
    // IDs lie 1000 apart per bus or slot, but the matrix calls below take the position in this
    // list, not the ID.
    const auto bus2 =
        std::find(ids.begin(), ids.end(), ControllerLFOPointModAssignments::kBusValueBase + 2000);
    ASSERT_NE(bus2, ids.end());
    const auto& sender = controller.messageSender();
    const ParamID amount7 = ControllerLFOPointModAssignments::kSlotAmountBase + 7000;
    const ParamID bipolar7 = ControllerLFOPointModAssignments::kSlotBipolarBase + 7000;
    const ParamID amount8 = ControllerLFOPointModAssignments::kSlotAmountBase + 8000;
    ASSERT_NE(controller.getParameterObject(amount7), nullptr);
    ASSERT_NE(controller.getParameterObject(bipolar7), nullptr);
    struct Case
    {
        const char* what;
        int32_t feeding;  // slots 7 (and 8) aimed at the bus
        double amount7;
        bool bipolar7;
        double amount8;
        float span;
        float offset;
    };
    // The figures fit a normalized amount n read as 2n - 1, with span as the width of the summed
    // range and offset as the share of it below zero. So 0.25 gives -0.5: a range from -0.5 to 0,
    // span 0.5, offset 1. Amounts 1.0 and 0.0 give +1 and -1: a range from -1 to 1, span 2, offset
    // 0.5.
    const Case cases[] = {
        {"no feeding slot", 0, 1.0, false, 0.5, 0.0f, 0.0f},
        {"one unipolar slot at full amount", 1, 1.0, false, 0.5, 1.0f, 0.0f},
        {"one bipolar slot at full amount", 1, 1.0, true, 0.5, 1.0f, 0.5f},
        {"a negative slot", 1, 0.25, false, 0.5, 0.5f, 1.0f},
        {"two slots", 2, 1.0, false, 0.0, 2.0f, 0.5f},
    };
    const int32_t position = static_cast<int32_t>(bus2 - ids.begin());
    for (const Case& c : cases) {
        // Aiming comes before the parameter changes, so the refresh they cause already sees this
        // row's slots; -1 leaves a slot without a target.
        sender.sendModMatrixAssign(7, 1, 0, c.feeding >= 1 ? position : -1);
        sender.sendModMatrixAssign(8, 1, 0, c.feeding >= 2 ? position : -1);
        controller.setParamNormalized(bipolar7, c.bipolar7 ? 1.0 : 0.0);
        controller.setParamNormalized(amount8, c.amount8);
        // The change of an aimed slot's amount refreshes the bus by itself.
        controller.setParamNormalized(amount7, c.amount7 == 0.5 ? 0.75 : 0.5);
        // Going through another value first makes this a real change even when the previous row
        // used the same amount, as the first three rows do with 1.0.
        controller.setParamNormalized(amount7, c.amount7);
        if (c.feeding == 0)
            list.refreshBus(2);
        // Points 20 and 40 are still on bus 2 and must both carry the pair; point 30 went to bus 4
        // and is skipped.
        for (const LFOPointModAssignment& a : list.entries()) {
            if (a.values[0] != 2)
                continue;
            EXPECT_FLOAT_EQ(a.playback[0], c.span) << c.what;
            EXPECT_FLOAT_EQ(a.playback[1], c.offset) << c.what;
        }
    }
}

TEST(LFOPointModAssignments, StatesKeepLockedLFOsAndDropInvalidEntries)
{
    using nlohmann::json;
    auto entry = [](int bus, int lfo, int point, int target) {
        return json{{"busID", bus}, {"lfoID", lfo}, {"lfoType", 1}, {"pointID", point}, {"target", target}};
    };
    // The first seven entries each break one rule: bus above 15, LFO above 9, point above 479,
    // point below 0, target above 2, missing keys, and an array in place of an object. The last
    // three are valid, and bus 15, LFO 9, point 479 sits on the upper limits.
    const json state = {
        {"lfoPointModAssignments",
         json::array({entry(16, 0, 1, 0), entry(1, 10, 1, 0), entry(1, 0, 480, 0), entry(1, 0, -1, 0),
                      entry(1, 0, 5, 3), json{{"busID", 1}, {"lfoID", 0}, {"pointID", 5}},
                      json::array({1, 0, 1, 5, 0}), entry(3, 0, 7, 1), entry(4, 2, 8, 2),
                      entry(15, 9, 479, 0)})}};
    struct Case
    {
        const char* what;
        std::array<bool, 10> locked;
        std::vector<Values> expected;
    };
    // Locks are indexed by LFO, and flags not listed are false. In the second row the list's own
    // LFO 2 entry stays and comes first, its LFO 5 entry goes, and the state's {4, 2, 1, 8, 2} is
    // ignored.
    const Case cases[] = {
        {"nothing locked: the state's valid entries",
         {},
         {{3, 0, 1, 7, 1}, {4, 2, 1, 8, 2}, {15, 9, 1, 479, 0}}},
        {"LFO 2 locked keeps its own and ignores the state's",
         {false, false, true},
         {{0, 2, 0, 40, 1}, {3, 0, 1, 7, 1}, {15, 9, 1, 479, 0}}},
    };
    for (const Case& c : cases) {
        ControllerFixture fixture;
        ASSERT_TRUE(fixture.initialized);
        ControllerLFOPointModAssignments& list = *fixture.controller->getLFOPointModAssignments();
        list.assign(0, 2, 0, 40, 1);
        list.assign(0, 5, 0, 41, 1);
        list.loadFromJson(state, c.locked);
        EXPECT_EQ(valuesOf(list.entries()), c.expected) << c.what;
    }
    ControllerFixture fixture;
    ControllerLFOPointModAssignments& list = *fixture.controller->getLFOPointModAssignments();
    list.assign(0, 2, 0, 40, 1);
    // An array has no keys at all, so this also covers a state that is not an object; with nothing
    // locked, the entry for LFO 2 goes too.
    list.loadFromJson(json::array(), {});
    EXPECT_TRUE(list.entries().empty()) << "a state without the key empties the list";
}
