// The lanes' names, the ruler's labels, the value texts and the lane controller's binding: lanes
// shown by the clip's selected lane, the fixed macro lanes, clip switches, drags that change
// nothing, and the focus overlay.
#include "tests/GUI/PianoRoll/LaneFixture.h"

#include "source/GUI/PianoRoll/LaneNames.h"

using namespace vgui;

namespace lane_test {

// Automation lanes are one number range: 0 to 127 are MIDI controllers, 128 and 129 channel
// pressure and pitch bend, 130 to 137 the macros, 138 to 140 the global lanes. The first number on
// either side, -1 and 141, gives an empty name.
TEST(LaneNames, NameEveryLaneKind)
{
    // The table holds the first and last number of the controller and macro groups, where an
    // off-by-one error would show. A macro's number is the lane less 129, so lane 137 reads "Macro
    // 8".
    const std::pair<int32_t, const char*> lanes[] = {
        {0, "CC 0"},      {74, "CC 74"},      {128, "Chan Press"}, {129, "Pitch Bend"}, {130, "Macro 1"},
        {137, "Macro 8"}, {138, "Transpose"}, {139, "Key"},        {140, "Scale"},      {141, ""},
        {-1, ""}};
    for (const auto& [lane, name] : lanes)
        EXPECT_EQ(automationLaneName(lane), name) << lane;
    // An attribute index outside the list is held to its ends instead of giving an empty name: 9
    // reads as the last attribute, 7, and -3 as the first, 0.
    EXPECT_EQ(laneName({Kind::Attribute, 9}), "Rel Velo");
    EXPECT_EQ(laneName({Kind::Attribute, -3}), "Velocity");
    EXPECT_EQ(laneName({Kind::Expression, 3}), "Expr Y");
    EXPECT_EQ(laneName({Kind::Automation, 131}), "Macro 2");
    EXPECT_EQ(midiControllerName(0), "CC 0: Bank Select");
    EXPECT_EQ(midiControllerName(74), "CC 74: Sound Controller 5");
    EXPECT_EQ(midiControllerName(127), "CC 127: Poly Mode");
    EXPECT_EQ(midiControllerName(129), "Pitch Bend");
    EXPECT_EQ(midiControllerName(130), "");
    ControllerMidiClip second(1);
    // The clip was built with the zero-based index 1, and the export name counts from one, hence
    // "Clip 2".
    EXPECT_EQ(laneExportName(second, 1), "Clip 2 - CC1");
    EXPECT_EQ(laneExportName(second, 128), "Clip 2 - AT");
    EXPECT_EQ(laneExportName(second, 129), "Clip 2 - PB");
}

TEST_F(LaneFixture, TheRulerLabelsTheSelectedLaneInItsUnits)
{
    struct Case
    {
        Kind kind;
        int32_t index;
        double height;
        std::vector<std::string> labels;
    };
    // The number of labels follows the height: 100 px gives five, 40 px the two ends, 24 px none.
    // For lane 7 the quarter steps of 127 are 31.75, 63.5 and 95.25, which read 32, 64 and 95.
    // Lanes 139 and 140 get no labels even at full height. The gain labels fit a height that is
    // the square root of the stored value: half height is 0.25, which is 0 dB.
    const Case cases[] = {
        {Kind::Automation, 7, 100.0, {"0", "32", "64", "95", "127"}},
        {Kind::Automation, 7, 40.0, {"0", "127"}},
        {Kind::Automation, 7, 24.0, {}},
        {Kind::Automation, 139, 100.0, {}},
        {Kind::Automation, 140, 100.0, {}},
        {Kind::Automation, 129, 100.0, {"-8192", "-4096", "0", "+4095", "+8191"}},
        {Kind::Automation, 138, 100.0, {"-24", "-12", "0", "12", "24"}},
        {Kind::Attribute, 0, 100.0, {"1", "32", "64", "95", "127"}},
        {Kind::Attribute, 3, 40.0, {"-8", "8"}},
        {Kind::Expression, 0, 100.0, {"-inf", "-12", "0", "+7", "+12"}},
    };
    for (const Case& c : cases) {
        selectLane(c.kind, c.index);
        // The view is made one pixel higher than the case asks because the text area is one pixel
        // shorter than the view, as the next check confirms.
        ruler().setViewSize(CRect(0.0, 0.0, 40.0, c.height + 1.0));
        EXPECT_DOUBLE_EQ(ruler().getTextArea().getHeight(), c.height);
        EXPECT_EQ(ruler().labelTexts(), c.labels) << int32_t(c.kind) << " " << c.index << " " << c.height;
    }
    EXPECT_EQ(AutomationLaneRuler::labelCount(1000.0, 17), 18) << "17 and 16 labels stay as they are";
}

TEST_F(LaneFixture, ARulerShiftDragLassoesTheHandlesInItsValueBand)
{
    addPoint(7, 1.0, 0.1);
    addPoint(7, 2.0, 0.5);
    addPoint(7, 3.0, 0.9);
    // The ruler's 100-px text area from the bottom: the band 0.4 .. 0.6 of the lane's height.
    harness.drag(CPoint(20.0, 60.0), CPoint(20.0, 40.0), 2, MouseButton::Left, ModifierKey::Shift);
    // A point selection is a lane number together with indices into that lane, so the ruler's
    // lasso has to set both. Of the values 0.1, 0.5 and 0.9 only the second lies between 0.4 and
    // 0.6.
    EXPECT_EQ(clip().selectedAutomationLane, 7);
    EXPECT_EQ(clip().selectedAutomationPoints, (std::vector<int64_t>{1}));
    // Selecting is not an edit and must leave the undo list empty.
    EXPECT_EQ(undo().size(), 0u);
}

TEST_F(LaneFixture, ValueTextsReadEachLaneInItsUnits)
{
    struct Case
    {
        Kind kind;
        int32_t index;
        double value;
        const char* text;
    };
    // Both ends of a lane show its range, and the inner values its rounding: 0.5 of 127 is 63.5
    // and reads 64, while pitch bend at 0.5 has to read exactly 0. Gain is stored so that 0.25 is
    // 0 dB and 1.0 four times that, about +12 dB. A value that is not a number reads as the lane's
    // lowest.
    const Case cases[] = {
        {Kind::Automation, 129, 0.0, "-8192"},
        {Kind::Automation, 129, 0.5, "0"},
        {Kind::Automation, 129, 1.0, "8191"},
        {Kind::Automation, 138, 0.0, "-24"},
        {Kind::Automation, 138, 1.0, "24"},
        {Kind::Automation, 7, 1.0, "127"},
        {Kind::Automation, 7, 0.5, "64"},
        {Kind::Automation, 130, 0.25, "25"},
        {Kind::Expression, 0, 0.25, "0.0 dB"},
        {Kind::Expression, 0, 1.0, "+12.0 dB"},
        {Kind::Expression, 0, 0.0, "-inf dB"},
        {Kind::Expression, 1, 0.0, "-100"},
        {Kind::Attribute, 0, 0.0, "1"},
        {Kind::Attribute, 0, 1.0, "127"},
        {Kind::Attribute, 3, 1.0, "8"},
        {Kind::Attribute, 5, 0.0, "-12"},
        {Kind::Automation, 129, std::nan(""), "-8192"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lanes->valueText({c.kind, c.index}, c.value), c.text) << c.index << " " << c.value;
    // The key lane borrows the text of a parameter, so the expected string is asked of the
    // controller at the same value instead of being written out here.
    const std::string key = lanes->valueText({Kind::Automation, 139}, 0.5);
    EXPECT_FALSE(key.empty());
    EXPECT_EQ(key, VellSubController::getParamStringByValueUtf8(14000000, 0.5f, &processor.controller()));
    lanes->showValueText({Kind::Expression, 0}, 1.0);
    // The info text is expected as the root's second child. The cast gives null if the page's
    // order changes, and the assertion then stops the test before the pointer is used.
    auto* info = dynamic_cast<PianoRollInfoText*>(root->getView(1));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getInfoText(), "+12.0 dB");

    // The arpeggiator's controller reads the same attributes in other units: attribute 0 is a
    // percentage with 100% at 0.5 and starts at 0, where the clip player's starts at 1. It is made
    // without a parent or a view, so the test calls releasedByView itself.
    auto* arp = new ArpAutomationLaneController(nullptr, &processor.controller(), &description, nullptr);
    EXPECT_EQ(arp->valueText({Kind::Attribute, 0}, 0.5), "100%");
    EXPECT_EQ(arp->valueText({Kind::Attribute, 3}, 0.3), "2");
    EXPECT_EQ(arp->getLaneName({Kind::Attribute, 3}), "Oct Rand");
    EXPECT_EQ(arp->getAttributeMinimum(0), 0.0);
    arp->releasedByView();
}

TEST_F(LaneFixture, TheSelectedLaneDecidesWhichLaneShows)
{
    EXPECT_TRUE(lane().isVisible());
    EXPECT_FALSE(attributes().isVisible());
    EXPECT_FALSE(expressions().isVisible());
    selectLane(Kind::Expression, 2);
    EXPECT_FALSE(lane().isVisible());
    EXPECT_FALSE(attributes().isVisible());
    EXPECT_TRUE(expressions().isVisible());
    EXPECT_EQ(expressions().expressionIndex, 2);
    selectLane(Kind::Attribute, 9);
    EXPECT_TRUE(attributes().isVisible());
    // The requested index 9 is held to the last attribute, so the lane never shows an index past
    // the list.
    EXPECT_EQ(attributes().attributeIndex, 7);
    processor.controller().setParamNormalized(kShowMacroAutomationId, 1.0);
    selectLane(Kind::Automation, 12);
    const auto& all = lanes->getAutomationLanes();
    // One lane that follows the selection comes first, then the eight macro lanes. Only the first
    // takes lane 12; entry i of the rest stays on lane 129 + i, which is 130 for the first and 137
    // for the last.
    ASSERT_EQ(all.size(), 9u);
    EXPECT_EQ(all[0]->laneId, 12);
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_EQ(all[i]->laneId, 129 + int32_t(i)) << "the macro lanes keep their lanes";
}

TEST_F(LaneFixture, AClipSwitchRebindsEveryLaneAndTheRuler)
{
    // The lane is chosen on clip 3 before that clip is shown, so the expression lane can appear
    // only because the switch reads the new clip's own selection.
    clip(3).setSelectedLane({Kind::Expression, 4});
    processor.edit(kSelectedClipId, 3);
    EXPECT_EQ(attributes().getClip(), &clip(3));
    EXPECT_EQ(expressions().getClip(), &clip(3));
    EXPECT_EQ(ruler().getClip(), &clip(3));
    for (auto* view : lanes->getAutomationLanes())
        EXPECT_EQ(view->getClip(), &clip(3));
    EXPECT_TRUE(expressions().isVisible());
    EXPECT_EQ(expressions().expressionIndex, 4);
    processor.edit(kSelectedClipId, 0);
    EXPECT_EQ(lane().getClip(), &clip());
}

TEST_F(LaneFixture, ADragThatChangesNothingRecordsNothing)
{
    addPoint(7, 1.0, 0.5);
    undo().clear();
    // The drag presses on the point and moves half a pixel sideways, too little to count as a
    // change.
    harness.drag(at(1.0, 0.5), at(1.0, 0.5) + CPoint(0.5, 0.0), 2);
    EXPECT_EQ(undo().size(), 0u);
    EXPECT_EQ(points(7), "(1 0.5 0.5)");
}

TEST_F(LaneFixture, TheFocusOverlayShowsOnlyWithShortcuts)
{
    CView* overlay = lanes->getFocusOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->isVisible());
    // The overlay needs the preference as well as the focus. It is looked at when a view takes
    // focus, so the test reports the focus again after each change of the preference.
    Prefs::instance().setBool(Prefs::Bool::EnableKeyboardShortcuts, false);
    lanes->viewTookFocus(&lane());
    EXPECT_FALSE(overlay->isVisible());
    Prefs::instance().setBool(Prefs::Bool::EnableKeyboardShortcuts, true);
    lanes->viewTookFocus(&lane());
    EXPECT_TRUE(overlay->isVisible());
    lanes->viewLostFocus(&lane());
    EXPECT_FALSE(overlay->isVisible());
}

