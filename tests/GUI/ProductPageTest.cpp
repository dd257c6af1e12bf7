// The product page base on a controller connected to a processor: dropped modulation sources and
// their undo steps, controls that edit a mod slot, which sources may modulate what, the value
// tooltip and hover help, the live modulation display and stepping through a list.
#include "tests/GUI/PageFixture.h"
#include "tests/Controller/RecordingPresenter.h"

#include "resources/skin/SkinArt.h"
#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/Prefs.h"
#include "source/Parameters/NorvaParameter.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Views/MyCToolTip.h"
#include "source/GUI/Views/VectorControls.h"
#include "source/GUI/Views/VellFader.h"
#include "source/GUI/Views/VellKnob.h"

using namespace vgui;
using page_test::PageFixture;

namespace {

// Source numbers as the matrix publishes them. Neighbours follow by counting on, so kLFO1 + 1 is
// LFO 2 and kMacro1 + 1 is Macro 2, while 0 marks a slot without a source.
constexpr int32_t kLFO1 = 6;
constexpr int32_t kEnv2 = 3;
constexpr int32_t kMacro1 = 25;

// The bare page that the tests add their controls to. The order of adding matters, because
// viewAt() finds the controls by their index in it.
UIViewNode pageNode()
{
    return view("CViewContainer").size(400, 300).sub("Page");
}

// Packs a source number in the binary form that a drop target decodes. The caller has to hold the
// returned pointer for as long as an event refers to the drag.
SharedPointer<CDropSource> dragOf(int32_t source)
{
    auto drag = makeOwned<CDropSource>();
    const auto bytes = ModSourceDragInfo::encode(source);
    drag->add(bytes.data(), static_cast<uint32_t>(bytes.size()), IDataPackage::kBinary);
    return drag;
}

// One processor serves the whole suite, so parameter values, preferences and undo history outlive
// a test. The constructor resets only what it names; a test that changes anything else, such as an
// oscillator type or a macro, has to put it back itself.
struct ProductPageTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    ProductPageTest()
    {
        Prefs::instance().setBool(Prefs::Bool::ModAssignmentsAutoRange, true);
        Prefs::instance().setBool(Prefs::Bool::ShowValueTips, true);
        clearMatrix();
        auto& undo = processor.controller().getUndoManager();
        while (undo.canUndo())
            undo.undo();
        // Read after the history has been wound back. Tests compare with this value plus their own
        // steps, so they don't depend on what earlier tests recorded.
        undoBase = undo.position();
        // Lets the controller hear that the slots were cleared. Until then the search for a free
        // slot may pass over them, and tests that expect slot 0 first would fail.
        poll();
    }
    ~ProductPageTest() override { clearMatrix(); }

    void clearMatrix()
    {
        for (int32_t slot = 0; slot < NorvaSubController::kNumModSlots; ++slot)
            resetModSlotParams(&processor.controller().messageSender(), &processor.controller(), slot);
        // A drop leaves its source selected, and the selection is a parameter that survives the
        // test, so it is taken back together with the slots.
        selectSource(0);
    }
    void selectSource(int32_t source)
    {
        // ASSERT_NE leaves the function with a plain return, which is why this is a void helper. A
        // failure ends only the helper, not the test that called it.
        auto* parameter = processor.controller().getParameterObject(NorvaSubController::kSelectedModSourceID);
        ASSERT_NE(parameter, nullptr);
        processor.controller().setParamNormalized(NorvaSubController::kSelectedModSourceID,
                                                  parameter->toNormalized(source));
    }
    // The controller's tick: the processor answers with what changed, "ModMatrixChanged" included.
    void poll() { processor.controller().messageSender().sendPollForMessages(); }
    // Reads the routing the processor has published, not the controller's copy, so a change shows
    // here before poll() has run.
    int32_t sourceOf(int32_t slot) { return processor.matrix().publishedSources().main[slot].load(); }
    // The controller's normalized value of one slot parameter. For an amount, 0.5 means none, and
    // values above it modulate upwards.
    double slotValue(int32_t slot, int32_t index)
    {
        return processor.controller().getParamNormalized(modSlotParamID(slot, index));
    }
    // The first modulatable destination of the "Global" module: its index is the page's tag.
    int32_t modulatedTag()
    {
        auto& controller = processor.controller();
        // The list can hold kNoParamID entries and IDs without a module name, so both are ruled
        // out before strcmp. The condition on the default matters too: the test of assigned
        // amounts asserts it again before using its table.
        for (vst3::ParamID id : controller.getModDestinationIDs()) {
            const char* type = id == kNoParamID ? nullptr : moduleTypeFromParamID(id);
            auto* parameter = dynamic_cast<NorvaParameter*>(controller.getParameterObject(id));
            if (type && std::strcmp(type, "Global") == 0 && parameter && parameter->isModulatable() &&
                parameter->getInfo().defaultNormalizedValue != 0.5)
                return controller.getModuleParamIndex(id);
        }
        return -1;
    }
    // A page with a knob and a fader on a modulatable parameter.
    void buildVolumePage(UIViewNode extra = view("CView").size(1, 1))
    {
        // Has to come before the description is built, since the tag "Mod" takes its number from
        // here. Tests turn the same number into a parameter ID with idOf().
        kModTag = modulatedTag();
        ASSERT_NE(kModTag, -1);
        vgui::UIDescriptionBuilder builder;
        tags(builder)
            .tag("Mod", kModTag)
            .tpl("Page", pageNode()
                             .add(view("VellKnob").at(10, 10).size(40, 40).attr("control-tag", "Mod"))
                             .add(view("VellFader").at(60, 10).size(20, 100).attr("control-tag", "Mod"))
                             .add(std::move(extra)));
        // Runs when the page's sub-controller is wanted. Keeping the pointer lets the tests call
        // the controller directly instead of only through its views.
        build(builder, [this](std::string_view, vgui::IController* parent) {
            page = new NorvaSubController(parent, &processor.controller(), &description, &harness.runLoop());
            return page;
        });
        ASSERT_NE(viewAt<VellKnob>(0), nullptr);
        ASSERT_NE(viewAt<VellFader>(1), nullptr);
    }
    // Plays a whole drag on a view and returns the target's answer. True means the drop was
    // handled, not that a slot was filled: a repeated source and a full matrix also give true.
    bool drop(CView* view, int32_t source)
    {
        auto target = view->getDropTarget();
        if (!target)
            return false;
        // The event data gets only a raw pointer, so this local keeps the package alive until
        // onDrop has returned.
        auto drag = dragOf(source);
        DragEventData data{drag.get(), {}, {}};
        target->onDragEnter(data);
        return target->onDrop(data);
    }

