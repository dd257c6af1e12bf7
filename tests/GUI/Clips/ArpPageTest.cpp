// The arpeggiator panel built from the product's template by the editor's page factory on a
// controller connected to a processor: edit-all, the rate conversion, the visibility rules, the
// steppers, the pattern editor page, the retrigger flashes, "Pre", the modulation twins, the length
// box and the pattern files.
#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/runloop/PollRunLoop.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "sdk/gui/views/CViewContainer.h"
#include "sdk/vst3/hostmessage.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/Prefs.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/GUI/Clips/ArpPageController.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/Editor/NorvaUIDescription.h"
#include "source/GUI/Views/DraggableParamDisplays.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/PianoRoll/BarBeatNumbox.h"
#include "source/GUI/Views/NorvaViewCreators.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/GUI/Views/VectorControls.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "tests/Controller/ConnectedProcessor.h"
#include "tests/GUI/Clips/ClipPanelFixture.h"
#include "tests/support/FakeZenity.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

using namespace vgui;
namespace fs = std::filesystem;

namespace arp_page_test {

using Page = ArpController;

// Puts the twelve slots into one known state, empty clips with shape 0 (the pattern mode), and
// only then opens the panel, so that the page is built from these values. The content folder
// starts with the two subfolders that the file test saves into.
struct ArpPageTest : clip_panel_test::PanelTest<Page>
{
    ArpPageTest()
    {
        content = clip_panel_test::panelContentFolder("norva_arp_page_", {"Arp Patterns", "Arp Banks"});
        set(Page::kActiveClipID, 0);
        set(Page::kEditorPageID, 0);
        set(Page::kEditAllClipsID, 0);
        for (int32_t s = 0; s < 12; ++s)
            controller().arpClipBank().clip(s)->clearClip(true, true);
        resetSlotParams(41);
        for (int32_t s = 0; s < 12; ++s)
            set(Page::slotParamId(s, Page::kShapeTag), 0);
        open("ArpPanel", "ArpController");
    }

