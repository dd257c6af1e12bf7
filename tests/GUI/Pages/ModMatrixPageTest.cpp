// The modulation matrix page and its rows on a controller connected to a processor: what the menus
// send reaches the processor's matrix, the knobs are host gestures, every other change is one undo
// step whose undo restores the slots exactly, and the list covers the rows in use.
#include "tests/GUI/PageFixture.h"

#include "tests/GUI/ProductPage.h"

#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/Core/Math/CurveShapeTable.h"
#include "source/Core/Prefs.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/Modulation/LFOCurveData.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Pages/ModMatrixController.h"
#include "source/GUI/Pages/ModSlotController.h"
#include "source/GUI/Views/ListView.h"
#include "source/GUI/Views/Meters.h"
#include "source/GUI/Views/MiniCurve.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellKnob.h"

#include <array>
#include <cstring>
#include <span>
#include <tuple>

namespace mod_matrix_page_test {

using namespace vgui;
using page_test::PageFixture;

// The size of the row template. The list stacks rows at multiples of the height, so row 5 covers y
// 300 to 360.
constexpr double kRowHeight = 60.;
constexpr double kRowWidth = 400.;
// Source indices as the routing stores them, with 0 for no source. The LFOs follow each other, so
// kLFO1 + 1 is LFO 2.
constexpr int32_t kLFO1 = 6;
constexpr int32_t kEnv2 = 3;
constexpr int32_t kVelo = 16;
constexpr int32_t kModWheel = 1;
// Two clearly different line colours, so that a recorded stroke tells whether a knob drew itself
// as straight or as bent.
constexpr CColor kStraightLine{10, 20, 30, 255};
constexpr CColor kBentLine{200, 100, 50, 255};

// The row template: three menus, the two curve knobs, the amount and smoothing controls, the
// meters and the reset button.
UIViewNode modSlotRow()
{
    // The control-tag names get their numbers from the tag table in the fixture's constructor, so
    // a control added here needs an entry there. The meters are told apart by label instead.
    return view("CViewContainer")
        .size(kRowWidth, kRowHeight)
        .add(view("VellAdvancedOptionMenu").at(28, 4).size(70, 20).attr("control-tag", "MainSource"))
        .add(view("VellAdvancedOptionMenu").at(100, 4).size(60, 20).attr("control-tag", "AuxSource"))
        .add(view("VellAdvancedOptionMenu").at(162, 4).size(80, 20).attr("control-tag", "Destination"))
        .add(view("ModSlotMiniCurve").at(244, 4).size(26, 26).attr("control-tag", "CurveIn"))
        .add(view("ModSlotMiniCurve").at(272, 4).size(26, 26).attr("control-tag", "AuxCurve"))
        .add(view("VellKnob").at(300, 4).size(26, 26).attr("control-tag", "Amount"))
        .add(view("VellKnob").at(328, 4).size(26, 26).attr("control-tag", "SmoothRise"))
        .add(view("VellKnob").at(356, 4).size(26, 26).attr("control-tag", "SmoothFall"))
        .add(view("VellOnOffButton").at(90, 36).size(14, 14).attr("control-tag", "SmoothLink"))
        .add(view("ValueMeter").at(30, 36).size(8, 20).attr("uidesc-label", "AmountMeter"))
        .add(view("ValueMeter").at(40, 36).size(8, 20).attr("uidesc-label", "FinalMeter"))
        .add(view("VellKickButton").at(60, 36).size(20, 20).attr("control-tag", "Reset"));
}

// Tests act on the page or send messages to the processor, call tick() to bring the answers back,
// and then compare the processor's shared data, the controller's parameters and the views. The
// processor is shared by the suite, so slots, undo history and the matrix lock are put back around
// each test.
struct ModMatrixPageTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    ModMatrixPageTest()
    {
        // Slots and history are emptied before the page is built, so the tests can count undo
        // positions from zero.
        clearMatrix();
        undo().clear();
        UIDescriptionBuilder builder;
        builder.tag("MainSource", ModSlotController::kMainSourceMenuTag)
            .tag("AuxSource", ModSlotController::kAuxSourceMenuTag)
            .tag("Destination", ModSlotController::kDestinationMenuTag)
            .tag("Reset", ModSlotController::kResetTag)
            .tag("CurveIn", kModSlotCurveIn)
            .tag("AuxCurve", kModSlotAuxCurve)
            .tag("Amount", kModSlotAmount)
            .tag("SmoothRise", ModSlotController::kSmoothRiseTag)
            .tag("SmoothFall", ModSlotController::kSmoothFallTag)
            .tag("SmoothLink", ModSlotController::kSmoothLinkTag)
            .tag("Options", static_cast<int32_t>(ModMatrixController::kOptionsMenuID))
            .color("MiniCurveLineColorA", kStraightLine)
            .color("MiniCurveLineColorB", kBentLine)
            .tpl("ModSlot", modSlotRow())
            .tpl(
                "Page",
                view("CViewContainer")
                    .size(kRowWidth, 300)
                    .sub("ModMatrixController")
                    .add(view("VellAdvancedOptionMenu").at(0, 0).size(100, 20).attr("control-tag", "Options"))
                    .add(view("ListView").at(0, 24).size(kRowWidth, 276)));
        // The template has a single sub-controller, so the name is ignored. The typed pointer is
        // kept beside the base fixture's page pointer for access to the rows and the list.
        build(builder, [this](std::string_view, IController* parent) {
            matrixPage =
                new ModMatrixController(parent, &processor.controller(), &description, &harness.runLoop());
            page = matrixPage;
            return matrixPage;
        });
        // The first round of answers and frames, so a test starts with views that already show the
        // cleared matrix.
        tick();
    }
    ~ModMatrixPageTest() override
    {
        // The view goes first, so the page no longer stands in the frame while the slots are
        // cleared below it. The test for null covers a page that was not built.
        if (root)
            harness.frame().removeView(root, true);
        root = nullptr;
        clearMatrix();
        undo().clear();
        // The lock is kept by the controller and not by the slots, so clearing the matrix does not
        // undo it for the next test.
        processor.controller().setModMatrixLock(false, true);
    }

