// The scalar curve page on a controller connected to a processor: the display follows the
// selected curve, a point drag reaches the processor at every move and is one undo step.
#include "tests/GUI/PageFixture.h"

#include "source/Core/UndoManager.h"
#include "source/DSP/Modulation/ScalarCurve.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Pages/ScalarCurveController.h"
#include "source/GUI/Views/ScalarCurveDisplay.h"
#include "tests/support/BinaryTempHome.h"

using namespace vgui;
using page_test::PageFixture;

namespace scalar_curve_test {

// The processor is started once and shared by the suite, while each test builds its own page.
// Whatever a test changes in the processor therefore outlives it unless the destructor puts it
// back.
struct ScalarCurvePageTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    ScalarCurvePageTest()
    {
        processor.controller().getUndoManager().clear();
        // Selects curve 0 before the page is built, since the controller is shared and may still
        // hold the selection of an earlier test.
        setSelected(0);
        vgui::UIDescriptionBuilder builder;
        builder.tag("Selected", static_cast<int32_t>(ScalarCurveController::kSelectedCurveID))
            .tpl(
                "Page",
                view("CViewContainer")
                    .size(400, 300)
                    .sub("ScalarCurveController")
                    .add(view("ScalarCurveDisplay").at(2, 0).size(148, 136).attr("control-tag", "Selected")));
        build(builder, [this](std::string_view, IController* parent) {
            curves =
                new ScalarCurveController(parent, &processor.controller(), &description, &harness.runLoop());
            page = curves;
            return curves;
        });
        display = curves->getDisplay();
    }
    ~ScalarCurvePageTest() override
    {
        // Empties the history and resets both curves, because the next test runs on the same
        // processor and expects default curves.
        processor.controller().getUndoManager().clear();
        for (int32_t i = 0; i < 2; ++i)
            processorCurve(i).reset();
    }

    // The curve's index goes in directly as the normalized value: 0 for the first curve, 1 for the
    // second.
    void setSelected(int32_t curve)
    {
        processor.controller().setParamNormalized(ScalarCurveController::kSelectedCurveID, curve);
    }
    // Gives write access to the processor's own curve behind the const shared data. Writing
    // through it bypasses the controller, so it records no undo step and the display is not told.
    ScalarCurve& processorCurve(int32_t index)
    {
        return const_cast<ScalarCurve&>(*processor.controller().getDSPSharedData()->scalarCurves[index]);
    }
    // A point of the display in window pixels.
    CPoint windowPoint(int32_t index) { return display->getViewSize().getTopLeft() + display->point(index); }

    ScalarCurveController* curves = nullptr;
    ScalarCurveDisplay* display = nullptr;
};

TEST_F(ScalarCurvePageTest, TheDisplayFollowsTheSelectedCurve)
{
    ASSERT_NE(display, nullptr);
    ScalarCurve& note = processorCurve(1);
    // numPoints is the index of the last point, not a count: 2 means points 0, 1 and 2 are in use.
    note.numPoints = 2;
    note.xVals[1] = 0.5;
    note.yVals[1] = 0.25;
    note.xVals[2] = 1.0;
    note.yVals[2] = 0.0;
    // Curve 0 is still selected, so the points just written to curve 1 must not show yet.
    EXPECT_EQ(display->lastPointIndex(), processorCurve(0).numPoints);
    setSelected(1);
    EXPECT_EQ(display->lastPointIndex(), 2);
    // Point coordinates are relative to the view, whose left edge at 2 is not included: 0.5 of the
    // width 148 is 74, and 0.25 of the height 136 is 34, measured from the top.
    EXPECT_DOUBLE_EQ(display->point(1).x, 74.);
    EXPECT_DOUBLE_EQ(display->point(1).y, 34.);
}

TEST_F(ScalarCurvePageTest, ADragReachesTheProcessorAtEveryMoveAndIsOneUndoStep)
{
    ASSERT_NE(display, nullptr);
    auto& undo = processor.controller().getUndoManager();
    const double startY = processorCurve(0).yVals[0];
    // Just inside the view: the end point lies on its lower edge.
    const CPoint from = windowPoint(0) + CPoint(1, -2);
    harness.mouseDown(from);
    harness.mouseMove(from - CPoint(0, 30));
    const double middle = processorCurve(0).yVals[0];
    EXPECT_NE(middle, startY) << "the processor follows the drag";
    harness.mouseMove(from - CPoint(0, 60));
    EXPECT_NE(processorCurve(0).yVals[0], middle);
    harness.mouseUp(from - CPoint(0, 60));
    const double end = processorCurve(0).yVals[0];
    // Two moves changed the curve twice, but the step covers the whole gesture from press to
    // release, so one undo must return to startY and not to middle.
    ASSERT_EQ(undo.size(), 1u);
    undo.undo();
    EXPECT_DOUBLE_EQ(processorCurve(0).yVals[0], startY);
    undo.redo();
    EXPECT_DOUBLE_EQ(processorCurve(0).yVals[0], end);
}

TEST_F(ScalarCurvePageTest, EachCurveMarksTheLastNotesValueWhileAVoiceSounds)
{
    const NorvaDSPSharedData* shared = processor.controller().getDSPSharedData();
    // Writes to the atomics the processor publishes, in place of playing a note, so the marker can
    // be checked against exact values.
    auto& velocity = const_cast<std::atomic<double>&>(*shared->lastNoteVelocity);
    auto& key = const_cast<std::atomic<double>&>(*shared->lastNoteKey);
    auto& status = const_cast<NorvaDSPStatus&>(*shared->status);
    velocity.store(0.75);
    key.store(0.5);
    // Curve 0 marks the velocity, 0.75, and curve 1 the key, 0.5. With no active voice the
    // position is -1, which means no marker.
    const struct
    {
        int32_t curve, voices;
        double marker;
    } cases[] = {{0, 1, 0.75}, {0, 0, -1.}, {1, 1, 0.5}, {1, 0, -1.}};
    for (const auto& c : cases) {
        setSelected(c.curve);
        status.activeVoices = c.voices;
        harness.advance(Animation::Animator::kTickIntervalMs * 2);
        EXPECT_EQ(display->inputPosition(), c.marker) << c.curve << " " << c.voices;
    }
    // Puts the shared status and note values back, because the processor is kept for the tests
    // that follow.
    status.activeVoices = 0;
    velocity.store(0.);
    key.store(0.);
}

TEST_F(ScalarCurvePageTest, SnapshotsOfSeventeenPointsStraightenTheLastOne)
{
    ASSERT_NE(display, nullptr);
    ScalarCurve full;
    // With 16 as the last index, the loop fills 17 points spaced 1/16 apart, so point 8 lies at x
    // = 0.5.
    full.numPoints = 16;
    for (int32_t i = 0; i <= 16; ++i) {
        full.xVals[i] = i / 16.;
        full.yVals[i] = 0.5;
        full.curveVals[i] = 0.9;
    }
    display->loadCurve(full);
    const auto record = curves->snapshot(true);
    EXPECT_EQ(record->numPoints, 16);
    EXPECT_DOUBLE_EQ(record->curveVals[15], 0.9);
    // The curve value of point 15 is kept at 0.9, while that of the last point comes back as 0.5.
    EXPECT_DOUBLE_EQ(record->curveVals[16], 0.5);
    EXPECT_NEAR(record->xVals[8], 0.5, 1e-12);
    EXPECT_TRUE(record->takeChanged()) << "undo snapshots are marked changed";
    EXPECT_FALSE(curves->snapshot(false)->takeChanged());
}

}  // namespace scalar_curve_test