    // Hands the page a retrigger message directly, without the processor taking part. The message
    // is released when this returns, so the page must have read the value by then.
    void retrig(int64_t value)
    {
        auto raw = vst3::IPtr<vst3::HostMessage>::adopt(new vst3::HostMessage);
        raw->setMessageID("Arp");
        raw->getAttributes()->setInt("Retrig", value);
        page->notify(VstMessage(raw.get()));
    }
};

TEST_F(ArpPageTest, EditAllGivesEveryPatternOneGestureAndTheSameValue)
{
    ASSERT_NE(page, nullptr);
    auto* chance = find<VectorKnob>(Page::kChanceTag);
    ASSERT_NE(chance, nullptr);
    const vst3::ParamID tag = Page::kChanceTag;
    const auto editing = [tag] { return slotsBeingEdited(int32_t(tag)); };
    // Plays one knob gesture with several values and counts the slots in an open edit after each
    // of them. The count must be back at 0 after endEdit, or a slot would be left with its edit
    // open.
    const auto drag = [&](std::initializer_list<float> values, int32_t editedDuring) {
        chance->beginEdit();
        for (float v : values) {
            chance->setValueNormalized(v);
            chance->valueChanged();
            EXPECT_EQ(editing(), editedDuring);
        }
        chance->endEdit();
        EXPECT_EQ(editing(), 0);
    };
    drag({0.3f}, 1);
    // With edit-all off the drag must leave the other slots alone, which is why slot 4 still
    // differs from slot 0.
    EXPECT_NE(normalized(Page::slotParamId(4, tag)), normalized(Page::slotParamId(0, tag)));
    set(Page::kEditAllClipsID, 1);
    // Drops the steps of the first drag, so that the size checked at the end belongs to the second
    // drag alone.
    undo().clear();
    // Three values in one gesture open twelve edits at once and still make a single undo step;
    // only the last value, 0.6, remains in the slots.
    drag({0.2f, 0.5f, 0.6f}, 12);
    for (int32_t s = 0; s < 12; ++s)
        EXPECT_NEAR(normalized(Page::slotParamId(s, tag)), 0.6, 1e-6) << s;
    EXPECT_EQ(undo().size(), 1u);
}

TEST_F(ArpPageTest, PatternSyncOffAndOnKeepsTheStepLengthAndShapesStepOnly15To41)
{
    ASSERT_NE(page, nullptr);
    const vst3::ParamID rate = Page::slotParamId(0, Page::kRateTag);
    const vst3::ParamID sync = Page::slotParamId(0, Page::kBeatSyncTag);
    vst3::Parameter* parameter = controller().getParameterObject(rate);
    ASSERT_NE(parameter, nullptr);
    set(sync, 1);
    for (int32_t division : {6, 18, 24, 30, 33, 39}) {
        SCOPED_TRACE(division);
        // A synced pattern rate has 42 steps, so division 18 is stored as 18 / 42 = 0.4286.
        controller().setParamNormalized(rate, division / 42.0);
        const double before = parameter->toPlain(parameter->getNormalized());
        // convertRate is given the sync state to come while the switch still holds the old one, in
        // both directions. After the round trip the switch is on again, so the two plain values
        // are measured alike.
        page->convertRate(0, false);
        set(sync, 0);
        page->convertRate(0, true);
        set(sync, 1);
        EXPECT_NEAR(parameter->toPlain(parameter->getNormalized()), before, 1e-9);
    }
    // An algorithmic mode takes one of the 27 step divisions.
    set(Page::slotParamId(0, Page::kShapeTag), 1);
    set(sync, 0);
    // These free rates need not match a division, so the conversion has to snap. With 27 divisions
    // the normalized value must be a whole multiple of 1/26, including both ends.
    for (double free : {0.0, 0.2, 0.5, 0.8, 1.0}) {
        SCOPED_TRACE(free);
        controller().setParamNormalized(rate, free);
        page->convertRate(0, true);
        const double position = normalized(rate) * 26.0;
        EXPECT_NEAR(position, std::round(position), 1e-9);
    }
}

TEST_F(ArpPageTest, TheRateControlsStepThroughTheDivisionsOfTheMode)
{
    ASSERT_NE(page, nullptr);
    auto* knob = find<VectorKnob>(Page::kRateTag);
    auto* display = find<DraggableParamDisplay>(Page::kRateTag);
    ASSERT_TRUE(knob && display);
    struct Case
    {
        int32_t shape, sync, dotted, triplets;
        int32_t steps;
        // Of the three flags the second is lifted by Dotted and the third by Triplets, so with
        // both switches off only the first kind of division can be reached.
        std::vector<bool> excluded;
    };
    // Pattern mode has 42 steps, the other shapes 26. Without sync the control is continuous: 0
    // steps and no exclusions, even with Dotted and Triplets on.
    for (const Case& c :
         {Case{0, 1, 0, 0, 42, {false, true, true}}, Case{1, 1, 1, 0, 26, {false, false, true}},
          Case{5, 1, 0, 1, 26, {false, true, false}}, Case{0, 0, 1, 1, 0, {}}}) {
        SCOPED_TRACE(c.shape * 1000 + c.sync * 100 + c.dotted * 10 + c.triplets);
        set(Page::slotParamId(0, Page::kShapeTag), c.shape);
        set(Page::slotParamId(0, Page::kDottedTag), c.dotted);
        set(Page::slotParamId(0, Page::kTripletsTag), c.triplets);
        set(Page::slotParamId(0, Page::kBeatSyncTag), c.sync);
        EXPECT_EQ(knob->getStepRange(), c.steps);
        EXPECT_EQ(display->getStepRange(), c.steps);
        EXPECT_EQ(knob->excludedSteps, c.excluded);
        EXPECT_EQ(display->excludedSteps, c.excluded);
    }
}

TEST_F(ArpPageTest, ControlsShowAsTheModeAndWrapModeSay)
{
    ASSERT_NE(page, nullptr);
    auto* time = find<CControl>(Page::kPlaybackModeTimeTag);
    auto* transpose = find<CControl>(Page::kWrapTransposeTag);
    auto* range = find<CControl>(Page::kWrapRangeTag);
    auto* phantom = find<CControl>(Page::kWrapPhantomNoteTag);
    auto* button = find<CControl>(int32_t(Page::kShowPianoRollID));
    ASSERT_TRUE(time && transpose && range && phantom && button);
    struct Case
    {
        int32_t shape, wrap, playback;
        bool time, transpose, range, phantom, button;
    };
    // These controls all need shape 0. Beyond that, Time needs a playback mode other than 0,
    // Transpose needs wrap mode 0, Range takes wrap modes 0 and 1, and the phantom note needs wrap
    // mode 1. The button depends on the shape alone.
    for (const Case& c :
         {Case{0, 0, 3, true, true, true, false, true}, Case{0, 1, 0, false, false, true, true, true},
          Case{0, 2, 6, true, false, false, false, true}, Case{2, 0, 4, false, false, false, false, false},
          Case{14, 1, 5, false, false, false, false, false}}) {
        SCOPED_TRACE(c.shape * 100 + c.wrap * 10 + c.playback);
        set(Page::slotParamId(0, Page::kShapeTag), c.shape);
        set(Page::slotParamId(0, Page::kRangeWrapModeTag), c.wrap);
        set(Page::slotParamId(0, Page::kPlaybackModeTag), c.playback);
        EXPECT_EQ(time->isVisible(), c.time);
        EXPECT_EQ(transpose->isVisible(), c.transpose);
        EXPECT_EQ(range->isVisible(), c.range);
        EXPECT_EQ(phantom->isVisible(), c.phantom);
        EXPECT_EQ(button->isVisible(), c.button);
    }
    // The retrigger controls follow their switches.
    auto* first = find<CControl>(Page::kFirstNoteRetrigTag);
    auto* retrigRate = find<CControl>(Page::kRetrigRateTag);
    ASSERT_TRUE(first && retrigRate);
    set(Page::slotParamId(0, Page::kNoteRetrigTag), 0);
    set(Page::slotParamId(0, Page::kBeatRetrigTag), 0);
    // Both must be hidden for this to hold; one visible control makes the expression true.
    EXPECT_FALSE(first->isVisible() || retrigRate->isVisible());
    controller().setParamNormalized(Page::slotParamId(0, Page::kNoteRetrigTag), 1.0);
    controller().setParamNormalized(Page::slotParamId(0, Page::kBeatRetrigTag), 1.0);
    EXPECT_TRUE(first->isVisible() && retrigRate->isVisible());
}

TEST_F(ArpPageTest, TheTransposeShapeNeverLandsOnPatternOrPlayed)
{
    // Starts from 0 and 14 as well, the two values to be avoided, since a stored parameter may
    // hold them. Stepping up from 13 must jump over 14, and stepping down from 1 must not reach 0
    // or leave the range.
    for (int32_t current = 0; current < 20; ++current)
        for (int32_t step : {-1, 1}) {
            const int32_t next = Page::steppedTransposeShape(current, step);
            EXPECT_TRUE(next != 0 && next != 14 && next >= 0 && next < 20) << current << " " << step;
        }
    // Each shape that the menu offers must survive the trip to its entry and back, otherwise
    // choosing an entry would set a different shape from the one shown.
    for (int32_t shape = 1; shape < 20; ++shape) {
        if (shape != 14) {
            EXPECT_EQ(Page::transposeShapeOfEntry(Page::transposeShapeEntry(shape)), shape);
        }
    }
    ASSERT_NE(page, nullptr);
    // The menu is filled as the page binds it and shows the entry of the value at rest.
    auto* menu = find<VellAdvancedOptionMenu>(Page::kTransposeShapeTag);
    ASSERT_NE(menu, nullptr);
    // Twenty shapes less the two left out make 18 entries.
    EXPECT_EQ(menu->getNbEntries(), 18);
    EXPECT_EQ(menu->getEntry(13)->getTitle(), "Chord");
    // Below 14 the entry is the shape less 1, above it the shape less 2, since two values are
    // missing by then: 13 sits at 12, 15 at 13 and 19 at 17.
    for (const auto& [shape, entry] :
         {std::pair{1, 0}, std::pair{13, 12}, std::pair{15, 13}, std::pair{19, 17}}) {
        set(Page::slotParamId(0, Page::kTransposeShapeTag), shape);
        EXPECT_EQ(menu->getCurrentIndex(), entry) << shape;
        EXPECT_FALSE(menu->shownText().empty()) << shape;
    }
}

TEST_F(ArpPageTest, APatternEditorPageIsLeftForAShapeSlotAndFlashesLastFourTicks)
{
    ASSERT_NE(page, nullptr);
    set(Page::slotParamId(1, Page::kShapeTag), 2);
    set(Page::kEditorPageID, 3);
    set(Page::kActiveClipID, 2);
    // Slot 2 still has shape 0, so changing to it keeps editor page 3. Slot 1 was given shape 2,
    // for which the page has to fall back to 0.
    EXPECT_EQ(plain(Page::kEditorPageID), 3.0);
    set(Page::kActiveClipID, 1);
    EXPECT_EQ(plain(Page::kEditorPageID), 0.0);
    EXPECT_EQ(page->getActiveSlot(), 1);

    struct Case
    {
        int64_t retrig;
        // The flash that the value should light: 1 gives the beat flash, 2 and 5 the note flash,
        // and -1 neither.
        vst3::ParamID flash;
    };
    for (const Case& c : {Case{1, Page::kBeatRetrigFlashID}, Case{2, Page::kNoteRetrigFlashID},
                          Case{5, Page::kNoteRetrigFlashID}, Case{-1, kNoParamID}}) {
        SCOPED_TRACE(c.retrig);
        retrig(c.retrig);
        // Both flashes are compared, so lighting the wrong one fails as well. This also relies on
        // the previous case having let its flash run out.
        for (vst3::ParamID id : {Page::kBeatRetrigFlashID, Page::kNoteRetrigFlashID})
            EXPECT_EQ(normalized(id), id == c.flash ? 1.0 : 0.0);
        // Three ticks leave the flash on and the fourth puts it out, which fixes its length at
        // exactly four.
        for (int tick = 0; tick < 3; ++tick)
            page->onAnimationTick();
        if (c.flash != kNoParamID) {
            EXPECT_EQ(normalized(c.flash), 1.0);
        }
        page->onAnimationTick();
        EXPECT_EQ(normalized(c.flash == kNoParamID ? Page::kNoteRetrigFlashID : c.flash), 0.0);
    }
}

TEST_F(ArpPageTest, PreOnlyOffPatternAndModulationLandsOnTheArpTwin)
{
    ASSERT_NE(page, nullptr);
    auto* chance = find<VectorKnob>(Page::kChanceTag);
    ASSERT_NE(chance, nullptr);
    // True only if "Pre" is the second entry of the knob's context menu. A missing menu counts as
    // no "Pre", and so does the entry in another place. owned takes over the reference that
    // createContextMenu returns.
    const auto hasPre = [&] {
        SharedPointer<COptionMenu> menu =
            owned(page->createContextMenu(chance, CPoint(), CButtonState(kRButton)));
        if (!menu)
            return false;
        for (int32_t i = 0; i < menu->getNbEntries(); ++i)
            if (menu->getEntry(i)->getTitle() == "Pre")
                return i == 1;
        return false;
    };
    EXPECT_FALSE(hasPre());
    set(Page::slotParamId(0, Page::kShapeTag), 1);
    EXPECT_TRUE(hasPre());

    set(Page::kActiveClipID, 3);
    const vst3::ParamID chanceId = Page::slotParamId(3, Page::kChanceTag);
    // Modulation is assigned to one arpeggiator parameter rather than to a slot's own. The two
    // lookups below must undo each other for the active slot, 3, while an ID that belongs to no
    // slot comes back unchanged.
    const int32_t twin = arpClipParamToArpParam(int32_t(chanceId));
    ASSERT_GE(twin, 0);
    EXPECT_EQ(page->getModulationTargetId(chanceId), vst3::ParamID(twin));
    EXPECT_EQ(page->getBoundIdForModulationTarget(vst3::ParamID(twin)), chanceId);
    EXPECT_EQ(page->getModulationTargetId(10000000), 10000000u);

    // A source dropped on the pattern's knob is routed to the twin.
    constexpr int32_t kLFO1Source = 6;
    // The drag carries the source in the binary form that ModSourceDragInfo writes, so the page
    // has to decode it just as in a real drag.
    const auto bytes = ModSourceDragInfo::encode(kLFO1Source);
    auto drag = makeOwned<CDropSource>(bytes.data(), uint32_t(bytes.size()), IDataPackage::kBinary);
    ASSERT_TRUE(page->acceptsModSourceDrag(chance, {drag, {}, {}}));
    ASSERT_TRUE(page->onDrop(chance, {drag, {}, {}}));
    // The processor's idle loop runs once before the routing is looked up in the data shared with
    // it.
    processor->idleLoop->fire();
    // Counting the matches instead of stopping at the first also catches a drop that fills two
    // modulation slots. A match needs both the twin as destination and the dropped source as main
    // source.
    int32_t routed = 0;
    for (int32_t slot = 0; slot < NorvaSubController::kNumModSlots; ++slot)
        if (controller().getModSlotDestinationID(slot) == vst3::ParamID(twin) &&
            modSlotRouting(controller().getDSPSharedData(), slot).main == kLFO1Source)
            ++routed;
    EXPECT_EQ(routed, 1);
}

TEST_F(ArpPageTest, ThePatternLengthAndFilesFollowTheActiveSlot)
{
    ASSERT_NE(page, nullptr);
    ControllerArpClip& c = *controller().arpClipBank().clip(0);
    BarBeatNumbox* box = page->getLengthBox();
    ASSERT_NE(box, nullptr);
    // Typing 0 does not give an empty pattern: the length stops at a quarter of a beat. The single
    // undo step then restores the 4 beats the cleared clip had.
    box->setText("0");
    box->beginEdit();
    box->valueChanged();
    box->endEdit();
    EXPECT_DOUBLE_EQ(c.regionEndBeats, 0.25);
    EXPECT_EQ(undo().size(), 1u);
    undo().undo();
    EXPECT_DOUBLE_EQ(c.regionEndBeats, 4.0);

    // Stands in for the file selector. The path given to answer() is what the next selector
    // returns, so no window opens.
    testsupport::FakeZenity zenity{content / "bin"};
    auto loop = makeOwned<PollRunLoop>();
    // The selector's reply arrives through the frame's run loop, so the frame needs one here and
    // runUntil has to drive it until the expected effect shows.
    harness.frame().setRunLoop(loop);
    testsupport::FakeZenity::showSelectorsOf(harness.platform());
    VellAdvancedOptionMenu* menu = page->getPatternMenu();
    ASSERT_NE(menu, nullptr);
    // Rebuilds the menu on each call, as the entries depend on the clip's state. Pointers from an
    // earlier call must not be used after the next one. The menu variable is captured by
    // reference, so pointing it at the bank menu later makes this search there.
    const auto entry = [&](const std::string& title) -> LambdaMenuItem* {
        menu->removeAllEntry();
        page->onOptionMenuPrePopup(menu);
        return clip_panel_test::actionEntry(menu, title);
    };
    MidiNote step;
    step.noteNum = 3;
    c.insertNote(step, true);
    c.setName("Steps", false);
    const fs::path saved = content / "Arp Patterns/Steps.VellArp";
    zenity.answer(saved.string());
    ASSERT_NE(entry(Page::kSavePatternTitle), nullptr);
    entry(Page::kSavePatternTitle)->getFunction()();
    // Waits for the clip to take on the path, which tells that the save went through and not
    // merely that the selector was answered.
    ASSERT_TRUE(testsupport::FakeZenity::runUntil(*loop, [&] { return c.filePath() == saved.string(); }));
    // Right after saving, the clip equals its file and there is nothing to reload. The extra note
    // below brings the entry back and adds the star to the shown name.
    EXPECT_EQ(entry(Page::kReloadPatternTitle), nullptr);
    step.noteNum = 5;
    c.insertNote(step, true);
    EXPECT_EQ(menu->shownText(), "Steps*");
    LambdaMenuItem* reload = entry(Page::kReloadPatternTitle);
    ASSERT_NE(reload, nullptr);
    // Leaves the undo list empty so that the reload has to account for the one step found
    // afterwards. The note count falls from two to the one that was saved.
    undo().clear();
    reload->getFunction()();
    EXPECT_EQ(c.noteList().size(), 1u);
    EXPECT_EQ(undo().size(), 1u);

    // A rename forgets the file; its undo brings it back.
    CBitmapTextEdit* field = page->getNameField();
    ASSERT_NE(field, nullptr);
    field->setText("Run");
    // Marks the text as confirmed with Return, since no key event is sent to the field here.
    field->bWasReturnPressed = true;
    field->beginEdit();
    field->valueChanged();
    field->endEdit();
    EXPECT_EQ(c.name(), "Run");
    EXPECT_TRUE(c.filePath().empty());
    undo().undo();
    EXPECT_EQ(c.filePath(), saved.string());

    // The arp bank is written as a "VellArpBank" file.
    const fs::path bankFile = content / "Arp Banks/Set.VellArpBank";
    zenity.answer(bankFile.string());
    // From here on entry() works on the bank menu, because it refers to this variable.
    menu = page->getBankMenu();
    LambdaMenuItem* saveBank = entry(Page::kSaveBankTitle);
    ASSERT_NE(saveBank, nullptr);
    saveBank->getFunction()();
    ASSERT_TRUE(testsupport::FakeZenity::runUntil(*loop, [&] { return fs::exists(bankFile); }));

    // The bank menu's file entry loads the bank back as one undo step.
    c.clearClip(true, true);
    // The menu is filled again so that it lists the file just written. It appears under its name
    // without the extension.
    menu->removeAllEntry();
    page->onOptionMenuPrePopup(menu);
    const int32_t index = clip_panel_test::entryIndex(menu, "Set");
    ASSERT_GE(index, 0);
    undo().clear();
    EXPECT_FALSE(page->onOptionMenuSetPopupResult(menu, menu, index));
    // Slot 0 was cleared after the bank was saved, so its one note can only have come from the
    // file. The reference c must still point at the slot's clip after the load.
    EXPECT_EQ(c.noteList().size(), 1u);
    EXPECT_EQ(undo().size(), 1u);
}

}  // namespace arp_page_test