    UndoManager& undo() { return processor.controller().getUndoManager(); }
    const DSPMessageSender& sender() { return processor.controller().messageSender(); }
    // Resets routing and parameters of each slot and then sends a straight line for its main and
    // auxiliary curve, which are curve data and not parameters. One poll at the end collects the
    // answers for the whole loop.
    void clearMatrix()
    {
        for (int32_t slot = 0; slot < NorvaSubController::kNumModSlots; ++slot) {
            resetModSlotParams(&sender(), &processor.controller(), slot);
            const LFOCurveData straight = straightCurve();
            for (int32_t curve = 0; curve < 2; ++curve)
                sender().sendCurveEditData("ModSlot", slot, curve, curveBytes(straight));
        }
        poll();
    }
    // The processor's answers arrive on a poll; without one the controller still shows the state
    // from before a message.
    void poll() { sender().sendPollForMessages(); }
    // The controller's tick: the processor answers, then the pages take their frame.
    void tick()
    {
        // The poll comes before the frames, so the page and then its rows draw from the new state
        // and not from the one a tick earlier.
        poll();
        matrixPage->onAnimationTick();
        for (const auto& row : matrixPage->getSlotControllers())
            row->onAnimationTick();
    }
    // No bounds check: slot has to be from 0 to 63 and the page has to be built.
    ModSlotController& row(int32_t slot)
    {
        return *matrixPage->getSlotControllers()[static_cast<size_t>(slot)];
    }
    // Read from the data that the processor shares, so it shows what the engine has and not what a
    // menu displays.
    ModSlotRouting routingOf(int32_t slot)
    {
        return modSlotRouting(processor.controller().getDSPSharedData(), slot);
    }
    // Goes to the processor directly and leaves no undo step, so tests can prepare slots and still
    // count from zero. A source of 0 means none and a destination of -1 means none.
    void route(int32_t slot, int32_t source, int32_t aux, int32_t destination)
    {
        sender().sendModMatrixAssign(slot, source, aux, destination);
        tick();
    }
    ListView* list() { return matrixPage->getListView(); }
    double normalized(int32_t slot, int32_t index)
    {
        return processor.controller().getParamNormalized(modSlotParamID(slot, index));
    }
    // Sets the controller's value alone, without a host edit, so the processor is not told of it.
    // The test of moving rows has to allow for that.
    void setNormalized(int32_t slot, int32_t index, double value)
    {
        processor.controller().setParamNormalized(modSlotParamID(slot, index), value);
    }
    // Refers to the curve that is current at the time of the call. A test that compares across a
    // change copies it first.
    const LFOCurveData& curveOf(int32_t slot, int32_t curve)
    {
        return *processor.controller().getDSPSharedData()->modSlotCurves[static_cast<size_t>(slot)]
                                                                        [static_cast<size_t>(curve)];
    }
    // A destination index whose parameter any source may modulate, in the global unit.
    int32_t destinationOf(vst3::ParamID id) { return matrixPage->findDestinationIndex(id); }
    // The entries of a menu after it was rebuilt for opening.
    std::vector<std::string> titles(const COptionMenu& menu)
    {
        std::vector<std::string> result;
        for (const auto& item : menu.getItems())
            result.push_back(item->getTitle());
        return result;
    }
    // The first entry with the tag, searched through the submenus; null when none.
    static CMenuItem* findTag(const COptionMenu& menu, int32_t tag, std::vector<std::string>* path = nullptr)
    {
        for (const auto& item : menu.getItems()) {
            // Entries with a submenu are searched but never returned themselves, whatever their
            // tag. The path is put together on the way back up by inserting at the front, so it
            // runs from the outermost title to the entry, and it stays untouched when nothing is
            // found.
            if (auto* sub = item->getSubmenu()) {
                if (CMenuItem* found = findTag(*sub, tag, path)) {
                    if (path)
                        path->insert(path->begin(), item->getTitle());
                    return found;
                }
            } else if (item->getTag() == tag) {
                if (path)
                    path->insert(path->begin(), item->getTitle());
                return item.get();
            }
        }
        return nullptr;
    }
    // Opens a menu by a click, as the user does, and chooses the entry.
    bool choose(COptionMenu* menu, const std::vector<std::string>& path, Modifiers modifiers = {})
    {
        // The modifiers belong to the click that opens the menu, which is how Alt reaches the
        // choice. The tick afterwards brings the new routing back, and it runs even when the path
        // was not found and the result is false.
        harness.click(vgui::testing::FrameHarness::centerOf(*menu), MouseButton::Left, modifiers);
        const bool chosen = harness.chooseMenuItem(path);
        tick();
        return chosen;
    }
    // The slot's whole state: routing, parameters and curves.
    struct SlotState
    {
        ModSlotRouting routing;
        std::array<double, kNumModSlotParams> values{};
        LFOCurveData curves[2];
        // The parameter values are compared exactly, without a tolerance, since an undo has to
        // bring back the same numbers.
        bool operator==(const SlotState& other) const
        {
            return routing.main == other.routing.main && routing.aux == other.routing.aux &&
                   routing.destination == other.routing.destination && values == other.values &&
                   !curves[0].differsFrom(other.curves[0]) && !curves[1].differsFrom(other.curves[1]);
        }
    };
    // Takes copies: routing and curves from the processor's shared data, parameter values from the
    // controller. The result therefore stays valid as a snapshot after later changes.
    SlotState stateOf(int32_t slot)
    {
        SlotState state;
        state.routing = routingOf(slot);
        for (int32_t index = 0; index < kNumModSlotParams; ++index)
            state.values[static_cast<size_t>(index)] = normalized(slot, index);
        state.curves[0] = curveOf(slot, 0);
        state.curves[1] = curveOf(slot, 1);
        return state;
    }
    // A slot with a routing, bent knobs, smoothing and an edited main curve.
    void fillSlot(int32_t slot, int32_t source, int32_t destination, int32_t aux = kModWheel)
    {
        // Leaves each part of the slot away from its default, so that a part lost by a reset, a
        // move or an undo shows up in the comparison. None of these steps is recorded for undo.
        route(slot, source, aux, destination);
        setNormalized(slot, kModSlotAmount, 0.8);
        setNormalized(slot, kModSlotCurveIn, 0.3);
        // Switches the main curve from the knob's bend to the free-form curve that is sent below.
        setNormalized(slot, kModSlotMainCurveData, 1.0);
        setNormalized(slot, 11, 0.4);
        LFOCurveData curve;
        curve.loopbackPointNum = kNoLoopbackPoint;
        // A triangle is told apart from the straight line that clearMatrix sends, which is a curve
        // of one point.
        curve.resetToTriangle(true);
        sender().sendCurveEditData("ModSlot", slot, 0, curveBytes(curve));
        tick();
    }

