// The piano roll's page controllers on a controller connected to a processor: grid commands and
// labels, the time selection and the region made from it, marker drags as undo steps, the
// marker bar's menu, wrapping a clip at its offset and whole-clip actions.
#include "tests/GUI/PageFixture.h"

#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/PianoRoll/PianoRollFlavours.h"
#include "source/GUI/PianoRoll/PianoRollMarkerBar.h"
#include "source/GUI/PianoRoll/PianoRollScrollbar.h"
#include "source/GUI/PianoRoll/PianoRollTimeline.h"
#include "source/GUI/Views/DraggableParamDisplays.h"
#include "tests/support/BinaryTempHome.h"

using namespace vgui;
using page_test::PageFixture;

namespace piano_roll_page_test {

// The first three ids are bound to the tag names used in the page's template; the other two are
// parameters that the tests set directly on the controller.
constexpr int32_t kGridId = 408000005;
constexpr int32_t kScrollId = 408000006;
constexpr int32_t kScrollRightId = 408000008;
constexpr vst3::ParamID kRecordId = 408000015;
constexpr vst3::ParamID kShowMacroAutomationId = 408000028;

// Builds a small page around the real page controller. The processor lives for the whole suite, so
// the clip, the undo list and the parameters outlast a test; the constructor and destructor bring
// back the state that the next test counts on.
struct PianoRollPageTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    PianoRollPageTest()
    {
        // Slot 0 begins empty with a length of 64 beats, of which 16 are visible. The positions in
        // the tests rest on this: 400 px / 16 beats is 25 px a beat, and the view can scroll by 64
        // - 16 = 48 beats.
        undo().clear();
        clip().clearClip(true, true);
        clip().setDisplayLength(64.0);
        clip().setGridWidth(16.0, false);
        UIDescriptionBuilder builder;
        builder.tag("Grid", kGridId)
            .tag("Scroll", kScrollId)
            .tag("ScrollRight", kScrollRightId)
            .tpl("Page",
                 view("CViewContainer")
                     .size(600, 300)
                     .sub("ClipPlayerPianoRollController")
                     .add(view("CViewContainer")
                              .attr("custom-view-name", "ClipPlayerMacroContainer")
                              .at(0, 140)
                              .size(600, 60))
                     .add(view("CViewContainer")
                              .attr("custom-view-name", "PianoRollContainer")
                              .at(0, 200)
                              .size(600, 100))
                     .add(view("PianoRollTimeline").at(10, 0).size(400, 20))
                     .add(view("PianoRollMarkerBar").at(10, 20).size(400, 20))
                     .add(view("PianoRollScrollbar").at(10, 180).size(400, 10).attr("control-tag", "Scroll"))
                     .add(view("SimpleDraggableParamDisplay")
                              .at(450, 0)
                              .size(40, 16)
                              .attr("control-tag", "Grid"))
                     .add(view("PianoRollScrollButton")
                              .at(500, 0)
                              .size(16, 16)
                              .attr("control-tag", "ScrollRight")));
        // The factory runs when the template asks for its sub-controller. It keeps the typed
        // pointer for the tests and hands the same object to the page fixture.
        build(builder, [this](std::string_view, IController* parent) {
            pianoRoll = new ClipPlayerPianoRollController(parent, &processor.controller(), &description,
                                                          &harness.runLoop());
            page = pianoRoll;
            return pianoRoll;
        });
    }
    // Recording and shown macro lanes change what the markers and menus allow, so neither may stay
    // on for the next test.
    ~PianoRollPageTest() override
    {
        processor.controller().setParamNormalized(kRecordId, 0.0);
        processor.controller().setParamNormalized(kShowMacroAutomationId, 0.0);
        undo().clear();
    }

