/*
 * Exercises the controller's three effect racks: inserting, moving and removing effects, asking
 * what a rack holds, binding effect parameters to automation slots, and taking defaults from
 * current values. Each test builds its own fixture and stops at once if the controller did not
 * initialize, so no state passes between tests. Parameter ids written out here encode their place:
 * 300000000 + rack * 100000 + position * 1000 + index, so 300101009 is index 9 of the second
 * effect on rack 1. Most edits go through the controller first and are then judged by queries,
 * host callbacks or the stored rack names.
 */
#include "ControllerFixture.h"

#include "source/Parameters/Definitions/UITemplateParams.h"
#include "source/Parameters/ProxyParameter.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <utility>
#include <vector>

using namespace vst3;

TEST(NorvaControllerRacks, QueriesAndRefusalsThroughTheEditorsInterface)
{
    ControllerFixture fixture;
    ASSERT_TRUE(fixture.initialized);
    INorvaController& editorSide = *fixture.controller;
    ASSERT_TRUE(editorSide.insertFXModule(0, 0, kFXDelay, false, nullptr));
    ASSERT_TRUE(editorSide.insertFXModule(0, 1, kFXEQ, false, nullptr));
    ASSERT_TRUE(editorSide.insertFXModule(0, 2, kFXDistortion, false, nullptr));
    ASSERT_TRUE(editorSide.insertFXModule(0, 3, kFXReverb, false, nullptr));
    ASSERT_TRUE(editorSide.insertFXModule(2, 0, kFXReverb, false, nullptr));
    ASSERT_TRUE(editorSide.insertFXModule(1, 0, kFXSplit3, false, nullptr));

    // Effects are reported as rack * 100 + position: 3 is the reverb at position 3 of rack 0, and
    // 200 the one at the head of rack 2.
    EXPECT_EQ(editorSide.findFXModulesOfType(kFXReverb), (std::vector<int32_t>{3, 200}));
    EXPECT_TRUE(editorSide.findFXModulesOfType(kFXBode).empty());
    struct Count
    {
        int32_t rack;
        int32_t modules;
    };
    // Rack numbers outside 0 to 2 count as empty instead of failing.
    for (const Count& c : {Count{0, 4}, {1, 1}, {2, 1}, {3, 0}, {-1, 0}})
        EXPECT_EQ(editorSide.getNumFXModules(c.rack), c.modules) << c.rack;
    struct Type
    {
        int32_t rack;
        int32_t position;
        int32_t type;
    };
    // A position past the last effect, a negative one and a rack that does not exist share the
    // answer -1.
    for (const Type& t : {Type{0, 3, kFXReverb}, {1, 0, kFXSplit3}, {0, 4, -1}, {0, -1, -1}, {3, 0, -1}})
        EXPECT_EQ(editorSide.getFXModuleType(t.rack, t.position), t.type) << t.rack << " " << t.position;

    // A rack with a splitter refuses a second one of any kind, not other effects.
    struct Add
    {
        int32_t rack;
        int32_t type;
        bool allowed;
    };
    // Rack 0 has four effects but no splitter, so its first splitter is allowed. Rack 3 and the
    // type number kNumFXModuleTypes are refused outright.
    for (const Add& a : {Add{1, kFXSplitMS, false},
                         {1, kFXSplit, false},
                         {1, kFXChorus, true},
                         {0, kFXSplitMS, true},
                         {3, kFXChorus, false},
                         {0, kNumFXModuleTypes, false}})
        EXPECT_EQ(editorSide.canAddFXModule(a.rack, a.type), a.allowed) << a.rack << " " << a.type;
    // A rack of 32 effects refuses everything.
    for (int32_t n = 1; n < 32; ++n)
        ASSERT_TRUE(editorSide.insertFXModule(2, n, kFXUtils, false, nullptr)) << n;
    // The reverb inserted at the start holds position 0, and the loop added positions 1 to 31.
    EXPECT_EQ(editorSide.getNumFXModules(2), 32);
    EXPECT_FALSE(editorSide.canAddFXModule(2, kFXUtils));
    EXPECT_FALSE(editorSide.canAddFXModule(2, kFXSplit));

    struct Id
    {
        ParamID id;
        bool isFX;
    };
    // The answer depends on what is loaded, not just on the number range: 300003000 is the reverb
    // at position 3 of rack 0, while 300004000 would belong to position 4, which is empty.
    // 300300000 would be a rack 3.
    for (const Id& i : {Id{300003000, true},
                        {300004000, false},
                        {300200005, true},
                        {300300000, false},
                        {17000000, false},
                        {14, false}})
        EXPECT_EQ(editorSide.isFXParamID(i.id), i.isFX) << i.id;
}