    // Makes the product page's matrix controller on this fixture's processor and remembers it.
    page_test::ProductPage::Factory productMatrixFactory(ModMatrixController*& shown)
    {
        // Holds shown by reference, so the caller's pointer has to outlive the product page. For
        // other names it returns null and makes no controller.
        return [this, &shown](std::string_view name, IController* parent,
                              page_test::ProductPage& made) -> IController* {
            if (name != "ModMatrixController")
                return nullptr;
            // Takes the description and run loop of the product page but the controller of the
            // shared processor, so both pages show the same slots.
            shown = new ModMatrixController(parent, &processor.controller(), &made.description,
                                            &made.harness.runLoop());
            return shown;
        };
    }

    // Set by the factory while the page is built; the fixture does not delete it.
    ModMatrixController* matrixPage = nullptr;
};

// The list grows with the highest slot in use, so a user finds a free row below it without
// scrolling through 64.
TEST_F(ModMatrixPageTest, SixtyFourRowsAndTheListCoversTheRowsInUse)
{
    ASSERT_NE(list(), nullptr);
    ASSERT_EQ(matrixPage->getSlotControllers().size(), 64u);
    ASSERT_EQ(list()->rows.size(), 64u);
    EXPECT_EQ(list()->rows[5]->getViewSize(), CRect(0, 5 * kRowHeight, kRowWidth, 6 * kRowHeight));
    const int32_t destination = destinationOf(ModMatrixController::kVoiceAmpID);
    struct Case
    {
        std::vector<int32_t> used;
        int32_t rows;
    };
    // The number of rows is the highest used slot plus two, at least 8 and at most 64. Slots 0 to
    // 9 give 9 + 2 = 11, slot 40 gives 42, slot 62 gives 64, and slot 63 would give 65 and is held
    // at 64.
    const Case cases[] = {{{}, 8}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 11}, {{62}, 64}, {{63}, 64}, {{40}, 42}};
    for (const Case& c : cases) {
        // Without this the higher slots of the case before would keep the list long: slot 40 after
        // slot 63 would still give 64.
        clearMatrix();
        for (const int32_t slot : c.used)
            route(slot, kVelo, 0, destination);
        // Needed for the empty case, where no route() call has run a tick since the slots were
        // cleared.
        tick();
        SCOPED_TRACE(c.rows);
        EXPECT_EQ(matrixPage->coveredRows(), c.rows);
        EXPECT_DOUBLE_EQ(list()->getContainerSize().getHeight(), c.rows * kRowHeight);
    }
}

TEST_F(ModMatrixPageTest, AnEmptySlotShowsDashesBlankMetersAndNoResetButton)
{
    ModSlotController& slot = row(0);
    ASSERT_NE(slot.getSourceMenu(), nullptr);
    ASSERT_NE(slot.getResetButton(), nullptr);
    // The three bytes are the UTF-8 form of a long dash.
    for (auto* menu : {slot.getSourceMenu(), slot.getAuxSourceMenu(), slot.getDestinationMenu()})
        EXPECT_EQ(menu->shownText(), "\xE2\x80\x94");
    EXPECT_FALSE(slot.getResetButton()->isVisible());
    // A value above this bound stands for a blank meter. Once the slot is routed, the amount meter
    // is back at 1 or below.
    EXPECT_GT(slot.getAmountMeter()->getValue(), ValueMeter::kBlankAbove);
    EXPECT_GT(slot.getFinalMeter()->getValue(), ValueMeter::kBlankAbove);

    route(0, kLFO1, kEnv2, destinationOf(ModMatrixController::kVoiceAmpID));
    EXPECT_EQ(slot.getSourceMenu()->shownText(), "LFO 1");
    EXPECT_EQ(slot.getAuxSourceMenu()->shownText(), "Env 2");
    EXPECT_EQ(
        slot.getDestinationMenu()->shownText(),
        ModSlotController::getDestinationName(&processor.controller(), ModMatrixController::kVoiceAmpID));
    EXPECT_TRUE(slot.getResetButton()->isVisible());
    EXPECT_LE(slot.getAmountMeter()->getValue(), 1.f);
}

TEST_F(ModMatrixPageTest, MenuChoicesReachTheProcessorsMatrixAsOneUndoStepEach)
{
    ModSlotController& slot = row(1);
    const int32_t destination = destinationOf(ModMatrixController::kVoiceAmpID);
    ASSERT_GE(destination, 0);

    std::vector<std::string> path;
    // Builds the entries without opening the menu, so that the titles leading to the destination
    // can be looked up. The click in choose() then opens it the usual way.
    slot.onOptionMenuPrePopup(slot.getDestinationMenu());
    ASSERT_NE(findTag(*slot.getDestinationMenu(), destination, &path), nullptr);
    ASSERT_TRUE(choose(slot.getDestinationMenu(), path));
    // Asks the engine's own matrix, which shows that the choice went past the controller.
    EXPECT_EQ(processor.matrix().slotDestinationPosition(1), destination);

    ASSERT_TRUE(choose(slot.getSourceMenu(), {"LFOs", "LFO 1"}));
    ASSERT_TRUE(choose(slot.getAuxSourceMenu(), {"Envelopes", "Env 2"}));
    EXPECT_EQ(routingOf(1).main, kLFO1);
    EXPECT_EQ(routingOf(1).aux, kEnv2);
    EXPECT_EQ(undo().position(), 3u);

    // Undo runs backwards through the three choices: first the auxiliary source goes, then the
    // main source, then the destination, which ends at -1.
    for (const auto& [main, aux, dest] :
         {std::tuple{kLFO1, 0, destination}, std::tuple{0, 0, destination}, std::tuple{0, 0, -1}}) {
        undo().undo();
        tick();
        EXPECT_EQ(routingOf(1).main, main);
        EXPECT_EQ(routingOf(1).aux, aux);
        EXPECT_EQ(routingOf(1).destination, dest);
    }
    // One redo from the start brings back the first choice, the destination, and nothing else.
    undo().redo();
    tick();
    EXPECT_EQ(processor.matrix().slotDestinationPosition(1), destination);
}

// The clicked slot 2 has no source, so the slots without a source change with it, whether they
// have a destination, like slot 5, or are empty, like 7 and 63. Slot 0 has another source and
// stays.
TEST_F(ModMatrixPageTest, AltGivesTheNewSourceToEverySlotWithTheSameSourceInOneStep)
{
    const int32_t destination = destinationOf(ModMatrixController::kVoiceAmpID);
    route(0, kVelo, 0, destination);
    route(3, kLFO1, 0, destination);
    route(5, 0, 0, destination);
    ASSERT_TRUE(choose(row(2).getSourceMenu(), {"LFOs", "LFO 1"}, ModifierKey::Alt));
    for (const int32_t slot : {2, 5, 7, 63})
        EXPECT_EQ(routingOf(slot).main, kLFO1) << slot;
    EXPECT_EQ(routingOf(0).main, kVelo);
    undo().undo();
    tick();
    for (const int32_t slot : {2, 5, 7, 63})
        EXPECT_EQ(routingOf(slot).main, 0) << slot;
    // Slot 3 had LFO 1 before the choice. It must keep it, so the undo has to restore the changed
    // slots and not clear each slot that now has LFO 1.
    EXPECT_EQ(routingOf(3).main, kLFO1);
}