    ControllerMidiClip& clip(int32_t slot = 0) { return *processor.controller().midiClipBank().clip(slot); }
    // The processor's own copy of the clip. Comparing it with clip() shows whether an edit was
    // also sent, and not just made on the controller's side.
    const MidiClip& processorClip(int32_t slot = 0) { return *processor.dsp->clipPlayer().clip(slot).clip; }
    UndoManager& undo() { return processor.controller().getUndoManager(); }
    PianoRollMarkerBar& bar() { return *pianoRoll->getMarkerBar(); }
    // The window x of a beat on the marker bar (16 beats over 400 px from x = 10).
    static double xOf(double beats) { return 10.0 + beats * 25.0; }
    // Separators are listed as "-" instead of being skipped, so an index in the list is also the
    // entry's index in the menu.
    std::vector<std::string> titles(COptionMenu* menu)
    {
        std::vector<std::string> list;
        for (int32_t i = 0; i < menu->getNbEntries(); ++i)
            list.push_back(menu->getEntry(i)->isSeparator() ? "-" : menu->getEntry(i)->getTitle());
        return list;
    }

    ClipPlayerPianoRollController* pianoRoll = nullptr;
};

TEST(PianoRollGridCommands, DoubleHalfAndTriplets)
{
    // Command 0 doubles, 1 halves and 2 switches between straight and triplet. Doubling stops at
    // 32 and 24, halving at 1 and 3. The switch multiplies a straight division by 3/2 (4 to 6) and
    // a triplet one by 2/3 (6 to 4); 1 has no whole triplet partner and stays. It may reach 48,
    // which doubling does not.
    struct Case
    {
        int32_t command;
        int32_t from;
        int32_t to;
    };
    for (const Case& c :
         {Case{0, 16, 32}, Case{0, 32, 32}, Case{0, 24, 24}, Case{0, 12, 24}, Case{1, 4, 2}, Case{1, 2, 1},
          Case{1, 1, 1}, Case{1, 3, 3}, Case{1, 6, 3}, Case{2, 4, 6}, Case{2, 6, 4}, Case{2, 1, 1},
          Case{2, 32, 48}, Case{2, 12, 8}, Case{2, 3, 2}, Case{2, 2, 3}})
        EXPECT_EQ(PianoRollControllerBase::gridDivisionAfter(c.command, c.from), c.to)
            << c.command << " from " << c.from;
}

TEST(PianoRollGridLabels, NameTheDivisionAsANoteLength)
{
    // With snap off the division does not matter. Otherwise it counts steps in a quarter note, so
    // 4 gives 1/16. A triplet takes the name of its straight partner: 6 * 2/3 = 4, hence 1/16T.
    EXPECT_EQ(PianoRollController::gridLabel(false, 4), "-off-");
    EXPECT_EQ(PianoRollController::gridLabel(true, 4), "1/16");
    EXPECT_EQ(PianoRollController::gridLabel(true, 1), "1/4");
    EXPECT_EQ(PianoRollController::gridLabel(true, 6), "1/16T");
    EXPECT_EQ(PianoRollController::gridLabel(true, 3), "1/8T");
    EXPECT_EQ(PianoRollController::gridLabel(true, 12), "1/32T");
}

TEST_F(PianoRollPageTest, TheViewsShowTheSelectedClip)
{
    ASSERT_NE(pianoRoll->getMarkerBar(), nullptr);
    ASSERT_NE(pianoRoll->getTimeline(), nullptr);
    ASSERT_NE(pianoRoll->getScrollbar(), nullptr);
    ASSERT_NE(pianoRoll->getGridDisplay(), nullptr);
    EXPECT_NE(pianoRoll->getContainer(), nullptr);
    EXPECT_EQ(bar().getClip(), &clip());
    EXPECT_EQ(pianoRoll->getTimeline()->getClip(), &clip());
    EXPECT_EQ(pianoRoll->getGridDisplay()->displayText, "1/16");
    // Parameter 408000000 selects the slot; both the page and its marker bar have to move to the
    // new clip.
    processor.edit(408000000, 3);
    EXPECT_EQ(pianoRoll->getCurrentClip(), &clip(3));
    EXPECT_EQ(bar().getClip(), &clip(3));
    // The calls below change slot 0, and the label shows the selected clip, so slot 0 must be
    // selected again first.
    processor.edit(408000000, 0);
    clip().setSnapEnabled(false);
    EXPECT_EQ(pianoRoll->getGridDisplay()->displayText, "-off-");
    clip().setSnapEnabled(true);
    clip().setGridDivision(6);
    EXPECT_EQ(pianoRoll->getGridDisplay()->displayText, "1/16T");
}

