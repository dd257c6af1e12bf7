// The warp menus of the type pages on a controller connected to a processor: the grouped menus
// with the FM variants, the wheel through the modes, the menu text and the "Warp Var" controls,
// and "Swap Warps" with its undo; the kinds' tables from the oscillators' own mode lists.
#include "tests/GUI/PageFixture.h"

#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/Oscillators/SpectralWarp.h"
#include "source/DSP/Oscillators/WarpModes.h"
#include "source/GUI/ModulationAssignment.h"
#include "tests/GUI/Osc/OscTypePageSupport.h"

#include <algorithm>

namespace warp_menu_test {

using namespace vgui;
using page_test::PageFixture;

using WavetablePage = osc_test::TestTypePage<WarpOscController<WTOscState>>;
using SpectralPage = osc_test::TestTypePage<WarpOscController<SpectralOscState>>;

using osc_test::itemOf;
using osc_test::titlesOf;

// Parameters, mod slots and undo history live in a processor that starts once for the suite, so a
// test sees whatever the one before it left there. The fixture therefore restores them in its
// destructor, which runs even after a failed assertion.
struct WarpMenuTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    // The undo history is cleared last, so steps recorded by the resets themselves go too. The
    // poll before it brings in replies to the slot resets while this test still owns the
    // controller.
    ~WarpMenuTest() override
    {
        for (int32_t slot = 0; slot < NorvaSubController::kNumModSlots; ++slot)
            resetModSlotParams(&processor.controller().messageSender(), &processor.controller(), slot);
        processor.controller().initModule("Oscillator", 0);
        poll();
        processor.controller().getUndoManager().clear();
    }

    // Builds a small page whose three controls carry the tags the controller looks for. Their
    // order matters: the two menus are children 0 and 1 of the root and the "Warp Var" knob is
    // child 2, which the visibility test fetches by index. The closing clear lets a test count
    // undo steps from zero.
    template <class Page>
    Page* buildPage(const char* moduleType, OscTypeId type)
    {
        UIDescriptionBuilder builder;
        builder.tag("Warp1", WarpOscControllerBase::kWarpMenuTag)
            .tag("Warp2", WarpOscControllerBase::kWarpMenu2Tag)
            .tag("Var1", WarpOscControllerBase::kWarpVarTag)
            .tpl("Page",
                 view("CViewContainer")
                     .size(400, 300)
                     .sub("TypePage")
                     .add(view("VellAdvancedOptionMenu").at(0, 0).size(100, 16).attr("control-tag", "Warp1"))
                     .add(view("VellAdvancedOptionMenu").at(0, 20).size(100, 16).attr("control-tag", "Warp2"))
                     .add(view("VellKnob").at(110, 0).size(20, 20).attr("control-tag", "Var1")));
        Page* made = nullptr;
        build(builder, [&](std::string_view, IController* parent) {
            made = new Page(parent, &processor.controller(), type, moduleType, 0, &description,
                            &harness.runLoop());
            warpPage = made;
            page = made;
            return made;
        });
        processor.controller().getUndoManager().clear();
        return made;
    }
    // Stands in for the running idle timer: it asks the processor for its messages, then fires the
    // loop once by hand. A change sent as a message, such as a mod routing, is checked after this
    // call.
    void poll()
    {
        processor.controller().messageSender().sendPollForMessages();
        processor.idleLoop->fire();
    }
    // Tag 2 is the mode of the first warp and tag 5 that of the second; tags 0 and 3 are their
    // amounts.
    void setMode(int32_t tag, int32_t mode) { warpPage->setParamPlainValue(tag, mode); }
    int32_t mode(int32_t tag) { return warpPage->currentMode(tag); }
    VellAdvancedOptionMenu* menu(int32_t k) { return warpPage->getWarpMenu(k); }
    // Runs the step that fills the menu before it pops up. Check marks and enabled states reflect
    // the mode at that moment, so the tests open the menu again after changing the mode and look
    // the entries up afresh.
    COptionMenu* open(int32_t k)
    {
        warpPage->onOptionMenuPrePopup(menu(k));
        return menu(k);
    }
    // Runs the function of an entry as choosing it would.
    void choose(CMenuItem* item)
    {
        ASSERT_NE(item, nullptr);
        dynamic_cast<LambdaMenuItem*>(item)->getFunction()();
    }
    UndoManager& undo() { return processor.controller().getUndoManager(); }

    WarpOscControllerBase* warpPage = nullptr;
};