TEST_F(ModMatrixPageTest, KnobsAreHostGesturesAndTheSmoothLinkMovesBoth)
{
    auto* amount = dynamic_cast<VellKnob*>(row(0).findControlEntry(modSlotParamID(0, kModSlotAmount)));
    ASSERT_NE(amount, nullptr);
    // Drops the calls recorded so far, so that the gesture below comes from this drag alone.
    clearCalls();
    harness.drag(vgui::testing::FrameHarness::centerOf(*amount),
                 vgui::testing::FrameHarness::centerOf(*amount) - CPoint(0, 20), 2);
    // The recorded calls as one text: it has to open with a begin, contain a perform and close
    // with an end, or a host would not record the turn as one automation gesture.
    const std::string gesture = this->gesture(modSlotParamID(0, kModSlotAmount));
    EXPECT_EQ(gesture.substr(0, 5), "begin");
    EXPECT_EQ(gesture.substr(gesture.size() - 3), "end");
    EXPECT_NE(gesture.find("perform"), std::string::npos);

    // Switching the link on copies the rise into the fall (the smoothing parameters go to the
    // processor alone: the controller's edit state tells the gestures).
    setNormalized(0, 11, 0.3);
    // Parameter 11 is the rise, 12 the fall and 13 the link. The link starts off, so the click
    // switches it on.
    setNormalized(0, 13, 0.0);
    auto* link = dynamic_cast<CControl*>(row(0).findControlEntry(modSlotParamID(0, 13)));
    ASSERT_NE(link, nullptr);
    harness.click(vgui::testing::FrameHarness::centerOf(*link));
    EXPECT_DOUBLE_EQ(normalized(0, 12), 0.3);
    // The copy must also close its edit; a parameter left in editing would look as if the user
    // still held it.
    EXPECT_FALSE(processor.controller().isParamBeingEdited(modSlotParamID(0, 12)));

    auto* rise = dynamic_cast<VellKnob*>(row(0).findControlEntry(modSlotParamID(0, 11)));
    ASSERT_NE(rise, nullptr);
    const CPoint from = vgui::testing::FrameHarness::centerOf(*rise);
    harness.mouseDown(from);
    // With the link on, pressing the rise opens an edit for both parameters before anything moves,
    // and the release closes both.
    EXPECT_TRUE(processor.controller().isParamBeingEdited(modSlotParamID(0, 11)));
    EXPECT_TRUE(processor.controller().isParamBeingEdited(modSlotParamID(0, 12)));
    harness.mouseMove(from - CPoint(0, 40));
    harness.mouseUp(from - CPoint(0, 40));
    EXPECT_FALSE(processor.controller().isParamBeingEdited(modSlotParamID(0, 12)));
    EXPECT_NE(normalized(0, 11), 0.3);
    EXPECT_DOUBLE_EQ(normalized(0, 12), normalized(0, 11));
}

TEST_F(ModMatrixPageTest, ResetAndItsUndoRestoreTheSlotExactly)
{
    fillSlot(2, kLFO1, destinationOf(ModMatrixController::kVoiceAmpID));
    // A copy from before the reset, against which the undo is compared in full.
    const SlotState before = stateOf(2);
    ASSERT_TRUE(row(2).getResetButton()->isVisible());
    harness.click(vgui::testing::FrameHarness::centerOf(*row(2).getResetButton()));
    tick();
    EXPECT_TRUE(row(2).isSlotEmpty());
    EXPECT_FALSE(row(2).getResetButton()->isVisible());
    // One point is the straight default; the triangle from fillSlot is gone.
    EXPECT_EQ(curveOf(2, 0).numPoints, 1);
    EXPECT_DOUBLE_EQ(normalized(2, kModSlotCurveIn), 0.5);
    // Routing, parameters and curve change together but count as a single step.
    EXPECT_EQ(undo().position(), 1u);
    undo().undo();
    tick();
    EXPECT_TRUE(stateOf(2) == before);
    undo().redo();
    tick();
    EXPECT_TRUE(row(2).isSlotEmpty());
}

TEST_F(ModMatrixPageTest, SortMoveAndLockAreOneStepEachAndUndoRestoresAllSlots)
{
    const int32_t destination = destinationOf(ModMatrixController::kVoiceAmpID);
    fillSlot(0, kVelo, destination);
    fillSlot(1, kLFO1, destination);
    const SlotState first = stateOf(0);
    const SlotState second = stateOf(1);

    // Sorting on column 0 brings the LFO slot in front of the velocity slot, so the two trade
    // places with their whole contents.
    matrixPage->sort(0);
    tick();
    EXPECT_EQ(routingOf(0).main, kLFO1);
    EXPECT_EQ(routingOf(1).main, kVelo);
    undo().undo();
    tick();
    EXPECT_TRUE(stateOf(0) == first);
    EXPECT_TRUE(stateOf(1) == second);

    // The row's handle is its top-left corner.
    ASSERT_TRUE(list()->canDragRow);
    CView* row3 = list()->rows[3];
    // Adds up the origins of list, scroll container and row, because a row's rectangle is relative
    // to its parent while the mouse position is not.
    const CPoint corner = list()->getViewSize().getTopLeft() +
                          list()->getScrollContainer()->getViewSize().getTopLeft() +
                          row3->getViewSize().getTopLeft();
    // These points are on the edge of the handle: 26 across and 33 down still drag, one pixel
    // further either way does not.
    EXPECT_TRUE(list()->canDragRow(row3, corner + CPoint(26, 33)));
    EXPECT_FALSE(list()->canDragRow(row3, corner + CPoint(27, 10)));
    EXPECT_FALSE(list()->canDragRow(row3, corner + CPoint(10, 34)));
    // The result is false although the slots do move. The move is an insertion and not a swap:
    // velocity goes from 0 to 3, and the LFO in slot 1 moves up to 0.
    EXPECT_FALSE(list()->onMoveRow(0, 3));
    tick();
    EXPECT_EQ(routingOf(3).main, kVelo);
    EXPECT_EQ(routingOf(0).main, kLFO1);
    // The move back is the processor's own: the host parameters this test set on the controller
    // alone do not travel with it, the routing and the curves do.
    undo().undo();
    tick();
    for (const auto& [slot, state] : {std::pair{0, first}, std::pair{1, second}}) {
        SlotState now = stateOf(slot);
        // Takes the parameter values out of the comparison by making them equal, which leaves
        // routing and curves.
        now.values = state.values;
        EXPECT_TRUE(now == state) << slot;
    }

    // The options menu is the first view added to the page's container; a view put before it in
    // the template would shift this index.
    auto* options = dynamic_cast<VellAdvancedOptionMenu*>(root->getView(0));
    ASSERT_NE(options, nullptr);
    // The check mark shows the state before the choice, and choosing toggles it. The first turn
    // locks and the second unlocks, which leaves two undo steps.
    for (const bool locked : {false, true}) {
        matrixPage->onOptionMenuPrePopup(options);
        ASSERT_EQ(options->getNbEntries(), 6);
        EXPECT_EQ(options->getEntry(2)->isChecked(), locked);
        ASSERT_TRUE(choose(options, {"Lock Matrix (Keep Assignments on Preset Change)"}));
        EXPECT_EQ(processor.controller().isModMatrixLocked(), !locked);
    }
    // Takes back the unlocking, so the matrix is locked again; the next undo takes back the
    // locking.
    undo().undo();
    EXPECT_TRUE(processor.controller().isModMatrixLocked());
    undo().undo();
    EXPECT_FALSE(processor.controller().isModMatrixLocked());
    undo().redo();
    EXPECT_TRUE(processor.controller().isModMatrixLocked());
}