    size_t undoBase = 0;
    int32_t kModTag = -1;
};

}  // namespace

TEST_F(ProductPageTest, ADroppedSourceTakesAFreeSlotAsOneUndoStepThatUndoRestores)
{
    buildVolumePage();
    auto* knob = viewAt<VellKnob>(0);
    const vst3::ParamID volume = idOf(kModTag);
    // Leaves 0.75 of the range above the value, which makes the expected amount easy to tell from
    // the default of 0.5 and the full 1.0.
    setNormalized(kModTag, 0.25);

    // Refused drags change nothing.
    for (int32_t refused : {-1, 0, 60, 123})
        EXPECT_FALSE(drop(knob, refused)) << refused;
    EXPECT_EQ(sourceOf(0), 0);

    ASSERT_TRUE(drop(knob, kLFO1));
    EXPECT_EQ(sourceOf(0), kLFO1);
    EXPECT_EQ(processor.controller().getModSlotDestinationID(0), volume);
    // The way from 0.25 to 1 is 0.75, and an amount starts from 0.5 as zero with half the scale
    // above it: 0.5 + 0.75 / 2 = 0.875.
    EXPECT_DOUBLE_EQ(slotValue(0, kModSlotAmount), 0.875) << "auto range from 0.25 to the top";
    // Source, destination and amount have all changed, yet the position moves by one, so a single
    // undo takes the whole drop back.
    EXPECT_EQ(processor.controller().getUndoManager().position(), undoBase + 1);
    EXPECT_EQ(page->getSelectedModSource(), kLFO1) << "the dropped source's tab is shown";

    // The same source again is ignored; another one takes the next slot.
    EXPECT_TRUE(drop(knob, kLFO1));
    EXPECT_EQ(sourceOf(1), 0);
    EXPECT_TRUE(drop(knob, kEnv2));
    EXPECT_EQ(sourceOf(1), kEnv2);

    auto& undo = processor.controller().getUndoManager();
    // Three drops were accepted, but two undos empty both slots: the first removes Env 2, the
    // second LFO 1. The repeated LFO 1 drop therefore left no step of its own.
    undo.undo();
    EXPECT_EQ(sourceOf(1), 0);
    undo.undo();
    EXPECT_EQ(sourceOf(0), 0);
    EXPECT_EQ(processor.controller().getModSlotDestinationID(0), kNoParamID);
    EXPECT_DOUBLE_EQ(slotValue(0, kModSlotAmount), 0.5);
    // Redo replays the step undone last, which is the LFO 1 drop, and has to bring back its amount
    // along with the routing.
    undo.redo();
    EXPECT_EQ(sourceOf(0), kLFO1);
    EXPECT_DOUBLE_EQ(slotValue(0, kModSlotAmount), 0.875);
}

TEST_F(ProductPageTest, AFullMatrixAlertsAndChangesNothing)
{
    buildVolumePage();
    const auto& sender = processor.controller().messageSender();
    const int32_t destination = processor.destinationOf("Global", 0);
    ASSERT_GE(destination, 0);
    // The slots are filled by messages to the processor and not by drops. This records no undo
    // steps, so the position can still be compared with undoBase at the end.
    for (int32_t slot = 0; slot < NorvaSubController::kNumModSlots; ++slot)
        sender.sendModMatrixAssign(slot, 1, 0, destination);
    poll();
    ASSERT_EQ(processor.controller().findFreeModSlot(), -1);
    RecordingPresenter presenter;
    // The presenter lives on the stack while the controller outlives the test. It is removed right
    // after the drop, ahead of the assertions that could leave the test early.
    processor.controller().addDialogPresenter(&presenter);
    EXPECT_TRUE(drop(viewAt<VellKnob>(0), kLFO1));
    processor.controller().removeDialogPresenter(&presenter);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].style, DialogRequest::kAlert);
    EXPECT_EQ(presenter.shown[0].title, "The Mod Matrix is Full");
    EXPECT_EQ(presenter.shown[0].message,
              "Assignment cannot be made because all mod matrix slots are in use.");
    EXPECT_EQ(processor.controller().getUndoManager().position(), undoBase);
    // Every slot still has source 1, so the refused drop has not replaced an existing assignment
    // to make room.
    for (int32_t slot = 0; slot < NorvaSubController::kNumModSlots; ++slot)
        EXPECT_EQ(sourceOf(slot), 1) << slot;
}

// A slot cleared by an earlier step of the same operation looks free in the processor's routing at
// once; it stays out of the search until the processor has reported the change, so the undo steps
// of one operation never refer to the same slot.
TEST_F(ProductPageTest, ASlotGivenARoutingStaysTakenUntilTheProcessorReportsTheChange)
{
    buildVolumePage();
    auto& controller = processor.controller();
    const int32_t destination = processor.destinationOf("Global", 0);
    ASSERT_GE(destination, 0);
    controller.messageSender().sendModMatrixAssign(0, 1, 0, destination);
    poll();
    ASSERT_EQ(sourceOf(0), 1);

    // No poll() follows on purpose. The processor already shows slot 0 without a source, but the
    // controller has not been told, and the search has to answer 1.
    resetModSlotParams(&controller.messageSender(), &controller, 0);
    ASSERT_EQ(sourceOf(0), 0);
    EXPECT_EQ(controller.findFreeModSlot(), 1);
    ASSERT_TRUE(drop(viewAt<VellKnob>(0), kLFO1));
    EXPECT_EQ(sourceOf(1), kLFO1);
    // Slot 0 is still waiting for its report and slot 1 has just been given LFO 1, so the next
    // free one is 2.
    EXPECT_EQ(controller.findFreeModSlot(), 2);

    poll();
    // After the report slot 0 is offered again, ahead of slot 2, because the search returns the
    // lowest free slot.
    EXPECT_EQ(controller.findFreeModSlot(), 0);
    ASSERT_TRUE(drop(viewAt<VellKnob>(0), kEnv2));
    EXPECT_EQ(sourceOf(0), kEnv2);
}

