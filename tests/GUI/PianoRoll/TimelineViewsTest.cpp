// The piano roll's time-axis views on their own: the shared time grid, its scale and gestures,
// the ruler, the marker bar, the scrollbar, the buttons, the info box and the bar-beat box.
#include "FakePianoRollController.h"

#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Core/Prefs.h"
#include "source/GUI/PianoRoll/BarBeatNumbox.h"
#include "source/GUI/PianoRoll/PianoRollButtons.h"
#include "source/GUI/PianoRoll/PianoRollMarkerBar.h"
#include "source/GUI/PianoRoll/PianoRollScrollbar.h"
#include "source/GUI/PianoRoll/PianoRollTimeline.h"
#include "tests/support/BinaryTempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vgui;
using vgui::testing::DrawRecord;
using vgui::testing::FrameHarness;
using vgui::testing::RecordingDrawContext;

namespace timeline_views_test {

// The colours differ in the red channel alone, which is enough to tell step, beat and bar lines
// and shades apart in the records. They must stay distinct, or linesOf() would count two kinds as
// one.
constexpr CColor kStepColour{1, 0, 0, 255};
constexpr CColor kBeatColour{2, 0, 0, 255};
constexpr CColor kBarColour{3, 0, 0, 255};
constexpr CColor kShadeColour{4, 0, 0, 255};

// Connects a 64-beat clip and a fake controller to a view 400 pixels wide at x = 10. With 16
// visible beats a beat is 400 / 16 = 25 pixels, and a beat is expected at 10 + 25 * (beat - start)
// in frame coordinates.
struct TimelineViewsTest : ::testing::Test
{
    TimelineViewsTest()
    {
        clip->setDisplayLength(64.0);
        view = harness.add(new TimelineControlBase(CRect(10, 10, 410, 30), nullptr, -1));
        view->setGridColour(&TimelineControlBase::Colours::stepLine, kStepColour);
        view->setGridColour(&TimelineControlBase::Colours::beatLine, kBeatColour);
        view->setGridColour(&TimelineControlBase::Colours::barLine, kBarColour);
        view->setGridColour(&TimelineControlBase::Colours::shade, kShadeColour);
        view->setClip(clip.get());
        view->setController(&controller);
    }

    // The grid drawn into a recording context: how many lines of a colour, and the shaded spans.
    std::vector<DrawRecord> drawGrid()
    {
        RecordingDrawContext context(CRect(0, 0, 400, 20));
        view->drawTimeGrid(&context);
        return context.getRecords();
    }
    static size_t linesOf(const std::vector<DrawRecord>& records, CColor colour)
    {
        size_t count = 0;
        for (const auto& record : records)
            count += record.op == DrawRecord::Op::Line && record.color == colour ? 1 : 0;
        return count;
    }
    // Sets the visible length and start in beats, then has `view` alone work out its scale again.
    void show(double start, double length)
    {
        clip->setGridWidth(length, false);
        clip->setGridXOffset(start, false);
        view->updateScale();
    }