TEST_F(WarpMenuTest, FMVariantsAreChosenAndCheckedThroughTheRouting)
{
    buildPage<WavetablePage>("WTOsc", kOsc_WT);
    // The entries carry the tags of the first variant, so a mode of the "Exp" variant still checks
    // the kFM_NOISE entry, with "Exp" checked beside it. Choosing another source keeps the
    // variant, which is why entry 0 gives kFMX_OSC and not kFM_OSC.
    setMode(2, warp::kFMX_NOISE);
    COptionMenu* fm = itemOf(open(0), "FM")->getSubmenu();
    ASSERT_NE(fm, nullptr);
    EXPECT_EQ(fm->getEntry(2)->getTag(), warp::kFM_NOISE);
    EXPECT_TRUE(fm->getEntry(2)->isChecked());
    EXPECT_TRUE(itemOf(fm, "Exp")->isChecked());
    EXPECT_FALSE(itemOf(fm, "Thru-Zero")->isChecked());
    choose(fm->getEntry(0));
    EXPECT_EQ(mode(2), warp::kFMX_OSC);

    fm = itemOf(open(0), "FM")->getSubmenu();
    setMode(2, warp::kFMX_NOISE);
    fm = itemOf(open(0), "FM")->getSubmenu();
    choose(itemOf(fm, "Linear"));
    EXPECT_EQ(mode(2), warp::kFMP_NOISE);

    // Outside the FM modes there is no variant to change, so the three entries are disabled and
    // unchecked. A source chosen from here starts in the first variant, kFM_SUB.
    setMode(2, warp::kSync);
    fm = itemOf(open(0), "FM")->getSubmenu();
    for (const char* variant : {"Thru-Zero", "Exp", "Linear"}) {
        EXPECT_FALSE(itemOf(fm, variant)->isEnabled()) << variant;
        EXPECT_FALSE(itemOf(fm, variant)->isChecked()) << variant;
    }
    choose(fm->getEntry(3));
    EXPECT_EQ(mode(2), warp::kFM_SUB);

    const auto titles = titlesOf(open(0));
    EXPECT_EQ(titles.size(), 11u);
    EXPECT_EQ(titles[2], "Alt Warp");
    EXPECT_EQ(titles.back(), "Swap Warps");
}

TEST_F(WarpMenuTest, TheWheelWalksTheFMVariantsAndWraps)
{
    buildPage<WavetablePage>("WTOsc", kOsc_WT);
    // The FM modes are three blocks of six sources, one block per variant. The wheel goes through
    // the variants of one source before the next source: b, b + 6, b + 12, then b + 1. From the
    // last source, b + 5, it passes b + 11 and b + 17 and leaves the group at b + 18.
    const int32_t b = warp::kFM_OSC;
    auto wheel = [&](int32_t direction) {
        EXPECT_TRUE(warpPage->onOptionMenuWheel(menu(0), direction));
        return mode(2);
    };
    setMode(2, b + 5);
    EXPECT_EQ(wheel(1), b + 11);
    EXPECT_EQ(wheel(1), b + 17);
    EXPECT_EQ(wheel(1), b + 18);
    EXPECT_EQ(wheel(-1), b + 17);
    EXPECT_EQ(wheel(-1), b + 11);
    EXPECT_EQ(wheel(-1), b + 5);
    setMode(2, warp::kNumWarpModes - 1);
    EXPECT_EQ(wheel(1), 0);
    EXPECT_EQ(wheel(-1), warp::kNumWarpModes - 1);
    // Forward from B visits every routing in its three variants, in menu order.
    const WarpMenuTable& table = warpMenuTable<WTOscState>();
    int32_t m = b;
    std::vector<int32_t> visited{m};
    // Eighteen steps from b cover the other 17 FM modes and end on the first mode after the group.
    for (int n = 0; n < 18; ++n)
        visited.push_back(m = table.wheelStep(m, 1, warp::kNumWarpModes - 1));
    EXPECT_EQ(visited[1], b + 6);
    EXPECT_EQ(visited[3], b + 1);
    EXPECT_EQ(visited.back(), b + 18);
    // A menu that is not one of the page's warp menus is left unhandled.
    VellOptionMenu other;
    EXPECT_FALSE(warpPage->onOptionMenuWheel(&other, 1));
}

TEST_F(WarpMenuTest, TheMenuTextDimsForNoWarpAndVarFollowsTheMode)
{
    buildPage<WavetablePage>("WTOsc", kOsc_WT);
    auto* var = dynamic_cast<CControl*>(root->getView(2));
    setMode(2, warp::kFilterLPF);
    EXPECT_TRUE(var->isVisible());
    EXPECT_EQ(menu(0)->getFontColor().alpha, 255);
    setMode(2, warp::kBendPos);
    EXPECT_FALSE(var->isVisible());
    setMode(2, warp::kNoWarp);
    EXPECT_EQ(menu(0)->getFontColor().alpha, WarpOscControllerBase::kDimmedAlpha);
    EXPECT_EQ(menu(0)->shownText(), warpPage->getParamValueText(2));
}

TEST_F(WarpMenuTest, OutOfRangeValuesReadAsTheNearestMode)
{
    buildPage<WavetablePage>("WTOsc", kOsc_WT);
    auto* parameter = processor.controller().getParameterObject(warpPage->getParamIdForTag(2));
    // These go straight into the parameter object, past the page's own conversion. NaN matters
    // most, as it fails both ordered comparisons of a plain range check.
    for (double value : {200.0, std::nan(""), -3.0}) {
        parameter->setNormalized(value);
        const int32_t read = mode(2);
        EXPECT_GE(read, 0);
        EXPECT_LT(read, warp::kNumWarpModes);
        open(0);  // builds without a crash
    }
}