TEST_F(ProductPageTest, ControlKindsEditTheSlotOfTheSelectedSource)
{
    buildVolumePage();
    auto* knob = viewAt<VellKnob>(0);
    const vst3::ParamID volume = idOf(kModTag);
    setNormalized(kModTag, 0.4);
    ASSERT_TRUE(drop(knob, kLFO1));
    auto& undo = processor.controller().getUndoManager();
    const size_t afterDrop = undo.position();

    // Kind 1 without a slot for the selected source edits the knob's own parameter.
    knob->setKind(1);
    selectSource(kEnv2);
    // Only LFO 1 was dropped, so with Env 2 selected there is no slot whose amount the knob could
    // edit.
    EXPECT_EQ(page->getTagForControl(knob), -1);
    selectSource(kLFO1);
    // 6000000 is the parameter ID of slot 0's amount. The tag follows the selected source, so
    // selecting another tab redirects the same knob.
    EXPECT_EQ(page->getTagForControl(knob), 6000000);
    // Back to the ordinary kind, so that the calls below reach the slot through the kind passed to
    // sendAsKind() and not through the knob's own setting.
    knob->setKind(0);

    knob->setValueNormalized(0.7f);
    // Drops the calls recorded so far; gesture() below then sees just the begin, perform and end
    // of this one edit.
    clearCalls();
    knob->sendAsKind(1);
    // The knob holds its value as a float, so 0.7 arrives slightly off and needs the wider
    // tolerance.
    EXPECT_NEAR(slotValue(0, kModSlotAmount), 0.7, 1e-6);
    EXPECT_NEAR(processor.controller().getParamNormalized(volume), 0.4, 1e-9) << "the knob's own value stays";
    EXPECT_EQ(gesture(6000000), "begin perform:0.7 end");

    // Kind 3 toggles the bypass as one step; undoing toggles it back.
    const vst3::ParamID bypass = modSlotParamID(0, kModSlotBypass);
    const size_t beforeBypass = undo.position();
    // The knob still stands at 0.7, but this kind ignores the position and flips the bypass from 0
    // to 1.
    knob->sendAsKind(3);
    EXPECT_EQ(processor.plain(bypass), 1.0);
    EXPECT_EQ(undo.position(), beforeBypass + 1);
    undo.undo();
    EXPECT_EQ(processor.plain(bypass), 0.0);
    // The amount edit may or may not have added a step after the drop. The check only makes sure
    // that it took none away.
    EXPECT_GE(beforeBypass, afterDrop);
}

TEST_F(ProductPageTest, WhichSourcesMayModulateWhat)
{
    buildVolumePage();
    auto& controller = processor.controller();
    // Oscillators lie 1000 apart in the parameter IDs. The type is given as a plain number: in the
    // rows below 0 is wavetable, 1 multisample, 2 sample, 3 granular and 4 spectral.
    const auto oscType = [&](int32_t osc, double type) {
        auto* parameter = controller.getParameterObject(101000033 + 1000 * osc);
        ASSERT_NE(parameter, nullptr);
        controller.setParamNormalized(101000033 + 1000 * osc, parameter->toNormalized(type));
    };
    struct Row
    {
        const char* what;
        double oscType;
        int32_t source;
        vst3::ParamID id;
        bool allowed;
    };
    // The same parameter may be allowed or refused depending on the oscillator type. ID 1000010
    // accepts LFO 1 for a sample or multisample but not for a wavetable. A macro can't modulate
    // its own knob, though two macros may modulate each other.
    const Row rows[] = {
        {"Macro 1 on its own knob", 0, kMacro1, 7000000, false},
        {"Macro 1 on Macro 2", 0, kMacro1, 7001000, true},
        {"Macro 2 on Macro 1", 0, kMacro1 + 1, 7000000, true},
        {"sample position", 2, kLFO1, 1000016, false},
        {"sample start", 2, kLFO1, 1000010, true},
        {"wavetable start", 0, kLFO1, 1000010, false},
        {"wavetable random start", 0, kLFO1, 1000030, false},
        {"wavetable coarse pitch", 0, kLFO1, 1000006, true},
        {"multisample start", 1, kLFO1, 1000010, true},
        {"multisample end", 1, kLFO1, 1000011, false},
        {"granular unison warp", 3, kLFO1, 1000031, false},
        {"spectral position", 4, kLFO1, 1000016, true},
        {"a global parameter", 0, kLFO1, idOf(kModTag), true},
    };
    for (const auto& row : rows) {
        oscType(0, row.oscType);
        EXPECT_EQ(page->canModulateParam(row.source, row.id), row.allowed) << row.what;
    }
    // The fixture does not reset oscillator types, so the wavetable type is put back for the tests
    // that follow.
    oscType(0, 0);
}