TEST_F(ModMatrixPageTest, ReadyMadeAssignmentsTakeTheFirstFreeSlot)
{
    // A slot with a destination but no source counts as free.
    route(0, 0, 0, destinationOf(ModMatrixController::kVoiceAmpID));
    route(1, kLFO1, 0, destinationOf(ModMatrixController::kVoiceAmpID));
    matrixPage->createVelocityToAmp();
    tick();
    // Slot 0 is taken although slot 1 comes after a routed destination: a missing source alone
    // makes a slot free.
    EXPECT_EQ(routingOf(0).main, kVelo);
    EXPECT_EQ(routingOf(0).destination, destinationOf(ModMatrixController::kVoiceAmpID));
    EXPECT_DOUBLE_EQ(normalized(0, kModSlotBipolar), 1.0);
    EXPECT_DOUBLE_EQ(normalized(0, kModSlotAmount), 1.0);

    matrixPage->createVibrato();
    tick();
    // LFO 1 is in use: the vibrato takes LFO 2 through the wheel.
    EXPECT_EQ(routingOf(2).main, kLFO1 + 1);
    EXPECT_EQ(routingOf(2).aux, kModWheel);
    EXPECT_EQ(routingOf(2).destination, destinationOf(ModMatrixController::kMasterTuningID));
    EXPECT_DOUBLE_EQ(normalized(2, kModSlotAmount), 0.51);
    // The vibrato sets two sources, a destination and an amount, yet each ready-made assignment
    // adds just one step.
    EXPECT_EQ(undo().position(), 2u);
    undo().undo();
    tick();
    EXPECT_TRUE(row(2).isSlotEmpty());

    // A full matrix: nothing happens and nothing is recorded.
    for (int32_t slot = 0; slot < 64; ++slot)
        sender().sendModMatrixAssign(slot, kVelo, 0, -1);
    tick();
    // The size and not the position, so that a step added to the history would be noticed.
    const size_t steps = undo().size();
    matrixPage->createVelocityToAmp();
    EXPECT_EQ(undo().size(), steps);
}

TEST_F(ModMatrixPageTest, TheEditableCurveSwitchIsOneUndoGroup)
{
    setNormalized(0, kModSlotCurveIn, 0.25);
    tick();
    ModSlotMiniCurve* knob = row(0).getCurveView(0);
    ASSERT_NE(knob, nullptr);
    // A copy, since switching the curve on replaces what curveOf refers to.
    const LFOCurveData before = curveOf(0, 0);
    row(0).setEditableCurveEnabled(0, true);
    tick();
    EXPECT_TRUE(knob->editable);
    EXPECT_DOUBLE_EQ(normalized(0, kModSlotMainCurveData), 1.0);
    // The new curve starts with the knob's bend.
    EXPECT_EQ(curveOf(0, 0).numPoints, 1);
    // The knob's 0.25 appears as a curve value of 1 - 0.25 = 0.75.
    EXPECT_DOUBLE_EQ(curveOf(0, 0).curveVals[0], 0.75);
    // The new curve and the switch of the flag form one group, so a single undo takes back both.
    EXPECT_EQ(undo().position(), 1u);
    undo().undo();
    tick();
    EXPECT_FALSE(knob->editable);
    EXPECT_FALSE(curveOf(0, 0).differsFrom(before));

    // A published curve that already is the bent default records no curve step; the undo still
    // switches the flag back and closes the editor.
    undo().redo();
    tick();
    row(0).setEditableCurveEnabled(0, false);
    setNormalized(0, kModSlotCurveIn, 0.25);
    // The history starts empty again, so the undo below can only be that of the second switching
    // on.
    undo().clear();
    row(0).setEditableCurveEnabled(0, true);
    processor.controller().setParamNormalized(
        row(0).getParamIdForTag(ModSlotController::kOpenMainCurveEditTag), 1.0);
    // Taken after switching on: the undo has to leave this curve alone, because the group holds no
    // step for it.
    const LFOCurveData same = curveOf(0, 0);
    undo().undo();
    tick();
    EXPECT_DOUBLE_EQ(normalized(0, kModSlotMainCurveData), 0.0);
    EXPECT_DOUBLE_EQ(processor.controller().getParamNormalized(
                         row(0).getParamIdForTag(ModSlotController::kOpenMainCurveEditTag)),
                     0.0);
    EXPECT_FALSE(curveOf(0, 0).differsFrom(same));
}

TEST_F(ModMatrixPageTest, DroppingASourceOnASourceMenuIsOneStep)
{
    const auto bytes = ModSourceDragInfo::encode(kEnv2);
    auto drag =
        makeOwned<CDropSource>(bytes.data(), static_cast<uint32_t>(bytes.size()), IDataPackage::kBinary);
    // The source menu here is the auxiliary one, so the drop has to set aux and leave the main
    // source.
    ModSlotController& slot = row(0);
    EXPECT_EQ(slot.onDragEnter(slot.getAuxSourceMenu(), {drag, {}, {}}), DragOperation::Copy);
    const char text[] = "not a source";
    auto other = makeOwned<CDropSource>(text, static_cast<uint32_t>(sizeof(text)), IDataPackage::kText);
    // A package of text is refused at the entry already, so the pointer shows that nothing can be
    // dropped.
    EXPECT_EQ(slot.onDragEnter(slot.getAuxSourceMenu(), {other, {}, {}}), DragOperation::None);
    EXPECT_TRUE(slot.onDrop(slot.getAuxSourceMenu(), {drag, {}, {}}));
    tick();
    EXPECT_EQ(routingOf(0).aux, kEnv2);
    undo().undo();
    tick();
    EXPECT_EQ(routingOf(0).aux, 0);
}