TEST_F(PianoRollPageTest, TheGridMenuFollowsSnap)
{
    // 6 is a triplet division, which is why the triplet entry is expected to be checked.
    clip().setGridDivision(6);
    auto* display = pianoRoll->getGridDisplay();
    COptionMenu* menu = pianoRoll->createContextMenu(display, CPoint(455, 5), CButtonState(kRButton));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->getNbEntries(), 5);
    // rfind with position 0 matches only at the beginning, so the check does not depend on text
    // that follows the name.
    EXPECT_EQ(menu->getEntry(2)->getTitle().rfind("Triplets", 0), 0u);
    EXPECT_TRUE(menu->getEntry(2)->isChecked());
    EXPECT_FALSE(menu->getEntry(4)->isChecked());
    // The returned menu is reference-counted and the caller holds a reference, which it has to
    // give up itself.
    menu->forget();
    clip().setSnapEnabled(false);
    menu = pianoRoll->createContextMenu(display, CPoint(455, 5), CButtonState(kRButton));
    // With snap off there is no division to change, so the menu shrinks to the entry that turns
    // snap on.
    ASSERT_EQ(menu->getNbEntries(), 1);
    EXPECT_EQ(menu->getEntry(0)->getTitle().rfind("Enable Snap", 0), 0u);
    menu->forget();
}

TEST_F(PianoRollPageTest, TimeSelectionsSnapOutwardOrStayAsGiven)
{
    // The ends come in reverse order and are sorted first. On the quarter-beat grid the start then
    // goes down (0.3 to 0.25) and the end goes up (2.1 to 2.25).
    pianoRoll->setTimeSelection(2.1, 0.3);
    EXPECT_DOUBLE_EQ(clip().timeSelection.start, 0.25);
    EXPECT_DOUBLE_EQ(clip().timeSelection.end, 2.25);
    // An empty selection stays empty: both ends go to 1.25 instead of spreading to 1.25 and 1.5.
    pianoRoll->setTimeSelection(1.3, 1.3);
    EXPECT_DOUBLE_EQ(clip().timeSelection.start, 1.25);
    EXPECT_DOUBLE_EQ(clip().timeSelection.end, 1.25);
    // Without snap the ends are only put in order.
    clip().setSnapEnabled(false);
    pianoRoll->setTimeSelection(2.1, 0.3);
    EXPECT_DOUBLE_EQ(clip().timeSelection.start, 0.3);
    EXPECT_DOUBLE_EQ(clip().timeSelection.end, 2.1);
}