TEST_F(ProductPageTest, AssignedAmountsFollowAutoRangeAndTransfer)
{
    buildVolumePage();
    auto& controller = processor.controller();
    const vst3::ParamID volume = idOf(kModTag);
    // A slot's destination is sent as a position in this list, not as a parameter ID, and the
    // assignment below needs both for the same parameter.
    const int32_t destination =
        static_cast<int32_t>(std::find(controller.getModDestinationIDs().begin(),
                                       controller.getModDestinationIDs().end(), volume) -
                             controller.getModDestinationIDs().begin());
    // A failed search would give a position equal to the list's size, which is caught here before
    // it is used.
    ASSERT_LT(static_cast<size_t>(destination), controller.getModDestinationIDs().size());
    ASSERT_NE(controller.getParameterObject(volume)->getInfo().defaultNormalizedValue, 0.5);
    struct Row
    {
        double value;
        bool autoRange;
        bool transfer;
        double amount;
        double bipolar;
        double valueAfter;
    };
    // Auto range gives 0.5 + (1 - value) / 2, so 0.25 becomes 0.875. At 1.0 nothing is left above,
    // and the amount is 0.501, just over zero. At 0.5 the slot turns bipolar with the full amount,
    // reaching both ends. Transfer moves the value into the amount: 0.8 becomes 0.5 + 0.8 / 2 =
    // 0.9 and the parameter drops to 0.
    const Row rows[] = {
        {0.25, true, false, 0.875, 0.0, 0.25}, {1.0, true, false, 0.501, 0.0, 1.0},
        {0.5, true, false, 1.0, 1.0, 0.5},     {0.25, false, false, 1.0, 0.0, 0.25},
        {0.8, true, true, 0.9, 0.0, 0.0},      {0.0, true, true, 0.5, 0.0, 0.0},
    };
    for (const auto& row : rows) {
        Prefs::instance().setBool(Prefs::Bool::ModAssignmentsAutoRange, row.autoRange);
        controller.setParamNormalized(volume, row.value);
        // The slot is passed in, so no search takes place and each row can reuse slot 5 without
        // polling in between.
        NorvaSubController::applyModSourceAssignment(&controller.messageSender(), &controller, kLFO1, volume,
                                                     destination, 5, row.transfer);
        EXPECT_NEAR(slotValue(5, kModSlotAmount), row.amount, 1e-9) << row.value;
        EXPECT_EQ(slotValue(5, kModSlotBipolar), row.bipolar) << row.value;
        EXPECT_EQ(controller.getParamNormalized(volume), row.valueAfter) << row.value;
        // Returns the slot to its defaults, so that the bipolar flag set by the 0.5 row can't leak
        // into the next one.
        resetModSlotParams(&controller.messageSender(), &controller, 5);
    }
}

TEST_F(ProductPageTest, AClipParameterSwitchesItsLFOToFreeAndUndoPutsTheModeBack)
{
    buildVolumePage();
    auto& controller = processor.controller();
    const vst3::ParamID mode = 104001005;  // LFO 2
    // Takes the first destination that belongs to the "Arp" module. The module name may be null,
    // so it is replaced by a string before strcmp, which must not be given null. Without a match
    // the result is kNoParamID, and the assertion below stops the test.
    const vst3::ParamID clipParam = [&] {
        for (vst3::ParamID id : controller.getModDestinationIDs())
            if (id != kNoParamID &&
                std::strcmp(moduleTypeFromParamID(id) ? moduleTypeFromParamID(id) : "", "Arp") == 0)
                return id;
        return kNoParamID;
    }();
    ASSERT_NE(clipParam, kNoParamID);
    // The mode has to start away from Free, or the switch could not be seen. Normalized 1.0 is
    // plain value 2, which the undo has to bring back.
    controller.setParamNormalized(mode, 1.0);  // Envelope
    NorvaSubController::assignModSource(&controller.messageSender(), &controller, kLFO1 + 1, clipParam,
                                        &controller.getUndoManager(), false);
    EXPECT_EQ(processor.plain(mode), 0.0);
    // One undo reverts both the mode change and the new slot, so the two must be recorded in the
    // same step.
    controller.getUndoManager().undo();
    EXPECT_EQ(processor.plain(mode), 2.0);
    EXPECT_EQ(sourceOf(0), 0);
}

TEST_F(ProductPageTest, UndoingARemovalRestoresSourceDestinationValuesAndCurve)
{
    buildVolumePage();
    auto& controller = processor.controller();
    ASSERT_TRUE(drop(viewAt<VellKnob>(0), kLFO1));
    const vst3::ParamID volume = idOf(kModTag);
    const double amount = slotValue(0, kModSlotAmount);
    // Moves the output away from its default of 1.0. Otherwise a restored slot could not be told
    // from one that was merely reset.
    controller.setParamNormalized(modSlotParamID(0, kModSlotOut), 0.3);
    // The -1 stands where a source number would go: the LFO 1 slot is removed by its destination
    // alone, without naming its source.
    page->removeModulators(-1, volume);
    EXPECT_EQ(sourceOf(0), 0);
    EXPECT_EQ(slotValue(0, kModSlotOut), 1.0);
    controller.getUndoManager().undo();
    EXPECT_EQ(sourceOf(0), kLFO1);
    EXPECT_EQ(controller.getModSlotDestinationID(0), volume);
    EXPECT_DOUBLE_EQ(slotValue(0, kModSlotAmount), amount);
    EXPECT_NEAR(slotValue(0, kModSlotOut), 0.3, 1e-9);
}

