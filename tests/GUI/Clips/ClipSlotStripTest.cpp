// Both clip strips built by the editor's page factory on a controller connected to a processor:
// the strips' slot tables and focus, the span keyboard rule, the MIDI slots' start and stop, their
// commands, drops and drags as undo steps (checked on the controller's clips and the processor's
// copies), and the arp pattern slots' retrigger, drags and algorithmic slots.
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/NorvaDSP.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/Core/Prefs.h"
#include "source/GUI/Clips/ArpClipSlotController.h"
#include "source/GUI/Clips/ClipDragExport.h"
#include "source/GUI/Clips/ClipSlotContainerController.h"
#include "source/GUI/Clips/ClipWidgets.h"
#include "source/GUI/Clips/MidiClipSlotController.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/Editor/NorvaUIDescription.h"
#include "source/GUI/Views/NorvaViewCreators.h"
#include "source/GUI/Views/TextControls.h"
#include "tests/Controller/ConnectedProcessor.h"
#include "tests/GUI/Clips/ClipStripPage.h"
#include "tests/support/BinaryTempHome.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>

using namespace vgui;

namespace clip_strip_test {

// These IDs go to set() and plain(), which work in plain values; the tests that use
// setParamNormalized() instead work in the range 0 to 1.
constexpr vst3::ParamID kRecordID = 408000015;
constexpr vst3::ParamID kPreviewID = 408000022;
constexpr vst3::ParamID kSpanClipID = 110000006;
constexpr vst3::ParamID kClipPlayerEnabledID = 10000000;

// Each slot has its own span mode parameter, 1000 apart: slot 5 gives 111000006 + 5000 =
// 111005006.
vst3::ParamID spanModeId(int32_t slot)
{
    return 111000006 + 1000 * vst3::ParamID(slot);
}

// The note keys of a clip, ascending.
std::vector<int32_t> keysOf(const MidiClip& clip)
{
    std::vector<int32_t> keys;
    // Only note-on items are counted, and item.note is read for no other kind. Duplicate keys stay
    // in the list, and sorting makes two clips comparable whatever the order of their timelines.
    for (const auto& item : clip.timeline)
        if (item.kind == MidiClip::kNoteOnItem)
            keys.push_back(item.note->noteNum);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Every test of the suite shares one connected processor, so parameters, clips and context fields
// survive from test to test. The constructor therefore puts back what the tests rely on, and a
// test that changes something it does not cover must restore that itself.
struct ClipStripTest : ::testing::Test
{
    static void SetUpTestSuite()
    {
        registerNorvaViewCreators();
        processor = new ConnectedProcessor;
    }
    static void TearDownTestSuite()
    {
        delete processor;
        processor = nullptr;
    }

    // Brings the shared processor to the state that initialMidi() and initialArp() describe: MIDI
    // slot s holds key 40 + s and arp slot s holds key s. No view exists yet, so a test can still
    // change state before it calls build().
    ClipStripTest()
    {
        undo().clear();
        // The sticky clip is a field of the context and not a parameter, so set() cannot reset it.
        controller().getControllerContext().stickySpanKeyboardClip = -1;
        set(kRecordID, 0);
        set(kPreviewID, -1);
        set(kSelectedClipID, 0);
        set(kActiveArpID, 0);
        for (int32_t s = 0; s < 12; ++s) {
            set(spanModeId(s), 0);
            set(113000000 + 1000 * vst3::ParamID(s), 0);  // the pattern plays, not a shape
            // Slot s holds one note of key 40 + s, named after it; the even arp slots a step.
            ControllerMidiClip& c = clip(s);
            c.clearClip(true, true);
            MidiNote note;
            note.noteNum = 40 + s;
            c.insertNote(note, true);
            c.setName("C" + std::to_string(s), false);
            // Every arp slot gets one step here, odd slots included, which is what initialArp()
            // expects.
            ControllerArpClip& a = arp(s);
            a.clearClip(true, true);
            MidiNote step;
            step.noteNum = s;
            a.insertNote(step, true);
        }
        // The clipboard belongs to the shared bank, so clips copied by an earlier test would still
        // be there to paste.
        midiBank().slotClipboard.clear();
        // Cleared a second time so that nothing the resets above may have recorded is left;
        // several tests compare undo().size() with an exact number.
        undo().clear();
    }
    // The views go first, while the editor they were created with still exists, then the editor,
    // then the undo steps. A null root means that build() never ran or that the test removed the
    // views itself.
    ~ClipStripTest() override
    {
        if (root)
            harness.frame().removeView(root, true);
        editor = {};
        undo().clear();
    }

    // Kept apart from the constructor because building changes the selection, and some tests must
    // set that up first. The ASSERT inside only returns from build(), not from the calling test,
    // so a failed build leaves root null.
    void build()
    {
        // The new object already carries one reference; adopt() takes that one over instead of
        // adding another, which would leak the editor.
        editor =
            vst3::IPtr<StripEditor>::adopt(new StripEditor(&controller(), description, harness.runLoop()));
        auto* made = description->createView("Page", editor.get());
        ASSERT_NE(made, nullptr) << description->getCreateError();
        root = made->asViewContainer();
        harness.add(root);
    }

    NorvaController& controller() { return processor->controller(); }
    UndoManager& undo() { return controller().getUndoManager(); }
    ControllerMidiClipBank& midiBank() { return controller().midiClipBank(); }
    ControllerMidiClip& clip(int32_t s) { return *midiBank().clip(s); }
    ControllerArpClip& arp(int32_t s) { return *controller().arpClipBank().clip(s); }
    ClipSelection& selection() { return *controller().getControllerContext().clipSelection; }
    ClipSelection& arpSelection() { return *controller().getControllerContext().arpClipSelection; }
    // Reads the DSP's own copy of the clip, so a comparison with clip(s) shows whether an edit on
    // the controller has arrived.
    const MidiClip& processorClip(int32_t s) { return *processor->dsp->clipPlayer().clip(s).clip; }
    void set(vst3::ParamID id, double plain) { processor->edit(id, plain); }
    double plain(vst3::ParamID id) { return processor->plain(id); }

    template <class Page>
    Page* page(const std::string& name)
    {
        // The cast gives null when the controller has another type, so tests that first look a
        // controller up check the result before they use it.
        return dynamic_cast<Page*>(editor->findOrMakeSubController(name));
    }
    MidiClipSlotController* midiSlot(int32_t s)
    {
        return page<MidiClipSlotController>("ClipSlotController" + std::to_string(s));
    }
    ArpClipSlotController* arpSlot(int32_t s)
    {
        return page<ArpClipSlotController>("ArpClipSlotController" + std::to_string(s));
    }
    static CPoint midiAt(int32_t s) { return {s * kSlotWidth + 10, 30}; }
    static CPoint arpAt(int32_t s) { return {s * kSlotWidth + 10, kArpTop + 30}; }

    // The first note key of each slot, -1 for an empty one, on the controller and the processor.
    std::vector<int32_t> midiKeys()
    {
        // Besides returning the first keys, each call compares the full key lists of controller
        // and processor. A merged slot with 42 and 45 is returned as 42, yet both notes are
        // checked on both sides.
        std::vector<int32_t> keys;
        for (int32_t s = 0; s < 12; ++s) {
            const auto own = keysOf(clip(s));
            EXPECT_EQ(own, keysOf(processorClip(s))) << "processor copy of slot " << s;
            keys.push_back(own.empty() ? -1 : own.front());
        }
        return keys;
    }
    std::vector<int32_t> arpKeys()
    {
        // Looks at the controller's patterns only. Slot 0 holds key 0, which is why an empty slot
        // is reported as -1 and not as 0.
        std::vector<int32_t> keys;
        for (int32_t s = 0; s < 12; ++s) {
            const auto own = keysOf(arp(s));
            keys.push_back(own.empty() ? -1 : own.front());
        }
        return keys;
    }
    static std::vector<int32_t> initialMidi()
    {
        std::vector<int32_t> keys;
        for (int32_t s = 0; s < 12; ++s)
            keys.push_back(40 + s);
        return keys;
    }
    static std::vector<int32_t> initialArp()
    {
        std::vector<int32_t> keys;
        for (int32_t s = 0; s < 12; ++s)
            keys.push_back(s);
        return keys;
    }
    // Drags from slot `from` to slot `to` of a strip (top y), with modifiers at the release.
    void dragSlots(double top, int32_t from, int32_t to, Modifiers mods = {})
    {
        const CPoint start(from * kSlotWidth + 10, top + 30);
        const CPoint end(to * kSlotWidth + 10, top + 30);
        // The press carries no modifiers. For the MIDI strip (top 0) the pointer goes from y 30 to
        // 59 and 65 within the source column, and only then across to the target at y 30, so the
        // drag is under way before another slot is reached.
        harness.mouseDown(start);
        harness.mouseMove({start.x, top + 59}, mods);
        harness.mouseMove({start.x, top + 65}, mods);
        harness.mouseMove(end, mods);
        harness.mouseUp(end, mods);
    }
    // The step was one undo step: undone it gives `before`, redone `after`.
    template <class Keys>
    void expectUndoRedo(Keys keys, const std::vector<int32_t>& before, const std::vector<int32_t>& after)
    {
        // The keys are read again after each step, so with midiKeys() the processor's copies are
        // checked after the undo and the redo too. It ends in the redone state: a caller that
        // wants to go on from `before` must undo once more.
        EXPECT_EQ(keys(), after);
        undo().undo();
        EXPECT_EQ(keys(), before);
        undo().redo();
        EXPECT_EQ(keys(), after);
    }

    static inline ConnectedProcessor* processor = nullptr;
    vgui::testing::FrameHarness harness{{500., 200.}};
    SharedPointer<NorvaUIDescription> description = stripDescription();
    vst3::IPtr<StripEditor> editor;
    // The frame owns the view once build() has added it; this pointer only tells the destructor
    // what to remove.
    CViewContainer* root = nullptr;
};

TEST_F(ClipStripTest, TheEditorMakesBothStripsWithTheirTwelveSlots)
{
    build();
    auto* midiStrip = page<ClipSlotContainerController>("MidiClipSlotContainerController");
    auto* arpStrip = page<ClipSlotContainerController>("ArpClipSlotContainerController");
    ASSERT_NE(midiStrip, nullptr);
    ASSERT_NE(arpStrip, nullptr);
    EXPECT_NE(dynamic_cast<MidiClipSlotContainerController*>(midiStrip), nullptr);
    EXPECT_NE(dynamic_cast<ArpClipSlotContainerController*>(arpStrip), nullptr);
    for (int32_t s = 0; s < 12; ++s) {
        SCOPED_TRACE(s);
        ASSERT_NE(midiSlot(s), nullptr);
        ASSERT_NE(arpSlot(s), nullptr);
        // The strip's table and the slot controllers must agree on the same view object, since
        // focus and selection find a slot's view through either of them.
        EXPECT_EQ(midiStrip->getSlotView(s), midiSlot(s)->getSlotView());
        EXPECT_EQ(arpStrip->getSlotView(s), arpSlot(s)->getSlotView());
        EXPECT_EQ(midiSlot(s)->getSlotView()->getClip(), &clip(s));
        EXPECT_NE(midiSlot(s)->getOverview(), nullptr);
        EXPECT_NE(midiSlot(s)->getPlayButton(), nullptr);
        EXPECT_NE(midiSlot(s)->getSelectedOverlay(), nullptr);
        EXPECT_NE(arpSlot(s)->getPlayButton(), nullptr);
        EXPECT_NE(arpSlot(s)->getShapeLabel(), nullptr);
        ASSERT_NE(midiSlot(s)->getNameField(), nullptr);
        EXPECT_EQ(midiSlot(s)->getNameField()->getText(), "C" + std::to_string(s));
        EXPECT_EQ(midiSlot(s)->getTransposeDisplay()->isVisible(), true);
    }
    // The views are deleted here while the editor, and with it the strip controllers, stays alive,
    // so the table can still be asked. Clearing root keeps the destructor from removing the same
    // view twice.
    harness.frame().removeView(root, true);
    root = nullptr;
    EXPECT_EQ(midiStrip->getSlotView(3), nullptr) << "deleted views leave the table";
}

TEST_F(ClipStripTest, BuildingTheStripLeavesOnlyTheSelectedSlot)
{
    set(kSelectedClipID, 6);
    // Written before build() so that it is the build that has to collapse it: of 2 to 6 only slot
    // 6, the value of the parameter, stays selected, and the anchor goes there too.
    selection().selectedSlots = {2, 3, 4, 5, 6};
    build();
    EXPECT_EQ(selection().selectedSlots, std::vector<int32_t>{6});
    EXPECT_EQ(selection().anchorSlot, 6);
}

TEST_F(ClipStripTest, TheFocusFollowsTheSelectedSlotOnlyFromTheStrip)
{
    build();
    set(kSelectedClipID, 3);
    // Keys go to the focused view, so each arrow press works only if the focus has followed the
    // one before: Right leads from 3 to 4, then two Lefts lead through 3 to 2.
    harness.frame().setFocusView(midiSlot(3)->getSlotView());
    harness.key(VirtualKey::Right);
    EXPECT_EQ(plain(kSelectedClipID), 4);
    EXPECT_EQ(harness.frame().getFocusView(), midiSlot(4)->getSlotView());
    harness.key(VirtualKey::Left);
    harness.key(VirtualKey::Left);
    EXPECT_EQ(plain(kSelectedClipID), 2);
    EXPECT_EQ(harness.frame().getFocusView(), midiSlot(2)->getSlotView());
    // From another control the focus stays where it is.
    harness.frame().setFocusView(nullptr);
    set(kSelectedClipID, 4);
    EXPECT_EQ(harness.frame().getFocusView(), nullptr);
    // Left on 0 and Right on 11 stay.
    set(kSelectedClipID, 0);
    harness.frame().setFocusView(midiSlot(0)->getSlotView());
    harness.key(VirtualKey::Left);
    EXPECT_EQ(plain(kSelectedClipID), 0);
}

TEST_F(ClipStripTest, TheSpanKeyboardRule)
{
    // One row is one click on slot 5. `mode` is that slot's span mode, and -1 stands for no clip
    // in both the span and the sticky columns.
    struct Case
    {
        int32_t mode;
        int32_t sticky;
        double spanBefore;
        double spanAfter;
        int32_t stickyAfter;
    };
    const Case cases[] = {
        {1, -1, -1, 5, -1},  // on: the slot plays from the span keyboard
        {2, 3, -1, 5, -1},   // another slot's sticky clip goes
        {1, 5, -1, 5, 5},    // its own stays
        {0, -1, 2, -1, -1},  // off without a sticky clip: none
        {0, 3, 2, 2, 3},     // off with one: unchanged
    };
    build();
    for (const Case& c : cases) {
        set(spanModeId(5), c.mode);
        set(kSpanClipID, c.spanBefore);
        // The state is put back before each click, so no row depends on the result of the row
        // above. Selecting slot 0 afterwards makes the first click a real change of selection.
        controller().getControllerContext().stickySpanKeyboardClip = c.sticky;
        set(kSelectedClipID, 0);
        harness.click(midiAt(5));
        harness.advance(0);
        EXPECT_EQ(plain(kSelectedClipID), 5);
        EXPECT_EQ(plain(kSpanClipID), c.spanAfter) << c.mode << " " << c.sticky;
        EXPECT_EQ(controller().getControllerContext().stickySpanKeyboardClip, c.stickyAfter);
        // A click on the slot already selected applies the rule too.
        set(kSpanClipID, c.spanBefore);
        controller().getControllerContext().stickySpanKeyboardClip = c.sticky;
        // Slot 5 is already selected, so the selection parameter does not change this time. A rule
        // that hung only on that change would leave the span clip at `spanBefore`.
        harness.click(midiAt(5));
        harness.advance(0);
        EXPECT_EQ(plain(kSpanClipID), c.spanAfter) << "again " << c.mode << " " << c.sticky;
    }
}

TEST_F(ClipStripTest, ThePlayButtonSwitchesThePlayerOnAndStartsTheClip)
{
    build();
    set(kClipPlayerEnabledID, 0);
    auto& player = processor->dsp->clipPlayer();
    // The player is shared with the other tests; a launch still waiting from one of them would
    // satisfy the count below without this click.
    player.clearPendingLaunches();
    harness.click(harness.centerOf(*midiSlot(7)->getPlayButton()));
    harness.advance(0);
    EXPECT_EQ(plain(kClipPlayerEnabledID), 1);
    // A start may still be waiting or may already be playing when the test looks, so the two
    // counts are added rather than checked one by one.
    EXPECT_GE(player.pendingLaunchCount() + player.playCount(), 1u) << "the start reached the processor";
    EXPECT_EQ(plain(kSelectedClipID), 7);
    // Stop on the selected slot while recording is armed disarms recording only.
    controller().setParamNormalized(kRecordID, 1.0);
    harness.frame().setFocusView(midiSlot(7)->getSlotView());
    harness.key(VirtualKey::Down);
    EXPECT_EQ(controller().getParamNormalized(kRecordID), 0.0);
}

TEST_F(ClipStripTest, PasteOfThreeAtTenFillsTenAndElevenOnly)
{
    build();
    // Set directly, without clicks. The copy takes the clips of 1, 2 and 3, and from slot 10 on
    // they would need 10, 11 and 12; as the last slot is 11, key 43 lands nowhere.
    selection().selectedSlots = {1, 2, 3};
    midiSlot(1)->copyClips();
    midiSlot(10)->pasteClips(10);
    auto after = initialMidi();
    after[10] = 41;
    after[11] = 42;
    // The two filled slots make one step together, so a single undo empties the whole paste again.
    EXPECT_EQ(undo().size(), 1u);
    expectUndoRedo([this] { return midiKeys(); }, initialMidi(), after);
    EXPECT_EQ(midiBank().slotClipboard.size(), 3u) << "the clipboard keeps its clips";
}

TEST_F(ClipStripTest, CopiesFollowTheSelectionOrder)
{
    build();
    // The order in this list counts, not the slot number: 7 comes first, so its key 47 is the
    // first on the clipboard and the first to be pasted.
    selection().selectedSlots = {7, 2};
    midiSlot(7)->copyClips();
    EXPECT_EQ(undo().size(), 0u) << "a copy is no step";
    // The menu's paste on slot 0: the clip of 7 lands in 0, that of 2 in 1.
    selection().selectSingle(0);
    // The menu is reference counted, so the deleter gives the reference back with forget() instead
    // of deleting the object.
    std::unique_ptr<COptionMenu, void (*)(COptionMenu*)> menu(
        midiSlot(0)->createContextMenu(midiSlot(0)->getSlotView(), CPoint(), CButtonState(kRButton)),
        [](COptionMenu* m) { m->forget(); });
    ASSERT_NE(menu, nullptr);
    // A title may carry its key shortcut after a tab, which is cut off here. Without a tab, find()
    // returns npos and substr() keeps the whole title.
    std::vector<std::string> titles;
    for (int32_t i = 0; i < menu->getNbEntries(); ++i)
        titles.push_back(menu->getEntry(i)->getTitle().substr(0, menu->getEntry(i)->getTitle().find('\t')));
    EXPECT_EQ(titles, (std::vector<std::string>{"Rename Clip...", "Copy Clip", "Paste Clips", "Erase Clip",
                                                "Set as Preview Clip"}));
    // Runs the function behind "Paste Clips", entry 2 in the list above, without opening the menu.
    dynamic_cast<LambdaMenuItem*>(menu->getEntry(2))->getFunction()();
    auto after = initialMidi();
    after[0] = 47;
    after[1] = 42;
    expectUndoRedo([this] { return midiKeys(); }, initialMidi(), after);
}

TEST_F(ClipStripTest, KeysCopyCutPasteAndSelectAllOnTheFocusedSlot)
{
    build();
    set(kSelectedClipID, 2);
    harness.frame().setFocusView(midiSlot(2)->getSlotView());
    harness.key(VirtualKey::None, 'c', Modifiers(ModifierKey::Control));
    // An ASSERT, because the test later reads the front of the clipboard, which must not be empty.
    ASSERT_EQ(midiBank().slotClipboard.size(), 1u);
    set(kSelectedClipID, 5);
    harness.frame().setFocusView(midiSlot(5)->getSlotView());
    harness.key(VirtualKey::None, 'v', Modifiers(ModifierKey::Control));
    auto after = initialMidi();
    after[5] = 42;
    EXPECT_EQ(midiKeys(), after);
    // Cut: copied, then erased; the selection collapses to the selected slot.
    harness.key(VirtualKey::None, 'x', Modifiers(ModifierKey::Control));
    // Slot 5 held the pasted key 42 and not its own 45, so the cut empties it and leaves 42 on the
    // clipboard.
    after[5] = -1;
    EXPECT_EQ(midiKeys(), after);
    EXPECT_EQ(keysOf(*midiBank().slotClipboard.front()), std::vector<int32_t>{42});
    harness.key(VirtualKey::None, 'a', Modifiers(ModifierKey::Control));
    // Selecting all puts the selected slot 5 first and the others after it in ascending order.
    // Copy and merge go by this order, so slot 5 would be the one a merge keeps.
    EXPECT_EQ(selection().selectedSlots, (std::vector<int32_t>{5, 0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11}));
}

TEST_F(ClipStripTest, AMenuOnASlotOutsideTheSelectionSelectsItAlone)
{
    build();
    selection().selectedSlots = {1, 2};
    std::unique_ptr<COptionMenu, void (*)(COptionMenu*)> menu(
        midiSlot(7)->createContextMenu(midiSlot(7)->getSlotView(), CPoint(), CButtonState(kRButton)),
        [](COptionMenu* m) { m->forget(); });
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(selection().selectedSlots, std::vector<int32_t>{7});
    EXPECT_EQ(plain(kSelectedClipID), 7);
    // On the transpose display it is the parameter's own menu.
    std::unique_ptr<COptionMenu, void (*)(COptionMenu*)> parameterMenu(
        midiSlot(7)->createContextMenu(midiSlot(7)->getTransposeDisplay(), CPoint(), CButtonState(kRButton)),
        [](COptionMenu* m) {
            if (m)
                m->forget();
        });
    // This parameter may have no menu of its own, and that passes as well; what must not happen is
    // that the slot's entries turn up here.
    if (parameterMenu) {
        for (int32_t i = 0; i < parameterMenu->getNbEntries(); ++i)
            EXPECT_NE(parameterMenu->getEntry(i)->getTitle(), "Rename Clip...");
    }
}

TEST_F(ClipStripTest, MergeKeepsTheFirstSelectedSlotAndEraseCollapses)
{
    build();
    set(kSelectedClipID, 5);
    // Gives slot 2 a region from 2 to 8, so the test can see what the merge does with two regions:
    // the result starts at 0 and ends at 8.
    clip(2).setRegion(2.0, 8.0, 0.0, true, false);
    // Slot 5 is first in the list and therefore receives the merge, although the menu is opened on
    // slot 2 and mergeClips() is called there. It also keeps its name.
    selection().selectedSlots = {5, 2};
    selection().anchorSlot = 2;
    std::unique_ptr<COptionMenu, void (*)(COptionMenu*)> menu(
        midiSlot(2)->createContextMenu(midiSlot(2)->getSlotView(), CPoint(), CButtonState(kRButton)),
        [](COptionMenu* m) { m->forget(); });
    // One entry more than for a single slot, as the merge command comes in at index 4. It is an
    // ASSERT because entries 4 and 1 are read next.
    ASSERT_EQ(menu->getNbEntries(), 6);
    EXPECT_EQ(menu->getEntry(4)->getTitle(), "Merge Selected Clips");
    EXPECT_EQ(menu->getEntry(1)->getTitle().substr(0, 10), "Copy Clips");
    midiSlot(2)->mergeClips();
    EXPECT_EQ(keysOf(clip(5)), (std::vector<int32_t>{42, 45}));
    EXPECT_EQ(clip(5).name(), "C5");
    EXPECT_DOUBLE_EQ(clip(5).regionStartBeats, 0.0);
    EXPECT_DOUBLE_EQ(clip(5).regionEndBeats, 8.0);
    EXPECT_TRUE(processorClip(5).hasSameRegionAs(clip(5)));
    EXPECT_EQ(selection().selectedSlots, std::vector<int32_t>{5});
    auto after = initialMidi();
    after[2] = -1;
    // Slot 5 now holds 42 and 45, and midiKeys() reports the lower one, which came from slot 2.
    after[5] = 42;
    expectUndoRedo([this] { return midiKeys(); }, initialMidi(), after);

    // The merge is still in place after the redo, so `after` carries on from it. Neither 3 nor 9
    // is the selected slot; when they are erased the selection falls back to 5, the value of the
    // parameter.
    selection().selectedSlots = {3, 9};
    midiSlot(3)->eraseClips();
    EXPECT_EQ(selection().selectedSlots, std::vector<int32_t>{5});
    after[3] = -1;
    after[9] = -1;
    EXPECT_EQ(midiKeys(), after);
    undo().undo();
    EXPECT_EQ(midiKeys()[3], 43);
}

TEST_F(ClipStripTest, DragsBetweenSlotsSwapCopyAndMove)
{
    build();
    // 8..11 dropped on 10: the target moves back to 8, nothing happens.
    selection().selectedSlots = {8, 9, 10, 11};
    // Four clips fit no later than slot 8, since 8 + 4 = 12. The drop on 10 is therefore lowered
    // to the place where the clips already are.
    dragSlots(0, 9, 10);
    EXPECT_EQ(midiKeys(), initialMidi());

    // One slot on another swaps them.
    set(kSelectedClipID, 1);
    dragSlots(0, 1, 4);
    auto swapped = initialMidi();
    std::swap(swapped[1], swapped[4]);
    EXPECT_EQ(plain(kSelectedClipID), 4);
    EXPECT_EQ(selection().selectedSlots, std::vector<int32_t>{4});
    expectUndoRedo([this] { return midiKeys(); }, initialMidi(), swapped);
    // expectUndoRedo() ends with the swap redone; this undo gives the next drag the initial clips
    // again.
    undo().undo();

    // Alt: 2 and 5 copied to 7 and 8; the preview showed 7 and 10.
    selection().selectedSlots = {2, 5};
    // Done by hand instead of with dragSlots(), because the preview has to be read between the
    // last move and the release.
    harness.mouseDown(midiAt(2));
    harness.mouseMove({90, 70});
    harness.mouseMove(midiAt(7), Modifiers(ModifierKey::Alt));
    // The preview shifts every slot by the same distance, here 7 - 2 = 5, so 5 shows at 10. The
    // drop closes the gap and puts the clips side by side, in 7 and 8.
    EXPECT_EQ(selection().shiftedSlots, (std::vector<int32_t>{7, 10}));
    harness.mouseUp(midiAt(7), Modifiers(ModifierKey::Alt));
    auto copied = initialMidi();
    copied[7] = 42;
    copied[8] = 45;
    EXPECT_EQ(plain(kSelectedClipID), 7);
    // After a copy only the target slot is selected, whereas a move of several slots selects all
    // the slots it filled.
    EXPECT_EQ(selection().selectedSlots, std::vector<int32_t>{7});
    EXPECT_TRUE(selection().shiftedSlots.empty());
    expectUndoRedo([this] { return midiKeys(); }, initialMidi(), copied);
    undo().undo();
}

TEST_F(ClipStripTest, MovesKeepTheSourcesAndRestartWhatPlayed)
{
    build();
    selection().selectedSlots = {5, 6};
    dragSlots(0, 5, 8);
    // Only the targets differ from the initial keys: 5 and 6 still hold 45 and 46 after the move
    // to 8 and 9.
    auto moved = initialMidi();
    moved[8] = 45;
    moved[9] = 46;
    EXPECT_EQ(selection().selectedSlots, (std::vector<int32_t>{8, 9}));
    expectUndoRedo([this] { return midiKeys(); }, initialMidi(), moved);
    undo().undo();

    selection().selectedSlots = {4, 5};
    dragSlots(0, 4, 3);
    // Sources and targets overlap: slot 4 is read for slot 3 and written from slot 5. Slot 3 must
    // get the old 44, and slot 5 keeps its 45.
    auto back = initialMidi();
    back[3] = 44;
    back[4] = 45;
    expectUndoRedo([this] { return midiKeys(); }, initialMidi(), back);
}

TEST_F(ClipStripTest, RenameIsOneStepThatGivesTheFileBack)
{
    build();
    // Ties the clip to a file without an undo step, as the count of 1 after the first rename
    // shows.
    clip(3).takeFileState("/tmp/bass.mid", false, false);
    auto* field = midiSlot(3)->getNameField();
    field->setText("C3");
    midiSlot(3)->valueChanged(field);
    EXPECT_EQ(undo().size(), 1u) << "the same text is still a step";
    // A long name must come through whole, not cut to some length.
    field->setText(std::string(300, 'x'));
    midiSlot(3)->valueChanged(field);
    EXPECT_EQ(clip(3).name(), std::string(300, 'x'));
    EXPECT_TRUE(clip(3).filePath().empty());
    EXPECT_TRUE(midiBank().isModified());
    // There are two steps to take back. The first undo returns to the name "C3" from the first
    // rename, the second to the state before it, in which the clip still belonged to its file.
    undo().undo();
    EXPECT_EQ(clip(3).name(), "C3");
    undo().undo();
    EXPECT_EQ(clip(3).filePath(), "/tmp/bass.mid");
    EXPECT_EQ(field->getText(), "C3");
}

TEST_F(ClipStripTest, PreviewClipIsSetAndUnset)
{
    build();
    // Each call opens a new menu, notes the title of its last entry and then runs that entry. One
    // call thus both reports the present state and toggles it, so the order of the checks below
    // matters.
    auto entryTitles = [this] {
        std::unique_ptr<COptionMenu, void (*)(COptionMenu*)> menu(
            midiSlot(4)->createContextMenu(midiSlot(4)->getSlotView(), CPoint(), CButtonState(kRButton)),
            [](COptionMenu* m) { m->forget(); });
        auto* last = dynamic_cast<LambdaMenuItem*>(menu->getEntry(menu->getNbEntries() - 1));
        const std::string title = last->getTitle();
        last->getFunction()();
        return title;
    };
    EXPECT_EQ(entryTitles(), "Set as Preview Clip");
    EXPECT_EQ(plain(kPreviewID), 4);
    EXPECT_EQ(entryTitles(), "Unset as Preview Clip");
    EXPECT_EQ(plain(kPreviewID), -1);
}

TEST_F(ClipStripTest, DroppedFilesLoadFromTheSlotOnAndBadDropsChangeNothing)
{
    build();
    const auto dir = testsupport::scratchDir("clip_strip_") / "drops";
    std::filesystem::create_directories(dir);
    // A one-note MIDI file: format 0, 96 ticks, key 70.
    const std::vector<uint8_t> midi = {'M', 'T', 'h', 'd',  0,   0,   0, 6,    0,    0,  0, 1,
                                       0,   96,  'M', 'T',  'r', 'k', 0, 0,    0,    12, 0, 0x90,
                                       70,  100, 96,  0x80, 70,  64,  0, 0xFF, 0x2F, 0};
    const auto good = dir / "one.mid";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before it is dropped. Binary mode keeps the bytes unchanged.
    std::ofstream(good, std::ios::binary)
        .write(reinterpret_cast<const char*>(midi.data()), long(midi.size()));
    const auto bad = dir / "bad.mid";
    std::ofstream(bad) << "not midi";
    // A directory whose name ends like a MIDI file, so the extension alone must not be enough to
    // accept a drop.
    const auto folder = dir / "folder.mid";
    std::filesystem::create_directories(folder);

    harness.dropFiles({good.string(), good.string()}, {midiAt(6)});
    auto after = initialMidi();
    after[6] = 70;
    after[7] = 70;
    EXPECT_EQ(plain(kSelectedClipID), 6);
    expectUndoRedo([this] { return midiKeys(); }, initialMidi(), after);
    undo().undo();

    // From slot 10 on there is room for two of the twenty files; the rest must be ignored and not
    // wrap round to slot 0.
    std::vector<std::string> many(20, good.string());
    harness.dropFiles(many, {midiAt(10)});
    after = initialMidi();
    after[10] = 70;
    after[11] = 70;
    EXPECT_EQ(midiKeys(), after);
    undo().undo();

    const size_t steps = undo().size();
    harness.dropFiles({bad.string()}, {midiAt(2)});
    harness.dropFiles({folder.string()}, {midiAt(2)});
    EXPECT_EQ(midiKeys(), initialMidi());
    // Each of the two bad drops may leave one step at most; what counts is that no clip has
    // changed.
    EXPECT_LE(undo().size(), steps + 2);
    std::filesystem::remove_all(dir);
}

TEST_F(ClipStripTest, InStaticModeEveryNoteOffTheRegionStartIsOutside)
{
    build();
    MidiNote later;
    // Slot 0 now has key 40 at beat 0, the region start, and key 52 at beat 1.
    later.noteNum = 52;
    later.timeStamp = 1.0;
    clip(0).insertNote(later, true);
    auto* overview = midiSlot(0)->getOverview();
    // Two distinct colours, so that the recorded rectangles show which way each note was drawn.
    overview->noteColour = CColor(1, 2, 3, 255);
    overview->outsideColour = CColor(9, 9, 9, 255);
    auto colours = [overview] {
        vgui::testing::RecordingDrawContext context(CRect(0, 0, 500, 200));
        // Marks the layout as out of date before each drawing, so the notes are laid out again
        // under the mode that was just set.
        overview->setLayoutDirty();
        overview->drawNotes(&context, overview->getViewSize(), false);
        std::vector<CColor> found;
        for (const auto& r : context.recordsOf(vgui::testing::DrawRecord::Op::Rect))
            found.push_back(r.color);
        return found;
    };
    EXPECT_EQ(colours(), (std::vector<CColor>{overview->noteColour, overview->noteColour}));
    set(111000000, ClipOverview::kStaticPlaybackMode);
    // Only the note at beat 1 changes colour. The mode is set back afterwards because the
    // constructor does not reset this parameter and the processor is shared.
    EXPECT_EQ(colours(), (std::vector<CColor>{overview->noteColour, overview->outsideColour}));
    set(111000000, 0);
}

TEST_F(ClipStripTest, DraggedOutSlotsAreWrittenAsMidiFilesInTheRendersFolder)
{
    namespace fs = std::filesystem;
    const fs::path renders = testsupport::scratchDir("clip_strip_") / "renders";
    fs::create_directories(renders);
    // The preferences are one object for the whole process, so the old path is kept and put back
    // at the end of the test.
    const std::string previous = Prefs::instance().getString(Prefs::Text::RendersPath);
    Prefs::instance().setStringPref(Prefs::Text::RendersPath, renders.string());
    // An export of a month ago goes; another file of that age stays.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 31);
    // Both files are made 31 days old, but only the first has a name of the form the export
    // writes. The clean-up must go by name as well as by age.
    for (const char* name : {"MIDI-05_991231000000.mid", "song.mid"}) {
        std::ofstream(renders / name) << "x";
        // Set after the stream has closed, since writing the file would make its time current
        // again.
        fs::last_write_time(renders / name, old);
    }
    controller().learnMidiCC(7000000, 74, false);
    clip(3).setAutomationLane(130, AutomationPoints{{0.0, 0.25, 0.5, false}, {1.0, 0.75, 0.5, false}});

    build();
    // One time value serves both the export and the expected names. Asking the clock twice could
    // fall on either side of a second and give different names.
    const std::time_t time = std::time(nullptr);
    auto package = clip_export::writeSlotFiles(controller(), midiBank(), {0, 3}, time);
    ASSERT_TRUE(package);
    ASSERT_EQ(package->getCount(), 2u);
    for (const int32_t slot : {0, 3}) {
        const fs::path file = renders / clip_export::exportFileName(slot, time);
        EXPECT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(file.filename().string().substr(0, 8), slot ? "MIDI-03_" : "MIDI-00_");
        EXPECT_EQ(file.filename().string().size(), std::string("MIDI-00_yymmddHHMMSS.mid").size());
    }
    EXPECT_FALSE(fs::exists(renders / "MIDI-05_991231000000.mid"));
    EXPECT_TRUE(fs::exists(renders / "song.mid"));
    // Read back: two tracks at 3840 ticks, the clip's note, and macro 1 under its learned CC 74.
    const std::string csv = testsupport::commandOutput(
        "midicsv '" + (renders / clip_export::exportFileName(3, time)).string() + "'");
    EXPECT_NE(csv.find("Header, 1, 2, 3840"), std::string::npos) << csv;
    EXPECT_NE(csv.find("Note_on_c, 0, 43,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("Control_c, 0, 74,"), std::string::npos) << csv;

    // Without a renders folder: no drag.
    std::ofstream(renders / "blocked") << "a file";
    // The parent of this path is an ordinary file, so the folder cannot be created and the export
    // has to return nothing.
    Prefs::instance().setStringPref(Prefs::Text::RendersPath, (renders / "blocked" / "inner").string());
    EXPECT_FALSE(clip_export::writeSlotFiles(controller(), midiBank(), {0}, time));
    Prefs::instance().setStringPref(Prefs::Text::RendersPath, previous);
    // Takes the mapping to CC 74 away again, as the controller goes on to serve the other tests.
    controller().learnMidiCC(7000000, -1, false);
    fs::remove_all(renders);
}

// The records the slots send, at a recording point in the processor's place.
TEST(ClipSlotEvents, StartStopAndMoveStopAreTheFortyByteRecordsOfTheTable)
{
    // This test does not use the fixture above, so it registers the view creators itself and also
    // works when it is run alone.
    registerNorvaViewCreators();
    ControllerFixture fixture;
    fixture.connectRecorder();
    vgui::testing::FrameHarness harness{{500., 200.}};
    auto description = stripDescription();
    auto editor = vst3::IPtr<StripEditor>::adopt(
        new StripEditor(fixture.controller.get(), description, harness.runLoop()));
    auto* root = description->createView("Page", editor.get())->asViewContainer();
    harness.add(root);
    auto* slot =
        dynamic_cast<MidiClipSlotController*>(editor->findOrMakeSubController("ClipSlotController3"));
    ASSERT_NE(slot, nullptr);
    slot->sendClipStart();
    slot->sendClipStop();
    // With Alt held the start carries the flag.
    harness.mouseMove({300, 150}, Modifiers(ModifierKey::Alt));
    slot->sendClipStart();
    harness.mouseMove({300, 150});
    // A move stops its source slot with code 5.
    slot->moveClips(8, {5});
    const auto events = sentRecords<ClipEvent>(fixture, "ClipEvent");
    // The fields that differ between the records. Starts have velocity 0.5, stops have 0 and set
    // `flag2`; `flag` is Alt, and `first` carries the code 5 for a stop caused by a move.
    struct Expected
    {
        int32_t slot;
        float velocity;
        uint8_t flag;
        int32_t first;
        uint8_t flag2;
    };
    const Expected expected[] = {
        {3, 0.5f, 0, 0, 0}, {3, 0.f, 0, 0, 1}, {3, 0.5f, 1, 0, 0}, {5, 0.f, 0, 5, 1}};
    // The loop below indexes `expected` by the number of events, so a different count must end the
    // test here. It also shows that the move sent just one record, the stop of slot 5, and no
    // start for slot 8.
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].slot, expected[i].slot);
        EXPECT_EQ(events[i].velocity, expected[i].velocity);
        EXPECT_EQ(events[i].flag, expected[i].flag);
        EXPECT_EQ(events[i].first, expected[i].first);
        EXPECT_EQ(events[i].second, 0);
        EXPECT_EQ(events[i].time, 0.0);
        EXPECT_EQ(events[i].flag2, expected[i].flag2);
        EXPECT_EQ(events[i].flag3, 0);
    }
    // Removes the views while the editor and the description still exist; both are destroyed
    // before the harness when the test returns.
    harness.frame().removeView(root, true);
}

// --- Arp pattern slots --------------------------------------------------------------------------

TEST_F(ClipStripTest, ThePlayButtonOfTheActivePatternRetriggersIt)
{
    build();
    set(kActiveArpID, 2);
    harness.click(harness.centerOf(*arpSlot(5)->getPlayButton()));
    EXPECT_EQ(plain(kActiveArpID), 5);
    // Marks where the second click begins in the handler's list. Setting 5 to 5 would leave the
    // same value, so only the recorded calls can show that no edit was made.
    const auto before = processor->fixture.handler->calls.size();
    harness.click(harness.centerOf(*arpSlot(5)->getPlayButton()));
    EXPECT_EQ(plain(kActiveArpID), 5);
    size_t edits = 0;
    for (size_t i = before; i < processor->fixture.handler->calls.size(); ++i)
        edits += processor->fixture.handler->calls[i].id == kActiveArpID &&
                 processor->fixture.handler->calls[i].what == "perform";
    EXPECT_EQ(edits, 0u) << "a retrigger sets nothing";
}

TEST_F(ClipStripTest, ArpDragsCopyShiftedAndStopAtTheEnd)
{
    build();
    // 3 and 4 on 4: 3 -> 4, 4 -> 5; 3 keeps its pattern.
    arpSelection().selectedSlots = {3, 4};
    dragSlots(kArpTop, 3, 4);
    auto after = initialArp();
    // The targets overlap the sources. Slot 5 must get the old pattern of 4; if slot 4 were
    // overwritten before it was read, slot 5 would end up with key 3 instead.
    after[4] = 3;
    after[5] = 4;
    EXPECT_EQ(plain(kActiveArpID), 4);
    EXPECT_EQ(arpSelection().selectedSlots, (std::vector<int32_t>{4, 5}));
    expectUndoRedo([this] { return arpKeys(); }, initialArp(), after);
    undo().undo();

    // 10 and 11 on 11: lowered to 10, nothing.
    const size_t steps = undo().size();
    arpSelection().selectedSlots = {10, 11};
    dragSlots(kArpTop, 10, 11);
    EXPECT_EQ(undo().size(), steps);
    EXPECT_EQ(arpKeys(), initialArp());

    // Erase leaves the active slot alone selected.
    set(kActiveArpID, 1);
    arpSelection().selectedSlots = {2, 7};
    // The erased slots are 2 and 7; slot 1 is active but not in the selection, so its pattern
    // stays while the selection moves to it.
    arpSlot(2)->eraseClips();
    EXPECT_EQ(arpSelection().selectedSlots, std::vector<int32_t>{1});
    after = initialArp();
    after[2] = -1;
    after[7] = -1;
    expectUndoRedo([this] { return arpKeys(); }, initialArp(), after);
}

TEST_F(ClipStripTest, RenamingAPatternIsOneStep)
{
    build();
    arp(4).setName("Old", false);
    auto* field = arpSlot(4)->getNameField();
    field->setText("Arps");
    arpSlot(4)->valueChanged(field);
    EXPECT_EQ(arp(4).name(), "Arps");
    EXPECT_EQ(field->getText(), "Arps");
    undo().undo();
    EXPECT_EQ(arp(4).name(), "Old");
    undo().redo();
    EXPECT_EQ(arp(4).name(), "Arps");
}

TEST_F(ClipStripTest, AnAlgorithmicSlotShowsItsNumberAndCannotBeRenamed)
{
    build();
    arp(6).setName("Stabs", false);
    processor->edit(113000000 + 6 * 1000, 1);  // a shape instead of the pattern
    auto* slot = arpSlot(6);
    // The number shown counts from 1, so slot 6 reads "7". The field also stops taking the mouse,
    // so the number cannot be edited as if it were the name.
    EXPECT_EQ(slot->getNameField()->getText(), "7");
    EXPECT_FALSE(slot->getNameField()->getMouseEnabled());
    EXPECT_TRUE(slot->getShapeLabel()->isVisible());
    std::unique_ptr<COptionMenu, void (*)(COptionMenu*)> menu(
        slot->createContextMenu(slot->getSlotView(), CPoint(), CButtonState(kRButton)),
        [](COptionMenu* m) { m->forget(); });
    for (int32_t i = 0; i < menu->getNbEntries(); ++i)
        EXPECT_EQ(menu->getEntry(i)->getTitle().find("Rename"), std::string::npos);
    // Back on the pattern, the stored name "Stabs" returns: the number had only been shown in its
    // place and had not overwritten it.
    processor->edit(113000000 + 6 * 1000, 0);
    EXPECT_EQ(slot->getNameField()->getText(), "Stabs");
    EXPECT_TRUE(slot->getNameField()->getMouseEnabled());
    EXPECT_FALSE(slot->getShapeLabel()->isVisible());
}

}  // namespace clip_strip_test