TEST_F(PianoRollPageTest, TheRegionTakesASelectionOfAThirtySecondBeatOrMoreAsOneStep)
{
    // 1/64 of a beat is under the minimum of 1/32, so the region stays and no undo step is made.
    clip().timeSelection = {1.0, 1.0 + 1.0 / 64.0};
    pianoRoll->setRegionToSelection();
    EXPECT_EQ(undo().size(), 0u);
    clip().timeSelection = {0.0, 4.0};
    pianoRoll->setRegionToSelection();
    EXPECT_EQ(undo().size(), 0u);
    // The offset of 3 differs from both region ends, so the undo below can be seen to restore it
    // along with them.
    clip().setRegion(0.0, 4.0, 3.0, true, false);
    clip().timeSelection = {1.0, 3.0};
    // Taking the region must end a running recording, which the parameter's return to 0 shows.
    processor.controller().setParamNormalized(kRecordId, 1.0);
    pianoRoll->setRegionToSelection();
    ASSERT_EQ(undo().size(), 1u);
    EXPECT_EQ(processor.controller().getParameterObject(kRecordId)->getNormalized(), 0.0);
    EXPECT_DOUBLE_EQ(clip().regionStartBeats, 1.0);
    EXPECT_DOUBLE_EQ(clip().regionEndBeats, 3.0);
    EXPECT_DOUBLE_EQ(processorClip().regionStartBeats, 1.0);
    EXPECT_DOUBLE_EQ(processorClip().regionEndBeats, 3.0);
    undo().undo();
    EXPECT_DOUBLE_EQ(clip().regionStartBeats, 0.0);
    EXPECT_DOUBLE_EQ(clip().regionEndBeats, 4.0);
    EXPECT_DOUBLE_EQ(clip().regionOffsetBeats, 3.0);
    EXPECT_TRUE(processorClip().hasSameRegionAs(clip()));
}

TEST_F(PianoRollPageTest, ARegionStartDragKeepsTheLengthWithAltAndStopsBeforeTheEndWithout)
{
    clip().setRegion(2.0, 6.0, 0.0, true, false);
    // The start marker is grabbed 2 px inside the region, near the top of the bar. Both points
    // carry the same 2 px, so the marker moves by exactly one beat.
    harness.drag(CPoint(xOf(2.0) + 2, 22), CPoint(xOf(3.0) + 2, 22));
    EXPECT_DOUBLE_EQ(clip().regionStartBeats, 3.0);
    EXPECT_DOUBLE_EQ(clip().regionEndBeats, 6.0);
    // Beat 9 lies past the end at 6. The start stops one grid step short of it, at 6 - 0.25 =
    // 5.75, so the region never becomes empty here.
    harness.drag(CPoint(xOf(3.0) + 2, 22), CPoint(xOf(9.0) + 2, 22));
    EXPECT_DOUBLE_EQ(clip().regionStartBeats, 5.75);
    // Alt moves both ends together: the length of 0.25 left by the previous drag is kept, giving
    // 1.0 to 1.25.
    harness.drag(CPoint(xOf(5.75) + 2, 22), CPoint(xOf(1.0) + 2, 22), 4, MouseButton::Left,
                 Modifiers(ModifierKey::Alt));
    EXPECT_DOUBLE_EQ(clip().regionStartBeats, 1.0);
    EXPECT_DOUBLE_EQ(clip().regionEndBeats, 1.25);
    // Each finished drag is one undo step, however many mouse moves it took.
    EXPECT_EQ(undo().size(), 3u);
}

TEST_F(PianoRollPageTest, ADragOverASecondSendsTheRegionDuringAndAtTheEndAsOneUndoStep)
{
    clip().setRegion(2.0, 6.0, 1.0, true, false);
    // The end marker is grabbed 2 px to the left of its beat, the mirror image of the start
    // marker.
    harness.mouseDown(CPoint(xOf(6.0) - 2, 22));
    harness.mouseMove(CPoint(xOf(8.0) - 2, 22));
    EXPECT_DOUBLE_EQ(clip().regionEndBeats, 8.0);
    // A move changes the controller's clip at once, but the processor keeps the old end until the
    // next timed send.
    EXPECT_DOUBLE_EQ(processorClip().regionEndBeats, 6.0);
    // 1100 ms takes the clock past the one-second interval, so the region is sent while the button
    // is still down.
    harness.advance(1100);
    EXPECT_DOUBLE_EQ(processorClip().regionEndBeats, 8.0);
    harness.mouseMove(CPoint(xOf(9.0) - 2, 22));
    harness.mouseUp(CPoint(xOf(9.0) - 2, 22));
    // Releasing sends the last position without waiting for the timer, and no send may remain
    // pending that could arrive after a later change.
    EXPECT_DOUBLE_EQ(processorClip().regionEndBeats, 9.0);
    EXPECT_FALSE(pianoRoll->isRegionSendPending());
    ASSERT_EQ(undo().size(), 1u);
    // Recording is switched on after the drag to show that undoing the region ends it too.
    processor.controller().setParamNormalized(kRecordId, 1.0);
    undo().undo();
    EXPECT_EQ(processor.controller().getParameterObject(kRecordId)->getNormalized(), 0.0);
    EXPECT_DOUBLE_EQ(clip().regionStartBeats, 2.0);
    EXPECT_DOUBLE_EQ(clip().regionEndBeats, 6.0);
    EXPECT_DOUBLE_EQ(clip().regionOffsetBeats, 1.0);
    EXPECT_TRUE(processorClip().hasSameRegionAs(clip()));
    undo().redo();
    EXPECT_DOUBLE_EQ(clip().regionEndBeats, 9.0);
    EXPECT_TRUE(processorClip().hasSameRegionAs(clip()));
}