TEST_F(ProductPageTest, TheAmountTooltipShowsSourceDestinationAndRangeAndHidesAfterTenTicks)
{
    buildVolumePage();
    auto& controller = processor.controller();
    auto* knob = viewAt<VellKnob>(0);
    const vst3::ParamID volume = idOf(kModTag);
    controller.setParamNormalized(volume, 0.2);
    ASSERT_TRUE(drop(knob, kLFO1));
    auto* amount = controller.getParameterObject(6000000);
    // 50 is the plain amount in percent. From a value of 0.2 it reaches 0.2 + 0.5 = 0.7, the upper
    // end expected in the tooltip.
    controller.setParamNormalized(6000000, amount->toNormalized(50.0));
    // Formats with the destination's own text conversion, so the expected strings hold for
    // whichever parameter modulatedTag() has picked.
    const auto text = [&](double normalized) {
        return VellSubController::getParamStringByValueUtf8(volume, normalized, &controller);
    };
    const auto title = VellSubController::getParamStringByValueUtf8(volume, 0.2, &controller);

    page->showParamTooltip(6000000, knob);
    MyCToolTip* tooltip = page->getTooltipView();
    ASSERT_NE(tooltip, nullptr);
    ASSERT_EQ(tooltip->getLines().size(), 2u);
    // Compares only the start of the title, the source name followed by a UTF-8 right arrow. The
    // destination's name after it is left open.
    EXPECT_EQ(tooltip->getLines()[0].first.rfind("LFO 1\xE2\x86\x92", 0), 0u) << tooltip->getLines()[0].first;
    EXPECT_EQ(tooltip->getLines()[1].first, "Range :");
    EXPECT_EQ(tooltip->getLines()[1].second, text(0.2) + " \xE2\x86\x92 " + text(0.7));
    controller.setParamNormalized(modSlotParamID(0, kModSlotBipolar), 1.0);
    page->showModulationRangeText();
    // The full width is 0.5, so the slot swings 0.25 to each side of 0.2. That gives -0.05 to
    // 0.45, and the lower end is held at 0.
    EXPECT_EQ(tooltip->getLines()[1].second, text(0.0) + " \xE2\x86\x92 " + text(0.45))
        << "a bipolar slot reaches half the width each way";

    // Shown once and not refreshed: gone on the tenth tick.
    for (int tick = 1; tick < NorvaSubController::kTooltipTicks; ++tick)
        page->onAnimationTick();
    EXPECT_NE(page->getTooltipView(), nullptr);
    page->onAnimationTick();
    EXPECT_EQ(page->getTooltipView(), nullptr);
    EXPECT_EQ(page->getTooltipParamId(), kNoParamID);

    // Kept while the mouse button is held (a drag of the amount), gone three ticks after release.
    page->showParamTooltip(6000000, knob);
    // This point is away from both the knob and the fader, so the button is held without any
    // control being edited.
    harness.mouseDown({390, 290});
    // Three times the normal lifetime passes, which shows that the countdown is suspended and not
    // just longer while the button is down.
    for (int tick = 0; tick < 3 * NorvaSubController::kTooltipTicks; ++tick)
        page->onAnimationTick();
    EXPECT_NE(page->getTooltipView(), nullptr) << "held";
    harness.mouseUp({390, 290});
    for (int tick = 0; tick < 3; ++tick)
        page->onAnimationTick();
    EXPECT_EQ(page->getTooltipView(), nullptr);

    // No tooltips when the preference is off, none for editor parameters.
    Prefs::instance().setBool(Prefs::Bool::ShowValueTips, false);
    EXPECT_FALSE(page->showTooltip(knob));
    Prefs::instance().setBool(Prefs::Bool::ShowValueTips, true);
    EXPECT_TRUE(page->showTooltip(knob));
    // The tooltip of a parameter's own value has a single line, while that of a slot amount has a
    // title and a range.
    EXPECT_EQ(page->getTooltipView()->getLines().size(), 1u);
    EXPECT_EQ(page->getTooltipView()->getLines()[0].first, page->getParamTitle(kModTag) + " :");
    (void)title;
}

TEST_F(ProductPageTest, HoverTextListsTheModulatorsOrTheHelpText)
{
    buildVolumePage(view("VellKnob")
                        .at(100, 10)
                        .size(40, 40)
                        .attr("control-tag", "Mod")
                        .attr("tooltip", "Volume\nPress !Modifier to fine-tune, !modifier-drag"));
    // The extra view is the third child, after the knob and the fader. It shares their tag but is
    // the one with a help text.
    auto* knob = viewAt<VellKnob>(2);
    ASSERT_NE(knob, nullptr);
    // The placeholder is replaced by the key's name in the same case: "!Modifier" becomes
    // "Control" and "!modifier" becomes "control".
    EXPECT_EQ(NorvaSubController::getViewTextAttribute(knob, true),
              "Volume\nPress Control to fine-tune, control-drag");
    EXPECT_EQ(NorvaSubController::getViewTextAttribute(nullptr, true), "");

    ASSERT_TRUE(page->getHoverText(knob));
    // Kept for both comparisons. The later drops change the slots but not the parameter's own
    // value.
    const std::string hint = page->getParamHintText(knob);
    EXPECT_EQ(knob->getTooltipText(), hint + "\n \nPress Control to fine-tune, control-drag")
        << "the help text's first line is dropped";

    auto& controller = processor.controller();
    ASSERT_TRUE(drop(knob, kLFO1));
    ASSERT_TRUE(drop(knob, kEnv2));
    // Env 2 landed in slot 1 as the second drop, so Macro 1 becomes the aux of that slot and is
    // listed on a starred line below Env 2.
    processor.controller().messageSender().sendModMatrixValue(1, DSPMessageSender::ModMatrixField::AuxSource,
                                                              kMacro1);
    controller.setParamNormalized(modSlotParamID(1, kModSlotAuxInverted), 1.0);
    ASSERT_TRUE(page->getHoverText(knob));
    // Once modulators exist, their list takes the place of the help text, and the hint stays on
    // top.
    EXPECT_EQ(knob->getTooltipText(),
              hint + "\n______________________\nAssigned Modulators:\n \nLFO 1\nEnv 2\n* (inv) Macro 1");
}

TEST_F(ProductPageTest, ModulatedControlsShowTheirStateAndLiveValue)
{
    buildVolumePage();
    auto* fader = viewAt<VellFader>(1);
    const vst3::ParamID volume = idOf(kModTag);
    setNormalized(kModTag, 0.3);
    // Controls take over their modulation state on the tick, so the state is read only after one
    // has run. State 0 and a display value of -1 mean not modulated.
    page->onAnimationTick();
    EXPECT_EQ(fader->getModulationState(), 0);
    EXPECT_EQ(fader->getDisplayValue(), -1.f);

    ASSERT_TRUE(drop(fader, kLFO1));
    // A new slot needs the display list rebuilt. Marking it as outdated first makes the next tick
    // pick up the assignment.
    page->invalidateModulationDisplay();
    page->onAnimationTick();
    ASSERT_EQ(page->getModulationDisplayList().size(), 1u);
    EXPECT_EQ(page->getModulationDisplayList()[0].destinationId, volume);
    EXPECT_EQ(fader->getModulationState(), 1) << "the selected source shows its range";
    EXPECT_NEAR(fader->getDisplayValue(), 0.3, 1e-6) << "silent processor: no live offset";

    selectSource(kEnv2);
    // A change of the selected source needs only a tick, since the list of modulated destinations
    // is the same.
    page->onAnimationTick();
    // State 2: the parameter is modulated, but not by the source now selected.
    EXPECT_EQ(fader->getModulationState(), 2);

    page->removeModulators(-1, volume);
    page->invalidateModulationDisplay();
    page->onAnimationTick();
    EXPECT_TRUE(page->getModulationDisplayList().empty());
    EXPECT_EQ(fader->getModulationState(), 0);
    EXPECT_EQ(fader->getDisplayValue(), -1.f);
}