    FrameHarness harness{{420., 200.}};
    vst3::IPtr<ControllerMidiClip> clip = vst3::IPtr<ControllerMidiClip>::adopt(new ControllerMidiClip(0));
    piano_roll_test::FakePianoRollController controller;
    TimelineControlBase* view = nullptr;
};

// The division is the number of steps per beat, so a step is 1 / division. Setting 3840 matches
// the held value, not the requested 5000, and must leave the grid clean. The forced repaint at the
// end must not raise the render count: the grid comes from a kept rendering.
TEST_F(TimelineViewsTest, GridDivisionIsHeldTo3840AndTheSameDivisionRedrawsNothing)
{
    view->setGridDivision(5000);
    EXPECT_EQ(view->getGridDivision(), 3840);
    EXPECT_DOUBLE_EQ(view->getStepLength(), 1.0 / 3840.0);
    harness.render();
    const int32_t renders = view->getGridRenderCount();
    EXPECT_FALSE(view->isGridDirty());
    view->setGridDivision(3840);
    EXPECT_FALSE(view->isGridDirty());
    view->invalid();
    harness.render();
    EXPECT_EQ(view->getGridRenderCount(), renders);
}

// A bar of four beats is 100 pixels. The first bar line after beat 5 is beat 8, which is 3 beats
// or 75 pixels from the left edge. Bar offsets count from that edge, while beatToX() gives frame
// coordinates, hence 10.
TEST_F(TimelineViewsTest, AViewStartOfFiveBeatsShiftsTheBarsAndTheGrid)
{
    show(5.0, 16.0);
    EXPECT_DOUBLE_EQ(view->getPixelsPerBeat(), 25.0);
    EXPECT_DOUBLE_EQ(view->getBarOffset(), -5.0 * 25.0);
    EXPECT_DOUBLE_EQ(view->firstBarOffset(), 0.75 * 100.0);
    EXPECT_DOUBLE_EQ(view->beatToX(5.0), 10.0);
}

// A positive amount widens the visible length, a negative one narrows it. With all 64 beats
// visible nothing is left to scroll, so the start has to fall from 8 to 0. A NaN must not reach
// the clip.
TEST_F(TimelineViewsTest, ZoomStopsAtTheWholeClipAndAtAThirtySecondBeat)
{
    show(8.0, 16.0);
    view->zoomByDrag(1e6);
    EXPECT_DOUBLE_EQ(clip->gridWidth, 64.0);
    EXPECT_DOUBLE_EQ(clip->gridXOffset, 0.0);
    view->zoomByDrag(-1e6);
    EXPECT_DOUBLE_EQ(clip->gridWidth, 0.03125);
    view->zoomByDrag(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(clip->gridWidth, 0.03125);
}

TEST_F(TimelineViewsTest, ShadingAlternatesBeatsBarsOrFourBarsWithTheVisibleLength)
{
    struct Case
    {
        double length;
        double unitBeats;
    };
    clip->setDisplayLength(400.0);
    for (const Case& c : {Case{29.9, 1.0}, Case{30.0, 4.0}, Case{100.0, 16.0}}) {
        SCOPED_TRACE(c.length);
        show(0.0, c.length);
        const auto records = drawGrid();
        const double width = c.unitBeats * view->getPixelsPerBeat();
        size_t shades = 0;
        for (const auto& record : records)
            if (record.op == DrawRecord::Op::Rect && record.color == kShadeColour) {
                EXPECT_NEAR(record.rect.getWidth(), width, 1.0);
                ++shades;
            }
        // Every second unit is shaded, so this counts the pairs of units begun in the view: 29.9 /
        // 2 gives 14 + 1 = 15, 30 / 8 gives 3 + 1 = 4, 100 / 32 gives 3 + 1 = 4. In the last case
        // only 4 beats of the fourth pair are visible, yet its shade keeps the full width of 16
        // beats.
        EXPECT_EQ(shades, size_t(std::floor(c.length / (2.0 * c.unitBeats))) + 1);
    }
}

// A beat is 400 / length pixels, a step a quarter of that and a bar four times that. At 64 beats a
// beat of 6.25 px stays and a step of 1.56 px goes; at 1000 beats a beat of 0.4 px goes and a bar
// of 1.6 px stays. Switching snap off removes the step lines alone.
TEST_F(TimelineViewsTest, LinesAppearOnlyWhileWideEnough)
{
    struct Case
    {
        const char* what;
        double length;
        bool snap;
        bool steps;
        bool beats;
        bool bars;
    };
    clip->setDisplayLength(3996.0);
    for (const Case& c : {Case{"steps 6.25 px", 16.0, true, true, true, true},
                          Case{"snap off", 16.0, false, false, true, true},
                          Case{"steps 1.56 px", 64.0, true, false, true, true},
                          Case{"bars 1.6 px", 1000.0, true, false, false, true},
                          Case{"bars 0.4 px", 3996.0, true, false, false, false}}) {
        SCOPED_TRACE(c.what);
        clip->setSnapEnabled(c.snap);
        show(0.0, c.length);
        const auto records = drawGrid();
        EXPECT_EQ(linesOf(records, kStepColour) > 0, c.steps);
        EXPECT_EQ(linesOf(records, kBeatColour) > 0, c.beats);
        EXPECT_EQ(linesOf(records, kBarColour) > 0, c.bars);
    }
}

// Beat 2 is at 10 + 2 * 25 = 60. The range starting below 0 draws nothing, so the context is still
// empty when the third range adds its two lines and one rect.
TEST_F(TimelineViewsTest, AnEmptySelectionIsOneLineAndANegativeOneNothing)
{
    show(0.0, 16.0);
    RecordingDrawContext context(CRect(0, 0, 420, 200));
    clip->timeSelection = {2.0, 2.0};
    view->drawTimeSelection(&context);
    ASSERT_EQ(context.getRecords().size(), 1u);
    EXPECT_EQ(context.getRecords()[0].op, DrawRecord::Op::Line);
    EXPECT_DOUBLE_EQ(context.getRecords()[0].points[0].x, 60.0);
    context.clear();
    clip->timeSelection = {-1.0, 2.0};
    view->drawTimeSelection(&context);
    EXPECT_TRUE(context.getRecords().empty());
    clip->timeSelection = {1.0, 3.0};
    view->drawTimeSelection(&context);
    EXPECT_EQ(context.recordsOf(DrawRecord::Op::Line).size(), 2u);
    EXPECT_EQ(context.recordsOf(DrawRecord::Op::Rect).size(), 1u);
}

// Shaded is what lies outside the region: up to beat 2 at x = 60, and from beat 8 at x = 210. A
// negative play position draws no playhead. At beat 4 it takes two draws, the second at 10 + 4 *
// 25 = 110.
TEST_F(TimelineViewsTest, RegionShadingAndPlayhead)
{
    show(0.0, 16.0);
    clip->setRegion(2.0, 8.0, 0.0, false, false);
    RecordingDrawContext context(CRect(0, 0, 420, 200));
    view->drawRegionShading(&context);
    const auto shades = context.recordsOf(DrawRecord::Op::Rect);
    ASSERT_EQ(shades.size(), 2u);
    EXPECT_EQ(shades[0].rect, CRect(10, 10, 60, 30));
    EXPECT_EQ(shades[1].rect, CRect(210, 10, 410, 30));
    context.clear();
    controller.playPosition = -1.0;
    view->drawPlayhead(&context);
    EXPECT_TRUE(context.getRecords().empty());
    controller.playPosition = 4.0;
    view->drawPlayhead(&context);
    ASSERT_EQ(context.getRecords().size(), 2u);
    EXPECT_DOUBLE_EQ(context.getRecords()[1].points[0].x, 110.0);
}

TEST_F(TimelineViewsTest, GridKeysActOnlyWithShortcutsOnAndSnapForTheFirstThree)
{
    auto press = [&](char32_t key) {
        KeyboardEvent event;
        event.character = key;
        event.modifiers = Modifiers(ModifierKey::Control);
        view->onKeyboardEvent(event);
        return event.consumed;
    };
    Prefs& prefs = Prefs::instance();
    // Prefs is one shared instance, so the setting is saved here and put back at the end. Keep to
    // EXPECT in between: a failed ASSERT would leave the test before the setting is restored.
    const bool before = prefs.getBool(Prefs::Bool::EnableKeyboardShortcuts);
    prefs.setBool(Prefs::Bool::EnableKeyboardShortcuts, false);
    EXPECT_FALSE(press(U'4'));
    EXPECT_TRUE(controller.calls.empty());
    prefs.setBool(Prefs::Bool::EnableKeyboardShortcuts, true);
    EXPECT_TRUE(press(U'4'));
    // Without snap, key 1 is refused but P still works. The list below has two entries, so the
    // refused presses must not have reached the controller.
    clip->setSnapEnabled(false);
    EXPECT_FALSE(press(U'1'));
    EXPECT_TRUE(press(U'p'));
    EXPECT_EQ(controller.calls, (std::vector<std::string>{"grid command 3", "region"}));
    prefs.setBool(Prefs::Bool::EnableKeyboardShortcuts, before);
}

// The start can move from 0 to 64 - 16 = 48 beats, and huge wheel amounts stop there. Dragging
// left asks for later beats, but the view is already at its end. Dragging 100 pixels right goes
// back 100 / 25 = 4 beats.
TEST_F(TimelineViewsTest, WheelAndMiddleDragPanWithinTheClipWhateverTheDelta)
{
    show(8.0, 16.0);
    harness.wheel(CPoint(100, 20), 1e6, 0.0);
    EXPECT_DOUBLE_EQ(clip->gridXOffset, 0.0);
    harness.wheel(CPoint(100, 20), -1e6, 0.0);
    EXPECT_DOUBLE_EQ(clip->gridXOffset, 48.0);
    harness.wheel(CPoint(100, 20), std::numeric_limits<double>::quiet_NaN(), 0.0);
    EXPECT_DOUBLE_EQ(clip->gridXOffset, 48.0);
    harness.drag(CPoint(200, 20), CPoint(100, 20), 4, MouseButton::Middle);
    EXPECT_DOUBLE_EQ(clip->gridXOffset, 48.0);
    harness.drag(CPoint(100, 20), CPoint(200, 20), 4, MouseButton::Middle);
    EXPECT_DOUBLE_EQ(clip->gridXOffset, 44.0);
}

// --- The ruler -------------------------------------------------------------------------------

TEST(PianoRollTimelineTicks, SpacingFollowsTheVisibleLength)
{
    // The spacing is a sixteenth of the visible length, except at 32 beats: that would give 2,
    // half a bar, and the ruler takes a whole bar of 4 instead.
    const std::vector<std::pair<double, double>> table = {{1, 0.0625}, {2, 0.125}, {4, 0.25}, {8, 0.5},
                                                          {16, 1},     {32, 4},    {64, 4},   {128, 8}};
    for (const auto& [length, spacing] : table)
        EXPECT_DOUBLE_EQ(PianoRollTimeline::tickSpacing(length), spacing) << length;
}

// Tick number times spacing is the beat, and bars, beats and sixteenths are named from 1. Tick 152
// at 0.0625 is beat 9.5: bar 3, its second beat, the third sixteenth. Tick 136 at 8.5 keeps its
// beat 1 because a sixteenth follows, but tick 32 at 8.0 is plainly 3.
TEST(PianoRollTimelineTicks, LabelsNameBarsBeatsAndSixteenths)
{
    EXPECT_EQ(PianoRollTimeline::tickLabel(0, 0.25), "1");
    EXPECT_EQ(PianoRollTimeline::tickLabel(1, 0.25), "");
    EXPECT_EQ(PianoRollTimeline::tickLabel(4, 0.25), "1.2");
    EXPECT_EQ(PianoRollTimeline::tickLabel(32, 0.25), "3");
    EXPECT_EQ(PianoRollTimeline::tickLabel(36, 0.25), "3.2");
    EXPECT_EQ(PianoRollTimeline::tickLabel(152, 0.0625), "3.2.3");
    EXPECT_EQ(PianoRollTimeline::tickLabel(136, 0.0625), "3.1.3");
    EXPECT_EQ(PianoRollTimeline::tickLabel(3, 4.0), "4");
}

// Movement is measured from the press, not from the previous point: the second move covers 6
// pixels on each axis but ends 3 from the press, so it changes nothing. Once started, the zoom
// lasts until the release.
TEST_F(TimelineViewsTest, ARulerDragOfThreePixelsIsInertAndFivePixelsVerticallyKeepsZooming)
{
    auto* ruler = harness.add(new PianoRollTimeline(CRect(10, 100, 410, 120), nullptr, -1));
    ruler->setClip(clip.get());
    ruler->setController(&controller);
    show(8.0, 16.0);
    harness.mouseDown(CPoint(200, 110));
    harness.mouseMove(CPoint(203, 113));
    harness.mouseMove(CPoint(197, 107));
    EXPECT_DOUBLE_EQ(clip->gridWidth, 16.0);
    EXPECT_DOUBLE_EQ(clip->gridXOffset, 8.0);
    harness.mouseMove(CPoint(200, 115));
    EXPECT_TRUE(ruler->isZoomStarted());
    EXPECT_FALSE(ruler->isPanStarted());
    // Down zooms in, up zooms out, also back within 4 pixels of the press.
    const double afterFive = clip->gridWidth;
    EXPECT_LT(afterFive, 16.0);
    harness.mouseMove(CPoint(200, 112));
    EXPECT_GT(clip->gridWidth, afterFive);
    harness.mouseUp(CPoint(200, 112));
    EXPECT_FALSE(ruler->isZoomStarted());
}

// --- Buttons and the info box ----------------------------------------------------------------

TEST_F(TimelineViewsTest, NoteFoldClicksGoToTheMiddleTheMaximumWithCtrlAndBackToOff)
{
    // The value has three states. From 0 a plain click gives 0.5 and a Ctrl click gives 1; a
    // second click of the same kind returns to 0, so both sequences can run on one button.
    auto* fold = harness.add(new NoteFoldButton(CRect(10, 50, 30, 70), nullptr, -1));
    const CPoint centre(20, 60);
    harness.click(centre);
    EXPECT_FLOAT_EQ(fold->getValue(), 0.5f);
    harness.click(centre);
    EXPECT_FLOAT_EQ(fold->getValue(), 0.f);
    harness.click(centre, MouseButton::Left, Modifiers(ModifierKey::Control));
    EXPECT_FLOAT_EQ(fold->getValue(), 1.f);
    harness.click(centre, MouseButton::Left, Modifiers(ModifierKey::Control));
    EXPECT_FLOAT_EQ(fold->getValue(), 0.f);
}

TEST_F(TimelineViewsTest, TheInfoBoxGrowsToTheLeftAndDrawsNothingEmpty)
{
    auto* info = harness.add(new PianoRollInfoText(CRect(200, 50, 300, 66), nullptr));
    info->setInfoText("1.1 - 2.1");
    // A copy, because the next text changes the size of the box itself.
    const CRect shortBox = info->getViewSize();
    EXPECT_DOUBLE_EQ(shortBox.right, 300.0);
    info->setInfoText("1.1 - 12.3.25");
    EXPECT_DOUBLE_EQ(info->getViewSize().right, 300.0);
    EXPECT_LT(info->getViewSize().left, shortBox.left);
    info->setInfoText("");
    RecordingDrawContext context(CRect(0, 0, 420, 200));
    info->draw(&context);
    EXPECT_TRUE(context.getRecords().empty());
}

// --- The marker bar --------------------------------------------------------------------------

struct MarkerBarTest : TimelineViewsTest
{
    MarkerBarTest()
    {
        bar = harness.add(new PianoRollMarkerBar(CRect(10, 100, 410, 120), nullptr, -1));
        bar->setClip(clip.get());
        bar->setController(&controller);
        show(0.0, 16.0);
        // show() renewed the scale of `view` only; the bar has its own and reads it once the
        // visible length is set.
        bar->updateScale();
    }
    PianoRollMarkerBar* bar = nullptr;
};

TEST_F(MarkerBarTest, APressOnOverlappingMarkersTakesTheStart)
{
    // The start is at x = 110 and the end at 112.5, so a press at 111 is on both markers. The
    // marker rects have to be updated after the region changes and before the press.
    clip->setRegion(4.0, 4.1, 0.0, false, false);
    bar->updateMarkerRects();
    harness.mouseDown(CPoint(111, 102));
    EXPECT_EQ(bar->markerDragMode, PianoRollMarkerBar::kDragRegionStart);
    harness.mouseUp(CPoint(111, 102));
    EXPECT_EQ(bar->markerDragMode, PianoRollMarkerBar::kDragNone);
}

TEST_F(MarkerBarTest, LockedMarkersTakeNoPressButShiftStillSelects)
{
    controller.locked = true;
    clip->setRegion(4.0, 8.0, 0.0, false, false);
    bar->updateMarkerRects();
    harness.mouseDown(CPoint(112, 102));
    EXPECT_EQ(bar->markerDragMode, PianoRollMarkerBar::kDragNone);
    harness.mouseUp(CPoint(112, 102));
    // The pointer is at (63 - 10) / 25 = 2.12 beats, inside the step from 2.0 to 2.25. The
    // selection reaches the controller on the press already, and the release commits it.
    harness.mouseDown(CPoint(63, 110), MouseButton::Left, Modifiers(ModifierKey::Shift));
    EXPECT_EQ(bar->markerDragMode, PianoRollMarkerBar::kDragTimeSelection);
    // Without movement: the empty range at the pointer, widened to whole steps.
    ASSERT_EQ(controller.selection.size(), 2u);
    EXPECT_DOUBLE_EQ(controller.selection[0], 2.0);
    EXPECT_DOUBLE_EQ(controller.selection[1], 2.25);
    harness.mouseUp(CPoint(63, 110));
    EXPECT_EQ(controller.calls.back(), "commit");
}

TEST_F(MarkerBarTest, AnEndMarkerBeyondTheViewExtendsUntilItMovesLeft)
{
    clip->setDisplayLength(64.0);
    clip->setRegion(0.0, 16.0, 0.0, false, false);
    bar->updateMarkerRects();
    // The end, beat 16, is on the view's right edge at x = 410, so the press starts in the
    // extending mode. At 300 the pointer is at 290 / 25 = 11.6 beats, which becomes 11.5 in
    // quarter-beat steps, and the mode turns into a plain end drag. Going out at 500 must not
    // bring extending back.
    harness.mouseDown(CPoint(407, 102));
    EXPECT_EQ(bar->markerDragMode, PianoRollMarkerBar::kDragRegionEndExtending);
    harness.mouseMove(CPoint(300, 102));
    EXPECT_EQ(bar->markerDragMode, PianoRollMarkerBar::kDragRegionEnd);
    EXPECT_DOUBLE_EQ(bar->markerDragBeats, 11.5);
    harness.mouseMove(CPoint(500, 102));
    EXPECT_EQ(bar->outsideTicks, 0);
    EXPECT_DOUBLE_EQ(bar->markerDragBeats, 11.5);
    harness.mouseUp(CPoint(500, 102));
}

TEST_F(MarkerBarTest, TheModulatedOffsetShowsOnlyWhenItDiffers)
{
    // The region's own offset is 2, so a modulated offset of 2 has nothing to add and its rect
    // stays empty.
    clip->setRegion(0.0, 8.0, 2.0, false, false);
    bar->modulatedOffset = 2.0;
    bar->updateMarkerRects();
    EXPECT_TRUE(bar->modulatedRect.isEmpty());
    bar->modulatedOffset = 3.0;
    bar->updateMarkerRects();
    EXPECT_FALSE(bar->modulatedRect.isEmpty());
}

// --- The scrollbar ---------------------------------------------------------------------------

struct ScrollbarTest : TimelineViewsTest
{
    ScrollbarTest()
    {
        scrollbar = harness.add(new PianoRollScrollbar(CRect(10, 150, 410, 160), nullptr, -1));
        scrollbar->setClip(clip.get());
    }
    PianoRollScrollbar* scrollbar = nullptr;
};

TEST_F(ScrollbarTest, TheThumbIsTheTrackWhenAllShowsAndNeverBelowSixteenPixels)
{
    // With everything visible the thumb has no way to go, so the drag must leave the value at 0.
    // For 0.03125 beats the true share would be 400 * 0.03125 / 64, about 0.2 pixels, and the
    // minimum of 16 applies.
    clip->setGridWidth(64.0, false);
    scrollbar->updateThumbSize();
    EXPECT_DOUBLE_EQ(scrollbar->getThumbLength(), 400.0);
    harness.drag(CPoint(200, 155), CPoint(300, 155));
    EXPECT_FLOAT_EQ(scrollbar->getValue(), 0.f);
    clip->setGridWidth(0.03125, false);
    scrollbar->updateThumbSize();
    EXPECT_DOUBLE_EQ(scrollbar->getThumbLength(), 16.0);
}

TEST_F(ScrollbarTest, SevenPixelsInMovesTheThumbAndSixResizesIt)
{
    clip->setGridWidth(16.0, false);
    scrollbar->updateThumbSize();
    // 16 of 64 beats take 100 of the 400 pixels, so the thumb covers x = 10 to 110. That puts 17
    // at 7 pixels inside the thumb and 16 at 6.
    ASSERT_DOUBLE_EQ(scrollbar->getThumbLength(), 100.0);
    harness.mouseDown(CPoint(17, 155));
    EXPECT_EQ(scrollbar->getDragMode(), PianoRollScrollbar::kDragThumb);
    harness.mouseUp(CPoint(17, 155));
    harness.mouseDown(CPoint(16, 155));
    EXPECT_EQ(scrollbar->getDragMode(), PianoRollScrollbar::kDragLeftEdge);
    // The left edge dragged far right stops 2 px before the right end; the thumb stays 16 px.
    harness.mouseMove(CPoint(400, 155));
    EXPECT_DOUBLE_EQ(clip->gridWidth, 16.0 * 16.0 / 100.0);
    harness.mouseUp(CPoint(400, 155));
}

TEST_F(ScrollbarTest, AltSnapsTheRightEdgeToSixteenthsOfTheTrack)
{
    clip->setGridWidth(16.0, false);
    scrollbar->updateThumbSize();
    harness.mouseDown(CPoint(105, 155));
    EXPECT_EQ(scrollbar->getDragMode(), PianoRollScrollbar::kDragRightEdge);
    harness.mouseMove(CPoint(140, 155), Modifiers(ModifierKey::Alt));
    // 135 px snaps to 5 sixteenths of 400 px: 125 px of 100.
    EXPECT_DOUBLE_EQ(clip->gridWidth, 16.0 * 125.0 / 100.0);
    // The page resizes the thumb after each change of the visible length.
    scrollbar->updateThumbSize();
    // The drag works from the current thumb, now 125 pixels for 20 beats. Far to the left the
    // snapped length stops at one sixteenth of the track, 25 pixels, which leaves 4 beats.
    harness.mouseMove(CPoint(-300, 155), Modifiers(ModifierKey::Alt));
    EXPECT_DOUBLE_EQ(clip->gridWidth, 20.0 * 25.0 / 125.0);
    harness.mouseUp(CPoint(-300, 155));
}

TEST_F(ScrollbarTest, OneWheelStepScrollsTwentyFourBeats)
{
    clip->setGridWidth(16.0, false);
    clip->setGridXOffset(40.0, false);
    scrollbar->updateThumbSize();
    // One step up goes from beat 40 to 16. The value is the start divided by its largest value, 64
    // - 16 = 48.
    harness.wheel(CPoint(200, 155), 0.0, 1.0);
    EXPECT_NEAR(scrollbar->getValue(), 16.0 / 48.0, 1e-6);
    harness.wheel(CPoint(200, 155), 0.0, -1e6);
    EXPECT_FLOAT_EQ(scrollbar->getValue(), 1.f);
    harness.wheel(CPoint(200, 155), 0.0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_FLOAT_EQ(scrollbar->getValue(), 1.f);
}

// --- The bar-beat box ------------------------------------------------------------------------

TEST(BarBeatNumboxText, ReadsBarsBeatsAndSteps)
{
    // Bars, beats and steps are typed from 0, a step being a quarter beat: 1,2,3 is 4 + 2 + 0.75 =
    // 6.75. Reading ends at the first part that does not fit, so 2x is 8 and 1..3 is 4, but a text
    // without a leading bar number is refused. 536870912 bars would be 2147483648 beats, one more
    // than a signed 32-bit integer holds.
    struct Case
    {
        const char* text;
        double beats;  // -1: refused
    };
    for (const Case& c :
         {Case{"0.3.3", 3.75}, Case{"3", 12.0}, Case{"2.1", 9.0}, Case{"1,2,3", 6.75}, Case{"2x", 8.0},
          Case{" 1 . 2 ", 6.0}, Case{"1..3", 4.0}, Case{".5", -1.0}, Case{"", -1.0}, Case{".", -1.0},
          Case{"9999999999", -1.0}, Case{"536870912", -1.0}, Case{"x1", -1.0}}) {
        SCOPED_TRACE(c.text);
        const auto read = BarBeatNumbox::beatsOfText(c.text);
        if (c.beats < 0.0) {
            EXPECT_FALSE(read.has_value());
        } else
            EXPECT_EQ(read.value_or(-1.0), c.beats);
    }
    // Each number is padded to four places. 4.5 beats are bar 1, beat 0 and 0.5 / 0.25 = 2 steps.
    EXPECT_EQ(BarBeatNumbox::textOfBeats(3.75), "   0.   3.   3");
    EXPECT_EQ(BarBeatNumbox::textOfBeats(4.5), "   1.   0.   2");
}

TEST(BarBeatNumboxDrag, ReportsWholeUnitsOfTheDraggedField)
{
    FrameHarness harness{{200., 100.}};
    auto* box = harness.add(new BarBeatNumbox(CRect(0, 0, 120, 20), nullptr, -1));
    box->setBeats(4.0);
    // The x of the press picks the field. While dragging, the value is above 0 for up and below 0
    // for down, and the release sets it back to 0: it carries a change, not the position.
    harness.mouseDown(CPoint(10, 10));
    EXPECT_EQ(box->getDragSegment(), BarBeatNumbox::kBarSegment);
    harness.mouseMove(CPoint(10, 5));
    EXPECT_FLOAT_EQ(box->getValue(), 1.f);
    harness.mouseMove(CPoint(10, 20));
    EXPECT_FLOAT_EQ(box->getValue(), -4.f);
    harness.mouseUp(CPoint(10, 20));
    EXPECT_EQ(box->getDragSegment(), BarBeatNumbox::kNoSegment);
    EXPECT_FLOAT_EQ(box->getValue(), 0.f);
    box->setLocked(true);
    harness.mouseDown(CPoint(60, 10));
    EXPECT_EQ(box->getDragSegment(), BarBeatNumbox::kNoSegment);
    harness.mouseUp(CPoint(60, 10));
}

}  // namespace timeline_views_test