TEST_F(PianoRollPageTest, AnEndMarkerHeldPastTheLeftEdgeShortensEveryFourthTick)
{
    // The view begins at beat 2, so the region end at beat 6 appears at xOf(4).
    clip().setGridXOffset(2.0, false);
    clip().setRegion(0.0, 6.0, 0.0, true, false);
    harness.mouseDown(CPoint(xOf(4.0) - 2, 22));
    ASSERT_EQ(bar().markerDragMode, PianoRollMarkerBar::kDragRegionEnd);
    // The bar begins at x = 10, so x = 0 holds the marker 10 px beyond its left edge.
    harness.mouseMove(CPoint(0, 22));
    const double heldAt = clip().regionEndBeats;
    // Three ticks change nothing; the fourth takes off one grid step of 0.25.
    for (int32_t tick = 0; tick < 3; ++tick)
        pianoRoll->animate();
    EXPECT_DOUBLE_EQ(clip().regionEndBeats, heldAt);
    pianoRoll->animate();
    EXPECT_DOUBLE_EQ(clip().regionEndBeats, heldAt - 0.25);
    // 400 ticks would allow 100 steps, or 25 beats, far more than the region has. It must stop at
    // one grid step and not reach zero or turn over.
    for (int32_t tick = 0; tick < 400; ++tick)
        pianoRoll->animate();
    EXPECT_DOUBLE_EQ(clip().regionLength(), 0.25);
    harness.mouseUp(CPoint(0, 22));
}

TEST_F(PianoRollPageTest, ScrollControlsMoveTheView)
{
    pianoRoll->getScrollbar()->setValue(0.5f);
    // The listener is called directly, as it would be after a drag of the thumb. Half of the 48
    // beats of scroll range is 24.
    pianoRoll->valueChanged(pianoRoll->getScrollbar());
    EXPECT_DOUBLE_EQ(clip().gridXOffset, 24.0);
    harness.click(CPoint(508, 8));
    EXPECT_DOUBLE_EQ(clip().gridXOffset, 25.0);
    // The thumb follows a pan of the ruler.
    harness.wheel(CPoint(200, 10), -1.0, 0.0);
    // One wheel step pans 16 px, and 16 px * 16 beats / 400 px is 0.64 beats.
    EXPECT_DOUBLE_EQ(clip().gridXOffset, 25.0 + 16.0 * 16.0 / 400.0);
    EXPECT_FLOAT_EQ(pianoRoll->getScrollbar()->getValue(), float((25.0 + 0.64) / 48.0));
}