TEST_F(ProductPageTest, SteppingWrapsAroundTheValuesOfAList)
{
    vgui::UIDescriptionBuilder builder;
    tags(builder).tpl("Page", pageNode());
    NorvaModuleSubController* lfoPage = nullptr;
    build(builder, [&](std::string_view, vgui::IController* parent) {
        // This controller is bound to the first LFO, so its tags are resolved inside that module
        // and have to be turned into IDs by the page itself.
        lfoPage = new NorvaModuleSubController(parent, &processor.controller(), "LFO", 0, &description,
                                               &harness.runLoop());
        page = lfoPage;
        return lfoPage;
    });
    ASSERT_NE(lfoPage, nullptr);
    constexpr int32_t kTypeTag = 13;  // five shapes
    const vst3::ParamID type = lfoPage->getParamIdForTag(kTypeTag);
    // A step count of 4 means the values 0 to 4. The rows below rely on 4 being the last one
    // before the wrap.
    ASSERT_EQ(processor.controller().getParameterObject(type)->getInfo().stepCount, 4);
    struct Row
    {
        double from;
        float step;
        double to;
    };
    // One step up from 4 wraps to 0, and one down from 0 wraps to 4. Going from 2 by 2 lands on 4
    // without a wrap, and a step of 0 keeps the value.
    for (const Row& row : {Row{4, 1.f, 0}, Row{0, -1.f, 4}, Row{2, 2.f, 4}, Row{2, 0.f, 2}}) {
        processor.edit(type, row.from);
        clearCalls();
        lfoPage->stepParameter(kTypeTag, row.step, true);
        EXPECT_EQ(processor.plain(type), row.to) << row.from << " by " << row.step;
        // Each step has to close the edit it opens, or the host would go on treating the parameter
        // as held.
        EXPECT_FALSE(processor.controller().isParamBeingEdited(type));
    }
    processor.edit(type, 0);
}

TEST(ProductPagePopText, TheEntryStartsWithTheNumberAndStaysInsideTheEditor)
{
    struct TextRow
    {
        const char* what;
        std::string text;
        bool gain;
        std::string shown;
    };
    // 62 digits, a euro sign of three bytes and five more digits make 70 bytes. A cut at 63 would
    // fall inside the euro sign, so the text has to end after byte 62.
    const std::string seventy = std::string(62, '1') + "\xE2\x82\xAC" + std::string(5, '2');
    // Gain takes what is inside the bracket. Otherwise the bracket is cut off first and then the
    // letters before the number: "Cutoff 440 Hz [A4]" becomes "Cutoff 440 Hz " and then "440 Hz ",
    // with the last space kept.
    const TextRow texts[] = {
        {"gain keeps the bracketed part", "0.50 [-6.0 dB]", true, "-6.0 dB"},
        {"gain without a closing bracket", "0.50 [-6.0", true, "-6.0"},
        {"gain without brackets", "-6.0 dB", true, "-6.0 dB"},
        {"bracketed tail dropped, leading letters removed", "Cutoff 440 Hz [A4]", false, "440 Hz "},
        {"sign kept", "Fine -12 ct", false, "-12 ct"},
        {"no number: left as it is", "Off", false, "Off"},
        {"70 bytes cut before the split character", seventy, false, std::string(62, '1')},
    };
    for (const auto& row : texts) {
        const std::string shown = NorvaSubController::popTextValue(row.text, row.gain);
        EXPECT_EQ(shown, row.shown) << row.what;
        EXPECT_LE(shown.size(), 63u) << row.what;
    }

    struct PlaceRow
    {
        CRect control;
        CRect entry;
    };
    // The entry is 42 by 18 and starts 20 left of and 10 above the control's centre. For the
    // second row that is 1160 to 1202, which is pushed back to end at 1190. The lower edge is held
    // at 740 in the same way.
    const PlaceRow places[] = {
        {{100, 100, 140, 140}, {100, 110, 142, 128}},
        {{1170, 100, 1190, 120}, {1148, 100, 1190, 118}},
        {{100, 730, 120, 740}, {90, 722, 132, 740}},
        {{1180, 735, 1190, 740}, {1148, 722, 1190, 740}},
    };
    for (const auto& row : places)
        EXPECT_EQ(NorvaSubController::popTextRect(row.control), row.entry)
            << row.control.left << "," << row.control.top;
}

namespace {

// A page that notes what the mouse hook opens.
class HookPage : public NorvaSubController
{
public:
    using NorvaSubController::NorvaSubController;
    // Notes the control instead of opening an entry, so the test can count openings and see which
    // control they were for.
    void showPopText(CControl* control) override { popped.push_back(control); }
    // Counts the request and returns no menu, so nothing pops up and waits for a choice during the
    // test.
    COptionMenu* createContextMenu(CView*, const CPoint&, const CButtonState&) override
    {
        ++menus;
        return nullptr;
    }
    std::vector<CControl*> popped;
    int menus = 0;
};

}  // namespace