TEST_F(WarpMenuTest, SwapWarpsIsOneStepAndMovesTheRoutings)
{
    buildPage<WavetablePage>("WTOsc", kOsc_WT);
    const vst3::ParamID warp1 = warpPage->getParamIdForTag(0);
    const vst3::ParamID warp2 = warpPage->getParamIdForTag(3);
    const vst3::ParamID unisonWarp = processor.controller().getParamIDFor("Oscillator", 0, 31);
    const vst3::ParamID unisonWarp2 = processor.controller().getParamIDFor("Oscillator", 0, 32);

    // Alike but for the unison warps: nothing.
    processor.controller().setParamAndPerformEdit(unisonWarp, 0.3);
    warpPage->swapWarps();
    EXPECT_EQ(undo().size(), 0u);

    setMode(2, warp::kBendPos);
    processor.controller().setParamAndPerformEdit(warp1, 0.25);
    // The assign message takes a position in the destination list, not a parameter ID. A missing
    // ID would give the list's size, which the assertion stops before it is sent.
    const auto& ids = processor.controller().getModDestinationIDs();
    const auto position = std::find(ids.begin(), ids.end(), unisonWarp) - ids.begin();
    ASSERT_LT(static_cast<size_t>(position), ids.size());
    processor.controller().messageSender().sendModMatrixAssign(0, 6, 0, static_cast<int32_t>(position));
    // The controller has to know the routing before the swap can move it, and the second poll
    // brings back the result. Mode, amount and routing then count as a single undo step.
    poll();
    warpPage->swapWarps();
    poll();
    EXPECT_EQ(undo().size(), 1u);
    EXPECT_EQ(mode(5), warp::kBendPos);
    EXPECT_EQ(mode(2), warp::kNoWarp);
    EXPECT_DOUBLE_EQ(processor.controller().getParamNormalized(warp2), 0.25);
    EXPECT_EQ(processor.controller().getModSlotDestinationID(0), unisonWarp2);
    undo().undo();
    poll();
    EXPECT_EQ(mode(2), warp::kBendPos);
    EXPECT_EQ(processor.controller().getModSlotDestinationID(0), unisonWarp);
}

TEST_F(WarpMenuTest, TheSpectralMenuNestsMaskAndVocode)
{
    buildPage<SpectralPage>("SpectralOsc", kOsc_Spectral);
    COptionMenu* spectral = itemOf(open(0), "Spectral")->getSubmenu();
    ASSERT_NE(spectral, nullptr);
    // Modes 1 to 22 are direct entries and the two nested menus follow at 22 and 23, making 24.
    // Their six entries each match the table's groups 23 to 28 and 29 to 34.
    EXPECT_EQ(spectral->getNbEntries(), 24);
    EXPECT_EQ(spectral->getEntry(22)->getTitle(), "Mask");
    EXPECT_EQ(spectral->getEntry(23)->getTitle(), "Vocode");
    EXPECT_EQ(spectral->getEntry(22)->getSubmenu()->getNbEntries(), 6);
    EXPECT_EQ(spectral->getEntry(23)->getSubmenu()->getNbEntries(), 6);
    EXPECT_EQ(itemOf(menu(0), "Filter")->getSubmenu()->getEntry(0)->getTag(), spectral::kFilterLPF);
}

TEST(WarpMenuTables, TheSampleKindsFollowTheirOwnList)
{
    const WarpMenuTable& table = warpMenuTable<SampleOscState>();
    // Comparing addresses shows that both kinds share one table object, not just equal contents.
    EXPECT_EQ(&table, &warpMenuTable<GranularOscState>());
    EXPECT_EQ(table.numModes, 54);
    EXPECT_EQ(table.fmBase, 17);
    // Each number starts a group and the last one closes the list, so it equals numModes. FM runs
    // from 17 up to but not including 35: 18 modes, three variants of six. Mode 0, no warp, is in
    // no group.
    EXPECT_EQ(table.groupStarts, (std::vector<int32_t>{1, 3, 17, 35, 42, 48, 54}));
    EXPECT_TRUE(table.modeUsesVar(1));
    EXPECT_TRUE(table.modeUsesVar(2));
    EXPECT_FALSE(table.modeUsesVar(3));
    const WarpMenuTable& spectralTable = warpMenuTable<SpectralOscState>();
    EXPECT_EQ(spectralTable.groupStarts, (std::vector<int32_t>{1, 23, 29, 35, 37, 51, 69, 76, 82, 88}));
    for (int32_t mode : {1, 2, 3, 16, 22, 35, 36})
        EXPECT_TRUE(spectralTable.modeUsesVar(mode)) << mode;
    EXPECT_FALSE(spectralTable.modeUsesVar(4));
}

}  // namespace warp_menu_test