TEST_F(PianoRollPageTest, TheOffsetMarkerMenuWrapsBeforeQuantizeAndIsNotOfferedWhileRecording)
{
    clip().setRegion(0.0, 8.0, 2.0, true, false);
    // The offset marker is hit in the lower part of the bar, at y 37, whereas the region markers
    // are grabbed at y 22.
    const CPoint onOffset(xOf(2.0), 37);
    COptionMenu* menu = pianoRoll->createContextMenu(&bar(), onOffset, CButtonState(kRButton));
    ASSERT_NE(menu, nullptr);
    const auto list = titles(menu);
    // The general entries for a control must not appear, as this menu belongs to the marker.
    EXPECT_EQ(std::count(list.begin(), list.end(), "Reset Control"), 0);
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(list[1], "Wrap Clip to Begin Here");
    EXPECT_EQ(list[2], "Quantize");
    menu->forget();
    // Beat 5 has no marker under it, so there is no menu to offer.
    EXPECT_EQ(pianoRoll->createContextMenu(&bar(), CPoint(xOf(5.0), 37), CButtonState(kRButton)), nullptr);
    // The same point that gave a menu above gives none during a recording.
    processor.controller().setParamNormalized(kRecordId, 1.0);
    EXPECT_EQ(pianoRoll->createContextMenu(&bar(), onOffset, CButtonState(kRButton)), nullptr);
}

TEST_F(PianoRollPageTest, WrappingAtTheOffsetUndoesWithAndWithoutAutomation)
{
    MidiNote note;
    note.timeStamp = 3.0;
    note.length = 1.0;
    clip().insertNote(note, true);
    clip().setRegion(0.0, 8.0, 2.0, true, false);
    // Wrapping moves the content back by the offset, so the note goes from 3 to 3 - 2 = 1, and the
    // offset becomes 0 in the same undo step.
    pianoRoll->wrapClip();
    ASSERT_EQ(undo().size(), 1u);
    EXPECT_DOUBLE_EQ(clip().regionOffsetBeats, 0.0);
    EXPECT_DOUBLE_EQ(clip().noteList()[0]->timeStamp, 1.0);
    undo().undo();
    EXPECT_DOUBLE_EQ(clip().regionOffsetBeats, 2.0);
    EXPECT_DOUBLE_EQ(clip().noteList()[0]->timeStamp, 3.0);
    // Undo has to replace the processor's notes, not add to them, so there is still exactly one.
    EXPECT_EQ(processorClip().noteCount(), 1u);
    EXPECT_DOUBLE_EQ(processorClip().timeline[0].note->timeStamp, 3.0);

    // The second round adds a point on lane 1, so undo has to restore the automation as well as
    // the notes and the offset.
    clip().insertAutomationEvent(1, 0, 3.0, 0.5);
    pianoRoll->wrapClip();
    EXPECT_DOUBLE_EQ(clip().noteList()[0]->timeStamp, 1.0);
    undo().undo();
    EXPECT_DOUBLE_EQ(clip().noteList()[0]->timeStamp, 3.0);
    EXPECT_DOUBLE_EQ(clip().regionOffsetBeats, 2.0);
    // The lane is checked before it is dereferenced, because undo might have left it absent.
    ASSERT_TRUE(clip().lanes[1]);
    EXPECT_DOUBLE_EQ((*clip().lanes[1])[0].timeStamp, 3.0);
    EXPECT_DOUBLE_EQ(processorClip().timeline[0].note->timeStamp, 3.0);
}

TEST_F(PianoRollPageTest, AnEntireClipActionEndsARecordingAndUndoesWhole)
{
    MidiNote note;
    note.timeStamp = 1.0;
    clip().insertNote(note, true);
    processor.controller().setParamNormalized(kRecordId, 1.0);
    // Doubling the clip repeats its content, so one note becomes two. The recording is ended by
    // the action, and a single undo step takes the copy away on both sides.
    pianoRoll->processEntireClipAction(ControllerClipBase::EntireClipAction::DoubleEntireClip);
    EXPECT_EQ(processor.controller().getParameterObject(kRecordId)->getNormalized(), 0.0);
    EXPECT_EQ(clip().noteList().size(), 2u);
    ASSERT_EQ(undo().size(), 1u);
    undo().undo();
    EXPECT_EQ(clip().noteList().size(), 1u);
    EXPECT_EQ(processorClip().noteCount(), 1u);
}