TEST_F(ProductPageTest, TheMouseHookOpensTheEntryByThePreferredClickAndTheMenuByARightClick)
{
    HookPage* hook = nullptr;
    vgui::UIDescriptionBuilder builder;
    tags(builder).tpl("Page",
                      pageNode()
                          .add(view("VellKnob")
                                   .at(10, 10)
                                   .size(40, 40)
                                   .attr("control-tag", "Transpose")
                                   .attr("allowPopText", true))
                          .add(view("VellKnob").at(60, 10).size(40, 40).attr("control-tag", "Transpose")));
    build(builder, [&](std::string_view, vgui::IController* parent) {
        hook = new HookPage(parent, &processor.controller(), &description, &harness.runLoop());
        page = hook;
        return hook;
    });
    ASSERT_NE(hook, nullptr);
    auto* allowed = viewAt<VellKnob>(0);
    auto* plain = viewAt<VellKnob>(1);

    struct Row
    {
        const char* what;
        bool doubleClickPref;
        MouseButton button;
        Modifiers modifiers;
        uint32_t clicks;
        bool opens;
    };
    // The preference selects one gesture and switches the other off. Modifiers have to match
    // exactly, so Shift added to Control is refused, as is the middle button.
    const Row rows[] = {
        {"double-click", true, MouseButton::Left, {}, 2, true},
        {"single click", true, MouseButton::Left, {}, 1, false},
        {"ctrl-click while double-click is preferred", true, MouseButton::Left, ModifierKey::Control, 1,
         false},
        {"double-click while ctrl-click is preferred", false, MouseButton::Left, {}, 2, false},
        {"ctrl-click", false, MouseButton::Left, ModifierKey::Control, 1, true},
        {"ctrl-shift-click", false, MouseButton::Left, {ModifierKey::Control, ModifierKey::Shift}, 1, false},
        {"ctrl-middle click", false, MouseButton::Middle, ModifierKey::Control, 1, false},
    };
    for (const auto& row : rows) {
        Prefs::instance().setBool(Prefs::Bool::DoubleClickForTextEntry, row.doubleClickPref);
        // The same click is tried on a knob without allowPopText. It must open nothing and leave
        // the event unconsumed for the control itself.
        for (VellKnob* knob : {allowed, plain}) {
            hook->popped.clear();
            MouseDownEvent event;
            event.buttonState = MouseEventButtonState(row.button);
            event.modifiers = row.modifiers;
            event.clickCount = row.clicks;
            // The knob is passed in directly, so one point serves both knobs although the second
            // starts at x = 60.
            hook->onMouseEvent(event, &harness.frame(), knob, {20, 20});
            const bool opens = row.opens && knob == allowed;
            EXPECT_EQ(hook->popped.size(), opens ? 1u : 0u) << row.what;
            EXPECT_EQ(event.consumed, opens) << row.what;
        }
    }
    // The fixture's constructor does not set this preference, so the test leaves it switched on
    // for those that follow.
    Prefs::instance().setBool(Prefs::Bool::DoubleClickForTextEntry, true);

    MouseDownEvent right;
    right.buttonState = MouseEventButtonState(MouseButton::Right);
    // Uses the knob without allowPopText: the menu does not depend on that attribute. The click
    // counts as consumed even though no menu came back.
    hook->onMouseEvent(right, &harness.frame(), plain, {70, 20});
    EXPECT_EQ(hook->menus, 1);
    EXPECT_TRUE(right.consumed);
}

TEST_F(ProductPageTest, ApplyingAMacroBakesItsEffectInAndUndoRestoresEverything)
{
    buildVolumePage();
    auto& controller = processor.controller();
    const auto* dsp = &controller.messageSender();
    const vst3::ParamID target = idOf(kModTag);
    const vst3::ParamID macro = 7000000;
    const auto setPlain = [&](vst3::ParamID id, double plain) {
        controller.setParamNormalized(id, controller.getParameterObject(id)->toNormalized(plain));
    };
    controller.setParamNormalized(target, 0.2);
    controller.setParamNormalized(macro, 0.75);
    // Slot 0: Macro 1 on the target at +50 %; slot 1: LFO 1 with Macro 1 as its aux at +40 %.
    NorvaSubController::assignModSource(dsp, &controller, kMacro1, target, nullptr, false);
    NorvaSubController::assignModSource(dsp, &controller, kLFO1, target, nullptr, false);
    dsp->sendModMatrixValue(1, DSPMessageSender::ModMatrixField::AuxSource, kMacro1);
    // The amounts are set after the assignments, because assigning with auto range on writes an
    // amount of its own.
    setPlain(modSlotParamID(0, kModSlotAmount), 50.);
    setPlain(modSlotParamID(1, kModSlotAmount), 40.);
    // Slot 2: Macro 1 on the target again, at +20 %: the target changes twice.
    dsp->sendModMatrixAssign(2, kMacro1, 0, processor.matrix().slotDestinationPosition(0));
    setPlain(modSlotParamID(2, kModSlotAmount), 20.);
    ASSERT_EQ(sourceOf(0), kMacro1);
    ASSERT_TRUE(page->isModSourceInUse(0));
    auto& undo = controller.getUndoManager();
    const size_t before = undo.position();

    // Takes macro indexes counted from 0, not source numbers, so 0 is Macro 1.
    page->consolidateMacros({0});
    // 0.2 + 0.375 + 0.15 = 0.725. The result stays below 1, so no limit hides a wrong sum.
    EXPECT_NEAR(controller.getParamNormalized(target), 0.2 + 0.5 * 0.75 + 0.2 * 0.75, 1e-9)
        << "value plus the contributions";
    EXPECT_EQ(controller.getParamNormalized(macro), 0.);
    EXPECT_EQ(sourceOf(0), 0) << "the macro's own slots are cleared";
    EXPECT_EQ(sourceOf(2), 0);
    EXPECT_EQ(sourceOf(1), kLFO1);
    EXPECT_EQ(processor.matrix().publishedSources().aux[1].load(), 0) << "the aux is removed";
    // With the macro at 0.75 the LFO was effective at 40 * 0.75 = 30 percent. Writing that into
    // the amount keeps its depth once the aux is gone.
    EXPECT_NEAR(processor.plain(modSlotParamID(1, kModSlotAmount)), 30., 1e-6) << "scaled by the aux factor";
    EXPECT_FALSE(page->isModSourceInUse(0));
    EXPECT_EQ(undo.position(), before + 1);

    undo.undo();
    // The target was changed once for each of two slots. Undo has to reach the first value, 0.2,
    // and not stop at an intermediate one such as 0.2 + 0.375 = 0.575.
    EXPECT_NEAR(controller.getParamNormalized(target), 0.2, 1e-9);
    EXPECT_EQ(controller.getParamNormalized(macro), 0.75);
    EXPECT_EQ(sourceOf(0), kMacro1);
    EXPECT_EQ(controller.getModSlotDestinationID(0), target);
    EXPECT_EQ(processor.matrix().publishedSources().aux[1].load(), kMacro1);
    EXPECT_EQ(sourceOf(2), kMacro1);
    EXPECT_NEAR(processor.plain(modSlotParamID(0, kModSlotAmount)), 50., 1e-6);
    EXPECT_NEAR(processor.plain(modSlotParamID(1, kModSlotAmount)), 40., 1e-6);
    EXPECT_NEAR(processor.plain(modSlotParamID(2, kModSlotAmount)), 20., 1e-6);
    // The macro's value is not part of the fixture's reset, so it is returned to 0 here.
    controller.setParamNormalized(macro, 0.);
}