TEST(NorvaControllerRacks, AutomationSlotsByParameterId)
{
    ControllerFixture fixture;
    ASSERT_TRUE(fixture.initialized);
    INorvaController& editorSide = *fixture.controller;
    ASSERT_TRUE(editorSide.insertFXModule(1, 0, kFXDelay, false, nullptr));
    ASSERT_TRUE(editorSide.insertFXModule(1, 1, kFXDelay, false, nullptr));
    // Both feedback ids have index 9, on neighbouring delays of rack 1, so a lookup that ignored
    // the position would confuse them.
    const ParamID feedback = 300100009;
    const ParamID otherFeedback = 300101009;
    const ParamID time = 300100001;

    EXPECT_FALSE(editorSide.isFXParamMappedToProxy(feedback));
    // Slot 16 is refused and must leave the parameter unmapped, since the next call maps it
    // afresh.
    EXPECT_FALSE(editorSide.mapFXParamToProxy(feedback, 16));
    ASSERT_TRUE(editorSide.mapFXParamToProxy(feedback, 5));
    ASSERT_TRUE(editorSide.mapFXParamToProxy(otherFeedback, 2));
    // With -1 the controller picks the slot itself. The checks below only require a number under
    // 5, not a particular one.
    ASSERT_TRUE(editorSide.mapFXParamToProxy(time, -1));
    EXPECT_TRUE(editorSide.isFXParamMappedToProxy(feedback));
    EXPECT_FALSE(editorSide.mapFXParamToProxy(300102009, 6));  // no effect at position 2
    const auto mappings = editorSide.getFXModuleProxyMappings(1, 0);
    ASSERT_EQ(mappings.size(), 2u);
    EXPECT_EQ(mappings[1], (std::pair<ParamID, int32_t>{feedback, 5}));
    EXPECT_EQ(mappings[0].first, time);
    EXPECT_LT(mappings[0].second, 5);
    // The list covers one effect only, so the neighbour's slot 2 shows up here and not in the list
    // of position 0.
    EXPECT_EQ(editorSide.getFXModuleProxyMappings(1, 1),
              (std::vector<std::pair<ParamID, int32_t>>{{otherFeedback, 2}}));
    EXPECT_TRUE(editorSide.getFXModuleProxyMappings(1, 2).empty());
    EXPECT_TRUE(editorSide.getFXModuleProxyMappings(0, 0).empty());

    // Drops the restarts caused by the mappings above, so the count below belongs to the unmapping
    // alone.
    fixture.handler->calls.clear();
    // Returns the slot that was freed, or -1 when nothing was mapped, as the repeated call and the
    // non-effect id 14 show.
    EXPECT_EQ(editorSide.unmapFXParamFromProxy(feedback), 5);
    EXPECT_FALSE(editorSide.isFXParamMappedToProxy(feedback));
    EXPECT_FALSE(fixture.controller->fxRack(1).proxy(5)->hasTarget());
    EXPECT_EQ(fixture.handler->count("restart"), 1u);
    EXPECT_EQ(editorSide.unmapFXParamFromProxy(feedback), -1);
    EXPECT_EQ(editorSide.unmapFXParamFromProxy(14), -1);
    EXPECT_TRUE(editorSide.isFXParamMappedToProxy(otherFeedback));
}