TEST_F(PianoRollPageTest, MarkersAreLockedWhileTheMacroLanesShow)
{
    clip().setRegion(2.0, 6.0, 0.0, true, false);
    processor.controller().setParamNormalized(kShowMacroAutomationId, 1.0);
    // The same drag moves the region start when the macro lanes are hidden; here it must neither
    // move it nor leave an undo step.
    harness.drag(CPoint(xOf(2.0) + 2, 22), CPoint(xOf(3.0) + 2, 22));
    EXPECT_DOUBLE_EQ(clip().regionStartBeats, 2.0);
    EXPECT_EQ(undo().size(), 0u);
}

TEST_F(PianoRollPageTest, TheTickShowsTheEnginesOffsetWhenItDiffers)
{
    clip().setRegion(0.0, 8.0, 2.0, true, false);
    // The controller sees the live offsets as read-only. The cast lets the test write the value
    // that the engine would publish.
    auto& live =
        const_cast<std::atomic<double>&>(processor.controller().getDSPSharedData()->clipLiveRegionOffsets[0]);
    // A live offset equal to the clip's own needs no second marker, so its rectangle stays empty.
    live.store(2.0);
    pianoRoll->animate();
    EXPECT_TRUE(bar().modulatedRect.isEmpty());
    live.store(3.0);
    pianoRoll->animate();
    EXPECT_DOUBLE_EQ(bar().modulatedOffset, 3.0);
    EXPECT_FALSE(bar().modulatedRect.isEmpty());
    // The shared data outlives this test, so the live offset is set back.
    live.store(0.0);
}

TEST_F(PianoRollPageTest, TheArpeggiatorsPageTakesItsPatternsAndRows)
{
    // This controller has no parent and is not part of the built page, so the test releases it
    // itself at the end.
    auto* arp =
        new ArpPianoRollController(nullptr, &processor.controller(), &description, &harness.runLoop());
    EXPECT_EQ(arp->getMinRow(), -26);
    EXPECT_EQ(arp->getMaxRow(), 23);
    EXPECT_EQ(arp->getCurrentClip(), processor.controller().arpClipBank().clip(0));
    // -1 stands for no play position.
    EXPECT_EQ(arp->getPlayPosition(), -1.0);
    EXPECT_FALSE(arp->isRecording());
    EXPECT_FALSE(arp->isMacroAutomationShown());
    // Its whole-clip actions leave a recording of the clip player running.
    processor.controller().setParamNormalized(kRecordId, 1.0);
    arp->processEntireClipAction(ControllerClipBase::EntireClipAction::DoubleEntireClip);
    EXPECT_EQ(processor.controller().getParameterObject(kRecordId)->getNormalized(), 1.0);
    EXPECT_EQ(undo().size(), 1u);
    arp->release();
}

TEST_F(PianoRollPageTest, ACommittedLassoSelectsOnceAndEmpties)
{
    MidiNote note;
    note.timeStamp = 1.0;
    clip().insertNote(note, true);
    clip().insertAutomationEvent(7, 0, 1.0, 0.5);
    clip().setSelectedLane({ControllerClipBase::LaneKind::Automation, 7});
    (*clip().lanes[7])[0].selected = true;
    // The same note is added twice on purpose: the lasso must hold it once.
    pianoRoll->setNoteLassoSelected(0, true, &clip());
    pianoRoll->setNoteLassoSelected(0, true, &clip());
    pianoRoll->setAutomationPointLassoSelected(0, true);
    LassoSelection* lasso = pianoRoll->getLassoSelection();
    ASSERT_NE(lasso, nullptr);
    EXPECT_EQ(lasso->notes.size(), 1u);
    // The lasso's notes widen the time selection.
    pianoRoll->setTimeSelection(3.0, 3.5);
    // 3.0 to 3.5 was asked for, but the lasso's note begins at 1.0, so the start is pulled back to
    // it while the end stays.
    EXPECT_DOUBLE_EQ(clip().timeSelection.start, 1.0);
    EXPECT_DOUBLE_EQ(clip().timeSelection.end, 3.5);
    // Committing sets the selected flags on the notes and points and then empties the lasso, so a
    // second commit would have nothing left to apply.
    pianoRoll->commitLassoSelection();
    EXPECT_TRUE(clip().noteList()[0]->selected);
    EXPECT_TRUE((*clip().lanes[7])[0].selected);
    EXPECT_TRUE(lasso->notes.empty());
    EXPECT_TRUE(lasso->automationPoints.empty());
    pianoRoll->clearSelection();
    EXPECT_FALSE(clip().noteList()[0]->selected);
    EXPECT_FALSE((*clip().lanes[7])[0].selected);
    // A start of -1 means that there is no time selection.
    EXPECT_DOUBLE_EQ(clip().timeSelection.start, -1.0);
}