TEST_F(LaneFixture, BadValuesAndIndicesChangeNothing)
{
    addPoint(7, 1.0, 0.5);
    undo().clear();
    const auto before = json(clip());
    // A refused insertion answers -1. The four calls cover a lane below and above the range, an
    // index past the end of a list of one point, and a time that is not a number.
    EXPECT_EQ(lanes->addAutomationEvent(-1, 0, 1.0, 0.5), -1);
    EXPECT_EQ(lanes->addAutomationEvent(141, 0, 1.0, 0.5), -1);
    EXPECT_EQ(lanes->addAutomationEvent(7, 5, 2.0, 0.5), -1);
    EXPECT_EQ(lanes->addAutomationEvent(7, 1, std::nan(""), 0.5), -1);
    // Most of these calls give no result to check, so the proof that they did nothing is the
    // clip's JSON, compared with the copy taken before the first of them.
    lanes->eraseAutomationEvent(7, 9, false);
    lanes->eraseAutomationEvent(141, 0, false);
    lanes->drawAutomationStep(7, std::nan(""), 0.5);
    lanes->moveSelectedAutomationEvents(7, std::nan(""), 0.1);
    EXPECT_FALSE(lanes->offsetAutomationEventCurve(7, 4, 0.1));
    lanes->eraseExpressionEvent(3, 0);
    lanes->addExpressionEvent(3, 0, 0.0, 0.5);
    EXPECT_EQ(json(clip()), before);
    EXPECT_EQ(undo().size(), 0u);
    // An index left over from a longer list must not survive the next mouse move, since the lane
    // has a single point and nothing lies at time 3.
    lane().hoverPoint = 12;
    harness.mouseMove(at(3.0, 0.5));
    EXPECT_EQ(lane().hoverPoint, -1);
    // An out-of-range value is accepted and clamped, unlike a bad time, lane or index. The return
    // value 1 is the new point's index, and 7.0 is stored as 1.
    EXPECT_EQ(lanes->addAutomationEvent(7, 1, 2.0, 7.0), 1) << "values beyond 0..1 are held to it";
    EXPECT_EQ(points(7), "(1 0.5 0.5) (2 1 0.5)");
}

}  // namespace lane_test