TEST(NorvaControllerRacks, DefaultsTakenFromTheCurrentValues)
{
    ControllerFixture fixture;
    ASSERT_TRUE(fixture.initialized);
    NorvaController& controller = *fixture.controller;
    ASSERT_TRUE(controller.insertFXModule(0, 0, kFXDelay, false, nullptr));
    ASSERT_TRUE(controller.insertFXModule(0, 1, kFXDelay, false, nullptr));
    ASSERT_TRUE(controller.insertFXModule(1, 0, kFXDelay, false, nullptr));
    const ParamID feedback[] = {300000009, 300001009, 300100009};
    std::vector<double> before;
    for (const ParamID id : feedback) {
        Parameter* parameter = controller.getParameterObject(id);
        ASSERT_NE(parameter, nullptr) << id;
        before.push_back(parameter->getInfo().defaultNormalizedValue);
        // The new value lands on the far side of the default, for example 0.125 for a default of
        // 0.6, so that adopting it as default is visible.
        controller.setParamNormalized(id, before.back() > 0.5 ? 0.125 : 0.875);
        ASSERT_NE(controller.getParamNormalized(id), before.back()) << id;
    }
    controller.setFXModuleDefaultsFromValues(0, 1);
    // Position 7 and rack 5 hold nothing. Neither call may touch a default elsewhere.
    controller.setFXModuleDefaultsFromValues(0, 7);
    controller.setFXModuleDefaultsFromValues(5, 0);
    const auto defaultOf = [&](ParamID id) {
        return controller.getParameterObject(id)->getInfo().defaultNormalizedValue;
    };
    EXPECT_DOUBLE_EQ(defaultOf(feedback[0]), before[0]);
    EXPECT_DOUBLE_EQ(defaultOf(feedback[1]), controller.getParamNormalized(feedback[1]));
    // The rack-wide call reaches the first delay, which the call for position 1 left alone, but
    // not the delay on rack 1.
    controller.setFXRackDefaultsFromValues(0);
    EXPECT_DOUBLE_EQ(defaultOf(feedback[0]), controller.getParamNormalized(feedback[0]));
    EXPECT_DOUBLE_EQ(defaultOf(feedback[2]), before[2]);
}

TEST(NorvaControllerRacks, EditsForgetTheRackFilesNameOnlyOfTheRacksTheyChange)
{
    ControllerFixture fixture;
    ASSERT_TRUE(fixture.initialized);
    NorvaController& controller = *fixture.controller;
    // A reference, so the loop below refills and reads the controller's own names.
    auto& names = controller.getControllerContext().fxRackNames;
    struct Case
    {
        const char* what;
        std::function<bool()> edit;
        bool done;
        // Entries left out are false: {false, true} means that only rack 1 loses its name.
        std::array<bool, 3> cleared;
    };
    // The cases run in order and build on each other: the chorus inserted on rack 1 is the one
    // moved to rack 2 and then removed, which leaves nothing for the last removal.
    const Case cases[] = {
        {"insert",
         [&] { return controller.insertFXModule(1, 0, kFXChorus, false, nullptr); },
         true,
         {false, true}},
        {"refused insert",
         [&] { return controller.insertFXModule(1, 5, kFXChorus, false, nullptr); },
         false,
         {}},
        {"move across racks",
         [&] { return controller.moveFXModule(1, 0, 2, 0, false); },
         true,
         {false, true, true}},
        {"remove", [&] { return controller.removeFXModule(2, 0, false); }, true, {false, false, true}},
        {"refused remove", [&] { return controller.removeFXModule(2, 0, false); }, false, {}},
    };
    for (const Case& c : cases) {
        // All three names are set again before each edit, so an empty one can only come from that
        // edit.
        names = {"Main.NorvaFXRack", "Bus 1", "Bus 2"};
        EXPECT_EQ(c.edit(), c.done) << c.what;
        for (size_t rack = 0; rack < 3; ++rack)
            EXPECT_EQ(names[rack].empty(), c.cleared[rack]) << c.what << " rack " << rack;
    }
}