TEST_F(PianoRollPageTest, TheGridDisplayDraggedOffKeepsTheDivisionAndDraggedBackShowsIt)
{
    auto* display = pianoRoll->getGridDisplay();
    // The page must be the display's listener, or the value changes below would never reach the
    // clip.
    ASSERT_EQ(display->getListener(), static_cast<IControlListener*>(pianoRoll));
    auto* grid = processor.controller().getParameterObject(kGridId);
    // Begin, change and end follow the order of a real drag on the display. The value 0 turns snap
    // off but leaves the division at 4.
    display->beginEdit();
    display->setValueNormalized(0.f);
    display->valueChanged();
    display->endEdit();
    EXPECT_FALSE(clip().snapEnabled);
    EXPECT_EQ(clip().gridDivision, 4);
    EXPECT_EQ(display->displayText, "-off-");
    display->beginEdit();
    // The parameter itself converts 6 to its normalized value, so the test does not depend on how
    // the divisions are spread over the range.
    display->setValueNormalized(float(grid->toNormalized(6)));
    display->valueChanged();
    display->endEdit();
    EXPECT_TRUE(clip().snapEnabled);
    EXPECT_EQ(clip().gridDivision, 6);
    EXPECT_EQ(display->displayText, "1/16T");
}

TEST_F(PianoRollPageTest, TheCurrentClipIsTheSlotTheHostSentRoundedToItsStep)
{
    for (int32_t slot = 0; slot < 12; ++slot) {
        // Twelve slots lie 1/11 apart. The float product can land slightly beside slot / 11, and
        // cutting off a value just under it would select the slot below, so the page has to round.
        processor.controller().setParamNormalized(408000000, double(float(slot) * 0.09090909f));
        EXPECT_EQ(pianoRoll->getCurrentSlot(), slot);
    }
    processor.controller().setParamNormalized(408000000, 0.0);
}

TEST_F(PianoRollPageTest, HidingTheMacrosGivesThePianoRollTheirRoomButTwoPixels)
{
    constexpr vst3::ParamID kShowMacrosId = 408000021;
    // The macros are shown first, so the heights below are those of the template: 100 px and 60
    // px.
    processor.controller().setParamNormalized(kShowMacrosId, 1.0);
    CView* container = pianoRoll->getContainer();
    ASSERT_NE(container, nullptr);
    EXPECT_DOUBLE_EQ(pianoRoll->getContainerHeight(), 100.0);
    EXPECT_DOUBLE_EQ(pianoRoll->getMacroContainerHeight(), 60.0);
    processor.controller().setParamNormalized(kShowMacrosId, 0.0);
    // The top moves up by the 60 px of the macros less the 2 px that stay: 200 - 60 + 2 = 142. The
    // bottom stays at 300.
    EXPECT_EQ(container->getViewSize(), CRect(0, 142, 600, 300));
    processor.controller().setParamNormalized(kShowMacrosId, 1.0);
    // Showing them again must return to the exact starting place, so that repeated switching does
    // not make the container drift.
    EXPECT_EQ(container->getViewSize(), CRect(0, 200, 600, 300));
}

}  // namespace piano_roll_page_test