// The knob has a zone in the middle of its travel where the value stays at 0.5, so that the
// straight curve is easy to hit.
TEST_F(ModMatrixPageTest, CurveKnobsDragThroughTheCatchZoneAndShiftDoesNotJump)
{
    ModSlotMiniCurve* knob = row(0).getCurveView(1);
    ASSERT_NE(knob, nullptr);
    // With t = up / 200 the value is 1.25 t below t = 0.4, stays at 0.5 up to 0.6, and is 1.25 (t
    // - 0.6) + 0.5 above. So 40 pixels give 0.25, 80 to 120 give 0.5, 160 give 0.75, and 260 is
    // held at 1.
    const struct
    {
        double up;
        double value;
    } steps[] = {{40, 0.25}, {80, 0.5}, {100, 0.5}, {120, 0.5}, {160, 0.75}, {200, 1.0}, {260, 1.0}};
    knob->setValueNormalized(0.f);
    CPoint down(10, 250);
    ASSERT_EQ(knob->onMouseDown(down, kLButton), kMouseEventHandled);
    EXPECT_TRUE(processor.controller().isParamBeingEdited(modSlotParamID(0, kModSlotAuxCurve)));
    for (const auto& step : steps) {
        CPoint at(10, 250 - step.up);
        knob->onMouseMoved(at, kLButton);
        EXPECT_NEAR(knob->getValueNormalized(), step.value, 1e-6) << step.up;
    }
    // The release is at the starting point, far from the last move, and must not change the value:
    // it is still 1.0 below.
    knob->onMouseUp(down, kLButton);
    EXPECT_FALSE(processor.controller().isParamBeingEdited(modSlotParamID(0, kModSlotAuxCurve)));
    EXPECT_DOUBLE_EQ(normalized(0, kModSlotAuxCurve), 1.0);

    // With Shift the whole drag covers two thirds of the travel; pressing it midway continues.
    knob->setValueNormalized(0.f);
    knob->onMouseDown(down, kLButton | kShift);
    CPoint top(10, 50);
    knob->onMouseMoved(top, kLButton | kShift);
    // With Shift the full travel is 300 pixels, so 200 pixels are t = 0.667 and the value is about
    // 0.583.
    EXPECT_NEAR(knob->getValueNormalized(), 1.25 * (200. / 300. - 0.6) + 0.5, 1e-6);
    knob->onMouseUp(top, kLButton);
    knob->setValueNormalized(0.f);
    knob->onMouseDown(down, kLButton);
    // These are 40, 41 and 71 pixels above the press at y 250.
    CPoint a(10, 210), b(10, 209), c(10, 179);
    knob->onMouseMoved(a, kLButton);
    const float before = knob->getValueNormalized();
    // Shift comes down one pixel later. Measuring the whole drag anew at 300 pixels would drop the
    // value from 0.25 to about 0.17; instead it stays within 0.01.
    knob->onMouseMoved(b, kLButton | kShift);
    EXPECT_NEAR(knob->getValueNormalized(), before, 0.01);
    knob->onMouseMoved(c, kLButton | kShift);
    // The 41 pixels so far keep their share of 200 and the next 30 count as a share of 300: 1.25
    // (0.205 + 0.1) = 0.38125.
    EXPECT_NEAR(knob->getValueNormalized(), 1.25 * (41. / 200. + 30. / 300.), 1e-6);
    knob->onMouseUp(c, kLButton);
}