TEST_F(ProductPageTest, AuxSourcesAndFreeLFOs)
{
    buildVolumePage();
    auto& controller = processor.controller();
    const vst3::ParamID target = idOf(kModTag);
    // LFOs are counted from 0 here: 0 is LFO 1, unlike the source number kLFO1.
    EXPECT_EQ(page->findFirstUnassignedLFO(), 0);
    NorvaSubController::assignModSource(&controller.messageSender(), &controller, kLFO1, target, nullptr,
                                        false);
    NorvaSubController::assignModSource(&controller.messageSender(), &controller, kEnv2, target, nullptr,
                                        false);
    EXPECT_EQ(page->findFirstUnassignedLFO(), 1);

    auto& undo = controller.getUndoManager();
    // The slot is found by its source and destination. Env 2 on the target is slot 1, so that is
    // where source 40 appears as the aux.
    NorvaSubController::setModSlotAux(&controller.messageSender(), &controller, &undo, kEnv2, target, 40);
    EXPECT_EQ(processor.matrix().publishedSources().aux[1].load(), 40);
    EXPECT_EQ(page->findFirstUnassignedLFO(), 2) << "LFO 2 Y as an aux counts as LFO 2";
    undo.undo();
    EXPECT_EQ(processor.matrix().publishedSources().aux[1].load(), 0);

    EXPECT_TRUE(page->isXYModSource(39));
    EXPECT_FALSE(page->isXYModSource(kEnv2));
    // An LFO's own source counts as an XY source only while the LFO runs as a path, so the answer
    // changes with this parameter. It is set back to 0 below.
    processor.edit(104000013, 1);  // LFO 1 as a path
    EXPECT_TRUE(page->isXYModSource(kLFO1));
    processor.edit(104000013, 0);
    EXPECT_FALSE(page->isXYModSource(kLFO1));
}

// The page as a musician sees it while setting a modulation amount, with the default skin's art:
// the vector knob's ring shows the selected source's range from the value, and the tooltip names
// the slot and its range.
TEST_F(ProductPageTest, TheRangeRingAndTheAmountTooltipDrawAsTheGoldenImageShows)
{
    // This page needs a VectorKnob and skin colours, so it does not use buildVolumePage() and has
    // to find the tag itself.
    kModTag = modulatedTag();
    ASSERT_NE(kModTag, -1);
    // Supplies bitmaps drawn from the skin art, matched by file name without a scale suffix. A
    // path that matches no piece gives an empty pointer. It is installed before the build, when
    // the views look up their bitmaps.
    description.setBitmapCreator([](const std::string&, const vgui::UIAttributes& node) {
        const std::string* path = node.getAttributeValue("path");
        for (const auto& piece : skinArtPieces())
            if (path && *path == std::string(piece.name) + ".png")
                return renderSkinArt(piece, 1.);
        return vgui::SharedPointer<vgui::CBitmap>();
    });
    vgui::UIDescriptionBuilder builder;
    tags(builder)
        .tag("Mod", kModTag)
        .bitmap("overlay_tooltip", "overlay_tooltip.png")
        .bitmap("knob_face", "control_vector_knob.png")
        .color("Panel", CColor(32, 36, 40))
        .color("PointBlue", CColor(63, 167, 214))
        .color("ArcBlu", CColor(40, 110, 170))
        .color("ArcWht", CColor(235, 240, 245))
        .color("ArcOtherWht", CColor(200, 170, 120))
        .color("kMyRedCColor", CColor(220, 50, 40))
        .color("kMyBlackCColor", CColor(0, 0, 0))
        .color("kBasicFontCColor", CColor(170, 176, 184))
        .color("ToolTipTextColor", CColor(255, 255, 255))
        .tpl("Page", view("CViewContainer")
                         .size(400, 300)
                         .sub("Page")
                         .attr("background-color", "Panel")
                         .add(view("VectorKnob")
                                  .at(170, 40)
                                  .size(48, 50)
                                  .attr("control-tag", "Mod")
                                  .attr("bitmap", "knob_face")));
    build(builder, [this](std::string_view, vgui::IController* parent) {
        page = new NorvaSubController(parent, &processor.controller(), &description, &harness.runLoop());
        return page;
    });
    auto& controller = processor.controller();
    auto* knob = viewAt<VectorKnob>(0);
    ASSERT_NE(knob, nullptr);
    setNormalized(kModTag, 0.3);
    ASSERT_TRUE(drop(knob, kLFO1));
    // An amount of 0.8 is 0.6 above its zero point on the full scale, so the ring and the tooltip
    // run from 0.3 to 0.9.
    controller.setParamNormalized(modSlotParamID(0, kModSlotAmount), 0.8);
    // Rebuilds the list and then refreshes the controls from it directly. No animation tick is
    // needed, so the tooltip's countdown is not involved in what gets drawn.
    page->rebuildModulationDisplayList();
    page->refreshModulationDisplay();
    page->showParamTooltip(modSlotParamID(0, kModSlotAmount), knob);
    ASSERT_NE(page->getTooltipView(), nullptr);
    vgui::testing::ImageTolerance tolerance;
    tolerance.maxShareOverThreshold = 0.01;  // text edges may move with the font version
    EXPECT_EQ(vgui::testing::compareWithGolden("product-page-range-tooltip",
                                               vgui::testing::readImage(*harness.render()), tolerance),
              "");
}
