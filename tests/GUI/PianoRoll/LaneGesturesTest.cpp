// The lanes' gestures on the clip player's lane controller of a controller connected to a
// processor: each gesture as a table of points or note values, the processor's copy equal to the
// controller's, and one undo step per edit that restores the clip exactly and redoes it.
#include "tests/GUI/PianoRoll/LaneFixture.h"

#include "sdk/gui/draw/CBitmap.h"
#include "source/Core/Math/CurveRamp.h"

using namespace vgui;

namespace lane_test {

using Mods = Modifiers;

// Drives the lanes with mouse and key input and compares the clip's points, note values or
// selection with literal tables. Most tests follow one path: prepare the clip, clear the undo
// stack, take the JSON, make the gesture, compare the table and call expectOneStep(). That order
// matters, because the preparation would otherwise count as undo steps. A drag upward changes a
// value by its pixels over the lane's full height of 110, whereas at() spreads 0 to 1 over 100 px,
// so the expected values differ from those the positions suggest.
TEST_F(LaneFixture, AFirstPointLandsOnTheEmptyLanesBaseline)
{
    struct Case
    {
        int32_t lane;
        double baseline;
        const char* table;
    };
    // The click is 3 px below the baseline, which at() would count as 0.03 less, yet the stored
    // value is exactly the baseline: 0 for lane 7 and 0.5 for the other two.
    for (const Case& c :
         {Case{7, 0.0, "(2 0 0.5)"}, Case{129, 0.5, "(2 0.5 0.5)"}, Case{138, 0.5, "(2 0.5 0.5)"}}) {
        undo().clear();
        selectLane(Kind::Automation, c.lane);
        // The one automation lane view must have followed the selection, or the click would edit
        // the previous case's lane.
        ASSERT_EQ(lane().laneId, c.lane);
        const auto before = json(clip());
        harness.click(at(2.0, c.baseline) + CPoint(0.0, 3.0));
        EXPECT_EQ(points(c.lane), c.table) << c.lane;
        EXPECT_EQ(lane().editMode, AutomationLane::kIdle);
        expectOneStep(before);
    }
}

TEST_F(LaneFixture, AMovedPointLandsOnAGridLineWithinEightPixels)
{
    clip().setGridDivision(1);
    struct Case
    {
        double pointerBeat;
        const char* table;
    };
    // Beat 1.9 is 2.5 px from the line at beat 2 and snaps to it; beat 1.5 is 12.5 px from both
    // neighbours and stays. The drag of 20 px up adds 20/110, so 0.2 becomes 0.3818.
    for (const Case& c :
         {Case{1.9, "(2 0.3818 0.5) (3 0.8 0.5)"}, Case{1.5, "(1.5 0.3818 0.5) (3 0.8 0.5)"}}) {
        // Both cases start from the same two points, so the first result has to go.
        clip().clearClip(false, true);
        addPoint(7, 1.0, 0.2);
        addPoint(7, 3.0, 0.8);
        undo().clear();
        const auto before = json(clip());
        harness.drag(at(1.0, 0.2), CPoint(c.pointerBeat * 25.0, at(1.0, 0.2).y - 20.0));
        EXPECT_EQ(points(7), c.table) << c.pointerBeat;
        expectOneStep(before);
    }
}

TEST_F(LaneFixture, ACtrlStrokeDrawsPointsAndRemovesThoseItPasses)
{
    addPoint(7, 1.0, 0.5);
    addPoint(7, 2.0, 0.5);
    undo().clear();
    auto before = json(clip());
    // Within 10 px of the first point nothing more is drawn.
    harness.drag(at(0.5, 0.2), at(0.5, 0.2) + CPoint(3.0, -3.0), 3, MouseButton::Left, ModifierKey::Control);
    EXPECT_EQ(points(7), "(0.5 0.2 0.5) (1 0.5 0.5) (2 0.5 0.5)");
    expectOneStep(before);
    // Takes the first stroke back, so that the second starts from the two original points.
    undo().undo();
    undo().clear();
    before = json(clip());
    // Four moves of 0.75 beat, or 18.75 px, are each beyond the 10 px limit and draw a point, with
    // the value rising by 0.1 each time. The old points at beats 1 and 2 lie under the stroke and
    // vanish; the one now at beat 2 is the stroke's own, with value 0.4.
    harness.drag(at(0.5, 0.2), at(3.5, 0.6), 4, MouseButton::Left, ModifierKey::Control);
    EXPECT_EQ(points(7), "(0.5 0.2 0.5) (1.25 0.3 0.5) (2 0.4 0.5) (2.75 0.5 0.5) (3.5 0.6 0.5)");
    expectOneStep(before);
}

TEST_F(LaneFixture, AShiftCtrlStepFillsOneGridCell)
{
    struct Case
    {
        int32_t lane;
        const char* first;
        const char* again;
    };
    // Beat 1.3 lies in the cell from 1.25 to 1.5. The step is four points, two at each edge: up
    // from the baseline, across at the clicked value, and back down. A second click in the cell
    // replaces the level and adds no further points.
    for (const Case& c : {Case{7, "(1.25 0 0.5) (1.25 0.8 0.5) (1.5 0.8 0.5) (1.5 0 0.5)",
                               "(1.25 0 0.5) (1.25 0.6 0.5) (1.5 0.6 0.5) (1.5 0 0.5)"},
                          Case{129, "(1.25 0.5 0.5) (1.25 0.8 0.5) (1.5 0.8 0.5) (1.5 0.5 0.5)",
                               "(1.25 0.5 0.5) (1.25 0.6 0.5) (1.5 0.6 0.5) (1.5 0.5 0.5)"}}) {
        selectLane(Kind::Automation, c.lane);
        undo().clear();
        auto before = json(clip());
        harness.click(at(1.3, 0.8), MouseButton::Left, {ModifierKey::Control, ModifierKey::Shift});
        EXPECT_EQ(points(c.lane), c.first) << c.lane;
        expectOneStep(before);
        undo().clear();
        before = json(clip());
        harness.click(at(1.3, 0.6), MouseButton::Left, {ModifierKey::Control, ModifierKey::Shift});
        EXPECT_EQ(points(c.lane), c.again) << c.lane;
        expectOneStep(before);
    }
}

// The y of a lane's segment from (b0, v0) with `curve` to (b1, v1) at beat b.
static double laneCurveY(double b0, double v0, double b1, double v1, double curve, double b)
{
    const double y0 = LaneFixture::at(b0, v0).y;
    const double y1 = LaneFixture::at(b1, v1).y;
    // One minus the curve's result is the share of the way from y0 to y1. For a straight segment
    // from 0.2 to 0.8 the ends are at y 185 and 125, and halfway is y 155.
    return y0 + (1.0 - evaluateSegmentCurve(curve, (b - b0) * 25.0, (b1 - b0) * 25.0)) * (y1 - y0);
}

TEST_F(LaneFixture, AltBendsRisingAndFallingSegmentsUpwardAndAltDoubleClickStraightens)
{
    struct Case
    {
        double from;
        double to;
        const char* bent;
        double curve;
        const char* straight;
    };
    // Dragging 22 px up changes the curve by 22/110 = 0.2, down to 0.3 on a rising segment and up
    // to 0.7 on a falling one, so that both bend towards the pointer. The curve is kept in the
    // point that starts the segment.
    for (const Case& c : {Case{0.2, 0.8, "(1 0.2 0.3) (3 0.8 0.5)", 0.3, "(1 0.2 0.5) (3 0.8 0.5)"},
                          Case{0.8, 0.2, "(1 0.8 0.7) (3 0.2 0.5)", 0.7, "(1 0.8 0.5) (3 0.2 0.5)"}}) {
        clip().clearClip(false, true);
        addPoint(7, 1.0, c.from);
        addPoint(7, 3.0, c.to);
        undo().clear();
        auto before = json(clip());
        // Rounded to a whole pixel. Beat 2 is the middle of the segment, away from both points, so
        // the drag takes hold of the line and not of a point.
        const CPoint middle(50.0, std::floor(laneCurveY(1.0, c.from, 3.0, c.to, 0.5, 2.0) + 0.5));
        harness.drag(middle, middle - CPoint(0.0, 22.0), 2, MouseButton::Left, ModifierKey::Alt);
        EXPECT_EQ(points(7), c.bent);
        expectOneStep(before);
        undo().clear();
        before = json(clip());
        // The bend has moved the line, so its y is worked out again with the new curve; the double
        // click has to land on it.
        const CPoint onCurve(50.0, std::floor(laneCurveY(1.0, c.from, 3.0, c.to, c.curve, 2.0) + 0.5));
        harness.mouseMove(onCurve);
        harness.doubleClick(onCurve, ModifierKey::Alt);
        EXPECT_EQ(points(7), c.straight);
        expectOneStep(before);
    }
}

TEST_F(LaneFixture, ADoubleClickErasesAPointAndUndoBringsItBackStraight)
{
    addPoint(7, 1.0, 0.2, 0.3);
    addPoint(7, 3.0, 0.8);
    undo().clear();
    harness.doubleClick(at(1.0, 0.2));
    EXPECT_EQ(points(7), "(3 0.8 0.5)");
    // expectOneStep() does not fit here: the undo brings the point back with curve 0.5 instead of
    // the 0.3 it had, so the clip's JSON differs from the one before the edit. Both copies are
    // compared with each other instead.
    ASSERT_EQ(undo().size(), 1u);
    EXPECT_EQ(json(processorClip()), json(clip()));
    undo().undo();
    EXPECT_EQ(points(7), "(1 0.2 0.5) (3 0.8 0.5)");
    EXPECT_EQ(json(processorClip()), json(clip()));
    undo().redo();
    EXPECT_EQ(points(7), "(3 0.8 0.5)");
}

TEST_F(LaneFixture, UpAndDownStepTheSelectedPointsByTheLanesStep)
{
    struct Case
    {
        int32_t lane;
        VirtualKey key;
        double value;
    };
    // From 0.5, one key press moves the point by 5/64 in lane 7, 5/128 in 129, 0.1 in 130, 1/48 in
    // 138, 1/12 in 139 and 1/64 in 140.
    for (const Case& c : {Case{7, VirtualKey::Up, 0.578125}, Case{129, VirtualKey::Up, 0.5390625},
                          Case{130, VirtualKey::Down, 0.4}, Case{138, VirtualKey::Up, 25.0 / 48.0},
                          Case{139, VirtualKey::Up, 7.0 / 12.0}, Case{140, VirtualKey::Down, 31.0 / 64.0}}) {
        selectLane(Kind::Automation, c.lane);
        addPoint(c.lane, 1.0, 0.5);
        // Point selection is by index within the selected automation lane, so the lane is chosen
        // first.
        clip().selectAutomationLane(c.lane);
        clip().setAutomationEventSelected(0, true);
        undo().clear();
        const auto before = json(clip());
        // Keys go to the focused view; without this the lane would not receive the key press.
        harness.frame().setFocusView(&lane());
        harness.keyDown(c.key);
        ASSERT_NE(clip().lanes[size_t(c.lane)], nullptr);
        // A tolerance is used because steps such as 1/12 have no exact binary value.
        EXPECT_NEAR((*clip().lanes[size_t(c.lane)])[0].value, c.value, 1e-12) << c.lane;
        expectOneStep(before);
    }
}

TEST_F(LaneFixture, LassosAndARightClickChangeOnlyTheSelection)
{
    addPoint(7, 1.0, 0.2);
    addPoint(7, 2.0, 0.5);
    addPoint(7, 3.0, 0.8);
    undo().clear();
    const auto before = json(clip());
    // The rectangle spans beats 0.5 to 2.5 and values 0.1 to 0.6, which takes in the first two
    // points. The next one stops at 0.35 and loses the point at 0.5, so a plain lasso replaces the
    // selection.
    harness.drag(at(0.5, 0.1), at(2.5, 0.6));
    EXPECT_EQ(clip().selectedAutomationPoints, (std::vector<int64_t>{0, 1}));
    harness.drag(at(0.5, 0.1), at(2.5, 0.35));
    EXPECT_EQ(clip().selectedAutomationPoints, (std::vector<int64_t>{0}));
    // With Shift the third point joins the selection, and the first stays in it.
    harness.drag(at(2.5, 0.9), at(3.5, 0.7), 4, MouseButton::Left, ModifierKey::Shift);
    EXPECT_EQ(clip().selectedAutomationPoints, (std::vector<int64_t>{0, 2}));
    // A right click inside the selection keeps it; outside it leaves an empty range at the beat.
    harness.click(at(3.6, 0.3), MouseButton::Right);
    EXPECT_EQ(clip().selectedAutomationPoints, (std::vector<int64_t>{0, 2}));
    // The left click on an empty spot drops the selection, so the right click after it falls
    // outside one. Beat 3.6 goes to the grid line at 3.5.
    harness.click(at(3.6, 0.3));
    harness.click(at(3.6, 0.3), MouseButton::Right);
    EXPECT_TRUE(clip().selectedAutomationPoints.empty());
    EXPECT_DOUBLE_EQ(clip().timeSelection.start, 3.5);
    EXPECT_DOUBLE_EQ(clip().timeSelection.end, 3.5);
    EXPECT_TRUE(clip().timeSelectionIncludesLane);
    EXPECT_EQ(undo().size(), 0u);
    EXPECT_EQ(json(clip()), before);
}

TEST_F(LaneFixture, AttributeDragPaintAndLine)
{
    selectLane(Kind::Attribute, 0);
    ASSERT_TRUE(attributes().isVisible());
    for (const double start : {1.0, 2.0, 3.0})
        addNote(start, 1.0, 0.5);
    undo().clear();
    auto before = json(clip());
    // 22 px up is 22/110 = 0.2, so 0.5 becomes 0.7. Only the note under the pointer, from beat 1
    // to 2, changes.
    harness.drag(attributeAt(1.2, 0.5), attributeAt(1.2, 0.5) - CPoint(0.0, 22.0));
    EXPECT_EQ(attributeTable(0), "0.7 0.5 0.5");
    expectOneStep(before);

    undo().clear();
    // The drag's note may still be selected, which would keep the paint from reaching the other
    // two.
    clip().clearNoteSelection(false);
    before = json(clip());
    // y 122 is 22 px below the lane's top, so the value is 1 - 22/110 = 0.8. The moves run from
    // beat 1.5 to 3.5 and pass over all three notes.
    harness.drag(CPoint(37.5, 122.0), CPoint(87.5, 122.0), 4, MouseButton::Left, ModifierKey::Control);
    EXPECT_EQ(attributeTable(0), "0.8 0.8 0.8");
    expectOneStep(before);

    undo().clear();
    before = json(clip());
    // y 209.5 stands for about 0.0045, below 1/127, so the lower limit applies. Half a pixel of
    // movement stays on the first note.
    harness.drag(CPoint(37.5, 209.5), CPoint(38.0, 209.5), 1, MouseButton::Left, ModifierKey::Control);
    EXPECT_EQ(attributeTable(0), "0.007874 0.8 0.8") << "velocity never goes below 1/127";
    expectOneStep(before);

    // The paint's step selected the note it painted: the line acts on the selected notes only.
    EXPECT_EQ(clip().getSelectedNoteIndices(), (std::vector<int64_t>{0}));
    clip().clearNoteSelection(false);
    undo().clear();
    before = json(clip());
    // 0.2 px is 0.008 beat, under the limit, so the large change in y has no effect.
    harness.drag(CPoint(50.0, 150.0), CPoint(50.2, 120.0), 2, MouseButton::Left,
                 {ModifierKey::Control, ModifierKey::Shift});
    EXPECT_EQ(undo().size(), 0u) << "a line shorter than 0.01 beat changes nothing";
    // The ends at beats 0.9 and 3.1 count from the grid lines before them, 0.75 and 3. The line
    // thus climbs from 0.2 to 0.8 over 2.25 beats, and the notes starting at 1, 2 and 3 get
    // 0.2667, 0.5333 and 0.8.
    harness.drag(CPoint(22.5, 188.0), CPoint(77.5, 122.0), 4, MouseButton::Left,
                 {ModifierKey::Control, ModifierKey::Shift});
    EXPECT_EQ(attributeTable(0), "0.2667 0.5333 0.8");
    EXPECT_FALSE(attributes().showLine);
    expectOneStep(before);
}

TEST_F(LaneFixture, GainPointsMoveOnTheSquareRootScaleAndBackspaceErasesThemAsOneStep)
{
    selectLane(Kind::Expression, 0);
    ASSERT_TRUE(expressions().isVisible());
    addNote(1.0, 2.0);
    // The time is relative to the note, so 0.5 in a note starting at beat 1 shows at beat 1.5. The
    // stored 0.25 is drawn at its square root, 0.5.
    ASSERT_GE(clip().insertExpressionEvent(0, 0, 0, 0.5, 0.25, 0.5, true), 0);
    undo().clear();
    auto before = json(clip());
    // 11 px up is 0.1 on the drawn scale: 0.5 becomes 0.6, stored as 0.6 * 0.6 = 0.36.
    harness.drag(at(1.5, 0.5), at(1.5, 0.5) - CPoint(0.0, 11.0));
    EXPECT_EQ(expressionTable(0), "[(0.5 0.36 0.5)]");
    expectOneStep(before);

    undo().clear();
    before = json(clip());
    // Backspace acts on selected points, so the moved point is clicked first, at its new height.
    // The click itself must add no undo step, as the check below allows just one.
    harness.click(at(1.5, 0.6));
    harness.frame().setFocusView(&expressions());
    harness.keyDown(VirtualKey::Back);
    EXPECT_EQ(expressionTable(0), "[]");
    expectOneStep(before);

    undo().clear();
    before = json(clip());
    // Beat 2.5 is 1.5 beats into the note.
    harness.click(at(2.5, 0.5));
    EXPECT_EQ(expressionTable(0), "[(1.5 0.25 0.5)]") << "the baseline of Gain stores 0.25";
    expectOneStep(before);
}

TEST_F(LaneFixture, ARecordingLaneDrawsRedAndIgnoresGesturesAndKeys)
{
    addPoint(7, 1.0, 0.5);
    processor.controller().setParamNormalized(kRecordId, 1.0);
    auto& recording = processor.controller().recordingClip();
    // The point goes into the recording clip, not the edited one, whose own point at beat 1 must
    // survive everything below.
    ASSERT_GE(recording.insertAutomationEvent(7, 0, 0.5, 0.9), 0);
    EXPECT_TRUE(lane().showRecording);
    EXPECT_TRUE(lane().isShowingRecording());
    // The recording's one point draws as a red line across the lane at its value.
    CBitmap* frame = harness.render();
    ASSERT_NE(frame, nullptr);
    auto pixels = CBitmapPixelAccess::create(frame);
    ASSERT_TRUE(pixels);
    CColor colour;
    // Inside the clip's region (0 .. 4 beats): the shading past its end would cover the line.
    pixels->setPosition(60, uint32_t(at(0.0, 0.9).y));
    pixels->getColor(colour);
    EXPECT_GT(int32_t(colour.red), int32_t(colour.green) + 60);
    EXPECT_GT(int32_t(colour.red), int32_t(colour.blue) + 60);
    const auto before = json(clip());
    // Outside a recording, these gestures would erase the point and draw a stroke.
    harness.doubleClick(at(1.0, 0.5));
    harness.drag(at(0.5, 0.2), at(3.5, 0.6), 4, MouseButton::Left, ModifierKey::Control);
    // The point is selected directly on the clip, so the key press has a target and can fail to
    // move it only because the lane is recording.
    clip().selectAutomationLane(7);
    clip().setAutomationEventSelected(0, true);
    harness.frame().setFocusView(&lane());
    harness.keyDown(VirtualKey::Up);
    EXPECT_EQ(json(clip()), before);
    EXPECT_EQ(undo().size(), 0u);
}

}  // namespace lane_test

namespace lane_test {

TEST_F(LaneFixture, ACtrlDoubleClickStartsAStrokeOfOneStep)
{
    const auto before = json(clip());
    // The last argument makes this press the second of a double click. With Control held it begins
    // a stroke as a single press does, whereas a plain double click erases a point.
    harness.mouseDown(at(1.0, 0.2), MouseButton::Left, ModifierKey::Control, 2);
    // One beat is 25 px, beyond the 10 px a stroke needs before it draws its next point.
    harness.mouseMove(at(2.0, 0.4), ModifierKey::Control);
    harness.mouseUp(at(2.0, 0.4), ModifierKey::Control);
    EXPECT_EQ(points(7), "(1 0.2 0.5) (2 0.4 0.5)");
    // Checked after the release: the press and the move must together form a single undo step.
    expectOneStep(before);
}

}  // namespace lane_test