TEST_F(ModMatrixPageTest, CurveKnobsDrawWhatTheSlotsModulateWith)
{
    ModSlotMiniCurve* knob = row(0).getCurveView(0);
    ASSERT_NE(knob, nullptr);
    const CRect size = knob->getViewSize();
    // Values on both sides of the middle, with 0.5 itself as the one that draws a straight line.
    for (const double value : {0.5, 0.1, 0.3, 0.75, 0.95}) {
        SCOPED_TRACE(value);
        knob->setValueNormalized(static_cast<float>(value));
        vgui::testing::RecordingDrawContext context(CRect(0, 0, 400, 300));
        knob->draw(&context);
        CColor stroke;
        // The loop keeps the colour of the last stroked path; filled paths are passed over.
        for (const auto& record : context.getRecords())
            if (record.op == vgui::testing::DrawRecord::Op::Path &&
                record.pathMode == CDrawContext::kPathStroked)
                stroke = record.color;
        EXPECT_EQ(stroke, value == 0.5 ? kStraightLine : kBentLine);
        // The engine shapes a source through the curve table row of the knob's value; the knob
        // draws step i of its n-step ramp at i / scale pixels.
        const int32_t row = std::clamp(static_cast<int32_t>(std::floor(value * 256. + 0.5)), 0, 255);
        const double scale = 2.;
        const auto points = MiniCurve::curvePoints(value, size.getWidth(), size.getHeight(), scale);
        // For a knob 26 wide at scale 2 this is 53 steps.
        const double steps = std::trunc(size.getWidth() * scale + 1.);
        for (size_t i = 1; i < points.size(); ++i) {
            EXPECT_DOUBLE_EQ(points[i].x, static_cast<double>(i) / scale);
            const double x = static_cast<double>(i) / steps;
            // Rounds to the nearest column, counted from one, and shifts it to count from zero.
            // The lower bound is for small x, where rounding gives 0 and the shift would give -1.
            const auto column =
                std::clamp(static_cast<int32_t>(std::lround(x * CurveShapeTable::kColumns)) - 1, 0,
                           CurveShapeTable::kColumns - 1);
            const double shaped = CurveShapeTable::instance().valueDouble(row, column);
            // Pixel rows grow downwards, so a shaped value of 1 is at the top edge. One pixel of
            // difference is allowed.
            EXPECT_NEAR(points[i].y, (1. - shaped) * size.getHeight(), 1.) << x;
        }
    }

    // With its free-form curve on the knob shows that curve and does not turn, but still opens
    // the editor on a double click.
    setNormalized(0, kModSlotMainCurveData, 1.0);
    EXPECT_TRUE(knob->editable);
    vgui::testing::RecordingDrawContext context(CRect(0, 0, 400, 300));
    knob->draw(&context);
    EXPECT_NE(knob->getThumbnail(), nullptr);
    const float value = knob->getValueNormalized();
    CPoint down(10, 100);
    // The answer tells the frame to send no moves and no release, so a press cannot turn into a
    // drag.
    EXPECT_EQ(knob->onMouseDown(down, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(knob->getValueNormalized(), value);
    const vst3::ParamID editor = row(0).getParamIdForTag(ModSlotController::kOpenMainCurveEditTag);
    EXPECT_EQ(knob->onMouseDown(down, CButtonState(kLButton | kDoubleClick)),
              kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_DOUBLE_EQ(processor.controller().getParamNormalized(editor), 1.0);
}

TEST_F(ModMatrixPageTest, TheWheelTurnsACurveKnobOnlyWhenThePreferenceAllowsIt)
{
    ModSlotMiniCurve* knob = row(0).getCurveView(1);
    ASSERT_NE(knob, nullptr);
    Prefs& prefs = Prefs::instance();
    // Preferences are shared by the process; the user's or an earlier test's value is put back at
    // the end.
    const bool saved = prefs.getBool(Prefs::Bool::EnableMousewheelToControls);
    for (const bool on : {false, true}) {
        prefs.setBool(Prefs::Bool::EnableMousewheelToControls, on);
        knob->setValueNormalized(0.5f);
        MouseWheelEvent event;
        event.deltaY = 2.;
        knob->onMouseWheelEvent(event);
        EXPECT_EQ(event.consumed, on);
        // One wheel unit is 1/128 of the range, so two units take 0.5 to 0.515625. The wheel has
        // no catch zone: the value leaves the middle at once.
        EXPECT_FLOAT_EQ(knob->getValueNormalized(), on ? 0.5f + 2.f / 128.f : 0.5f);
    }
    prefs.setBool(Prefs::Bool::EnableMousewheelToControls, saved);
}

TEST_F(ModMatrixPageTest, TheDestinationMenuOffersWhatTheRoutingMakesMeaningful)
{
    ModSlotController& slot = row(0);
    VellAdvancedOptionMenu* menu = slot.getDestinationMenu();
    auto& controller = processor.controller();
    const auto& ids = controller.getModDestinationIDs();
    // Tells whether the menu has at least one parameter of the module, counted from zero, so
    // ("Env", 1) is envelope 2. The menu is rebuilt on each call because its entries depend on the
    // routing at that moment. An entry's tag is its index in the destination list, and places in
    // that list without a parameter are skipped.
    const auto offered = [&](const char* type, int32_t module) {
        slot.buildDestinationMenu(menu);
        for (size_t d = 0; d < ids.size(); ++d) {
            const char* t = ids[d] == kNoParamID ? nullptr : controller.getModuleTypeName(ids[d]);
            if (t && std::strcmp(t, type) == 0 && controller.getModuleIndex(ids[d]) == module &&
                findTag(*menu, static_cast<int32_t>(d)))
                return true;
        }
        return false;
    };

    // Without a destination "Off" is checked and no submenu.
    slot.buildDestinationMenu(menu);
    EXPECT_EQ(menu->getEntry(0)->getTitle(), "Off");
    EXPECT_TRUE(menu->getEntry(0)->isChecked());
    for (int32_t i = 1; i < menu->getNbEntries(); ++i)
        EXPECT_FALSE(menu->getEntry(i)->isChecked()) << menu->getEntry(i)->getTitle();
    EXPECT_EQ(menu->getEntry(menu->getNbEntries() - 1)->getTitle(), "Global");

    // Envelope 1 always; envelope 2 while a slot uses it; an LFO not through its Y output.
    EXPECT_TRUE(offered("Env", 0));
    EXPECT_FALSE(offered("Env", 1));
    // Being the auxiliary source of a slot without a destination is already enough to count as
    // used.
    route(5, 0, kEnv2, -1);
    EXPECT_TRUE(offered("Env", 1));
    EXPECT_FALSE(offered("LFO", 2));
    // Source 41 is a Y output, and it leaves the LFO out of the menu; the next route gives the
    // same slot the LFO's main output, and then it is offered.
    route(6, 39 + 2, 0, -1);
    EXPECT_FALSE(offered("LFO", 2));
    route(6, kLFO1 + 2, 0, -1);
    EXPECT_TRUE(offered("LFO", 2));

    // A mod slot's parameters while its main editable curve is on.
    EXPECT_FALSE(offered("ModSlot", 9));
    // Slot 9 itself has no routing here: the flag alone brings its parameters into the menu.
    setNormalized(9, kModSlotMainCurveData, 1.0);
    EXPECT_TRUE(offered("ModSlot", 9));

    // The present destination stays, checked, and its unit's entry is checked.
    const int32_t amp = destinationOf(ModMatrixController::kVoiceAmpID);
    route(0, kVelo, 0, amp);
    slot.buildDestinationMenu(menu);
    std::vector<std::string> path;
    CMenuItem* item = findTag(*menu, amp, &path);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isChecked());
    EXPECT_FALSE(menu->getEntry(0)->isChecked());
    for (const auto& entry : menu->getItems()) {
        // The first title of the path is the entry in the top level through which the destination
        // is reached.
        if (entry->getTitle() == path.front()) {
            EXPECT_TRUE(entry->isChecked());
        }
    }
}

TEST_F(ModMatrixPageTest, TheCurveKnobsMenuSwitchesTheEditableCurveAndTheEditor)
{
    ModSlotMiniCurve* knob = row(0).getCurveView(0);
    ASSERT_NE(knob, nullptr);
    const vst3::ParamID editor = row(0).getParamIdForTag(ModSlotController::kOpenMainCurveEditTag);
    // The first turn switches the curve on and the second switches it off again, each with a menu
    // made for the state at that time.
    for (const bool editable : {false, true}) {
        SCOPED_TRACE(editable);
        // The new menu comes with a reference that owned() takes over, so it is released at the
        // end of each turn.
        auto menu = owned(row(0).createContextMenu(knob, {}, {}));
        ASSERT_NE(menu, nullptr);
        ASSERT_GE(menu->getNbEntries(), 2);
        EXPECT_EQ(menu->getEntry(1)->getTitle(), "Editable Curve");
        EXPECT_EQ(menu->getEntry(1)->isChecked(), editable);
        const auto titles = this->titles(*menu);
        // Exactly one, so the row must not add a second entry beside one that the menu already
        // has.
        EXPECT_EQ(std::count(titles.begin(), titles.end(), "Reset Control"), 1);
        auto* toggle = dynamic_cast<LambdaMenuItem*>(menu->getEntry(1));
        ASSERT_NE(toggle, nullptr);
        // Runs the entry's action directly, without opening the menu.
        toggle->getFunction()();
        EXPECT_DOUBLE_EQ(normalized(0, kModSlotMainCurveData), editable ? 0.0 : 1.0);
        // The editor follows the switch: it opens when the free-form curve is turned on and closes
        // when it is turned off.
        EXPECT_DOUBLE_EQ(processor.controller().getParamNormalized(editor), editable ? 0.0 : 1.0);
    }
    // The row's help texts name their slot.
    EXPECT_EQ(row(6).transformHelpText("Slot ? amount"), "Slot 7 amount");
}

// The product's "ModMatrix" page with its "ModSlot" rows, from the templates with the default
// skin's art: twelve slots in use, each with a routing, bent knobs and an edited main curve.
TEST_F(ModMatrixPageTest, TheProductMatrixWithTwelveUsedSlotsAsDrawn)
{
    ModMatrixController* shown = nullptr;
    page_test::ProductPage product("ModMatrix", {kModSlotWidth, kModMatrixHeight},
                                   productMatrixFactory(shown));
    ASSERT_NE(product.view, nullptr);
    ASSERT_NE(shown, nullptr);

    const int32_t sources[12] = {kLFO1, kEnv2, kVelo, kModWheel, 7, 8, 2, 4, 25, 26, 9, 27};
    // Most rows without an aux source, some scaled by the wheel, aftertouch or a macro.
    const int32_t auxSources[12] = {0, kModWheel, 0, 0, 18, 0, 0, kModWheel, 0, 0, 28, 0};
    // Used in turn by slot number modulo 4, so slots 0, 4 and 8 share the first one.
    const vst3::ParamID destinations[4] = {ModMatrixController::kVoiceAmpID,
                                           ModMatrixController::kMasterTuningID, 2000003, 2001004};
    for (int32_t slot = 0; slot < 12; ++slot) {
        const int32_t destination = destinationOf(destinations[slot % 4]);
        // The index is negative for a parameter that is not a destination; the number printed on
        // failure names it.
        ASSERT_GE(destination, 0) << destinations[slot % 4];
        fillSlot(slot, sources[slot], destination, auxSources[slot]);
    }
    // fillSlot ticks the fixture's own page and not this second one, so the product page and its
    // rows get their frame by hand before the picture is taken.
    shown->onAnimationTick();
    for (const auto& slotRow : shown->getSlotControllers())
        slotRow->onAnimationTick();
    product.harness.advance(1);
    ASSERT_EQ(shown->getListView()->rows.size(), 64u);
    // The comparison answers with a text, and an empty one means that the picture matches within
    // the tolerance.
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-mod-matrix-12-slots", product.image(),
                                               panel_images::textTolerance()),
              "");
}