namespace lane_test {

TEST_F(LaneFixture, TheNoteGridsLassoReachesTheLaneOfTheSelectedKind)
{
    addPoint(7, 1.0, 0.2);
    addPoint(7, 12.0, 0.2);
    clip().selectAutomationLane(7);
    // The left half of the lanes' width, their whole height.
    lanes->lassoLanes(0.0, 0.5, 0.0, 1.0);
    // The lasso gathers its hits in a pending selection apart from the clip's own. The clip's
    // selected points change when commitLassoSelection runs.
    auto* lasso = lanes->getLassoSelection();
    ASSERT_NE(lasso, nullptr);
    EXPECT_EQ(lasso->automationPoints, (std::vector<int64_t>{0}));
    lanes->commitLassoSelection();
    EXPECT_EQ(clip().selectedAutomationPoints, (std::vector<int64_t>{0}));
    EXPECT_TRUE(LaneViewBase::isLassoEmpty(lane().lassoRect)) << "the lasso's end empties the lane's box";

    // With an attribute lane selected the same rectangle collects notes instead of points. The
    // pending selection fetched above is still the one in use.
    selectLane(Kind::Attribute, 0);
    addNote(1.0, 1.0);
    addNote(10.0, 1.0);
    lanes->lassoLanes(0.0, 0.5, 0.0, 1.0);
    ASSERT_EQ(lasso->notes.size(), 1u);
    EXPECT_EQ(lasso->notes.front()->timeStamp, 1.0);
    // This second lasso is dropped instead of committed, so the clip's selection does not take the
    // note.
    lasso->clear();
}

}  // namespace lane_test

namespace lane_test {

TEST_F(LaneFixture, ResettingTheSelectedPointsIsOneStep)
{
    // The resting value depends on the lane: a controller goes to 0, pitch bend to its centre,
    // 0.5.
    for (const auto& [laneId, rest] : {std::pair{7, 0.0}, std::pair{129, 0.5}}) {
        clip().clearClip(false, true);
        addPoint(laneId, 1.0, 0.9);
        addPoint(laneId, 2.0, 0.7);
        addPoint(laneId, 3.0, 0.3);
        clip().selectAutomationLane(laneId);
        // The first and last points are selected and the middle one is not, so the 0.7 that has to
        // survive shows that the reset keeps to the selection.
        clip().setAutomationEventSelected(0, true);
        clip().setAutomationEventSelected(2, true);
        undo().clear();
        const auto before = json(clip());
        clip().resetSelectedAutomationEvents(&undo(), processor.controller().getControllerContext());
        char expected[96];
        // The expected text lists each point as time, value and curve. The format %g prints the
        // resting values as "0" and "0.5", so one pattern serves both lanes.
        std::snprintf(expected, sizeof(expected), "(1 %g 0.5) (2 0.7 0.5) (3 %g 0.5)", rest, rest);
        EXPECT_EQ(points(laneId), expected);
        expectOneStep(before);
    }
}

}  // namespace lane_test