// Every knob, switch and button of the product's row draws a whole frame of its skin art (a
// bitmap cut to the view's size shows only a corner of a frame), and the options menu, which
// shows no entry's text, draws its own labelled button.
TEST_F(ModMatrixPageTest, TheProductRowsControlsAndOptionsMenuDrawWholeFramesOfTheirArt)
{
    ModMatrixController* shown = nullptr;
    page_test::ProductPage product("ModMatrix", {kModSlotWidth, kModMatrixHeight},
                                   productMatrixFactory(shown));
    ASSERT_NE(shown, nullptr);
    ASSERT_FALSE(shown->getListView()->rows.empty());

    int checked = 0;
    // A std::function, because the lambda calls itself for the children. Containers are passed
    // through and not checked themselves.
    const std::function<void(CView&)> visit = [&](CView& view) {
        if (auto* container = view.asViewContainer()) {
            for (uint32_t i = 0; i < container->getNbViews(); ++i)
                visit(*container->getView(i));
            return;
        }
        auto* control = dynamic_cast<CControl*>(&view);
        // Menus, curve knobs and meters are left out, since the check is for controls that show a
        // frame of a bitmap.
        if (!control || dynamic_cast<COptionMenu*>(control) || dynamic_cast<MiniCurve*>(control) ||
            dynamic_cast<ValueMeter*>(control))
            return;
        SCOPED_TRACE(control->getTag());
        CBitmap* art = control->getDrawBackground();
        // A failure here leaves just this call of the lambda, and the control is then missing from
        // the count below as well.
        ASSERT_NE(art, nullptr);
        const CRect size = control->getViewSize();
        EXPECT_DOUBLE_EQ(art->getWidth(), size.getWidth());
        const auto* knob = dynamic_cast<VellAnimKnob*>(control);
        // An animated knob knows the height of one frame. For the other controls the art is taken
        // as two frames stacked on each other, so one is half its height.
        const double frameHeight = knob ? knob->getHeightOfOneImage() : art->getHeight() / 2.;
        EXPECT_DOUBLE_EQ(frameHeight, size.getHeight());
        ++checked;
    };
    visit(*shown->getListView()->rows[0]);
    // Five knobs, five switches and the reset button.
    EXPECT_EQ(checked, 11);

    VellAdvancedOptionMenu* options = nullptr;
    product.view->asViewContainer()->forEachChild([&](CView* child) {
        if (auto* menu = dynamic_cast<VellAdvancedOptionMenu*>(child))
            options = menu;
    });
    ASSERT_NE(options, nullptr);
    // Called as if the menu were about to open, so the checks below also hold once its entries
    // have been filled in.
    shown->onOptionMenuPrePopup(options);
    ASSERT_NE(options->getDrawBackground(), nullptr);
    EXPECT_DOUBLE_EQ(options->getDrawBackground()->getWidth(), options->getWidth());
    EXPECT_DOUBLE_EQ(options->getFrameHeight(), options->getHeight());
    product.harness.advance(1);
    const auto image = product.image();
    // The menu is a direct child of the page's view, so its rectangle is used as pixel coordinates
    // of the image.
    const CRect area = options->getViewSize();
    int lightPixels = 0;
    for (int y = static_cast<int>(area.top); y < static_cast<int>(area.bottom); ++y)
        for (int x = static_cast<int>(area.left); x < static_cast<int>(area.right); ++x) {
            const CColor& c = image.at(x, y);
            // Adds one for a pixel that is bright in all three channels. More than 60 of them show
            // that the label was really drawn and not just a dark button.
            lightPixels += c.red > 150 && c.green > 150 && c.blue > 150;
        }
    EXPECT_GT(lightPixels, 60);
}

}  // namespace mod_matrix_page_test
