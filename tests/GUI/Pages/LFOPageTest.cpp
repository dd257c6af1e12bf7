// The LFO page on a controller connected to a processor: its views follow the LFO's parameters,
// drawing reaches the processor and is one undo step, the menus' operations and the point
// modulation buses keep shape, names and assignments in step.
#include "sdk/gui/dnd/CDropSource.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/ControllerLFOPointModAssignments.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Pages/LFOController.h"
#include "source/GUI/Pages/LFOShapeFiles.h"
#include "source/GUI/Views/DraggableParamDisplays.h"
#include "source/GUI/Views/LFODisplay.h"
#include "source/GUI/Views/LFOPathDisplay.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VectorControls.h"
#include "tests/GUI/PageFixture.h"
#include "tests/GUI/Pages/EngineLFOCycle.h"
#include "tests/support/BinaryTempHome.h"
#include "tests/support/ScratchDir.h"
#include "sdk/gui/testing/RecordingDrawContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <fstream>

namespace lfo_page_controller_test {

using namespace vgui;
using page_test::PageFixture;

// Any added, removed or resized field, or a change in padding, alters this byte count and stops
// the build here before a test runs.
static_assert(sizeof(LFOCurveData) == 11528, "the curve travels as its whole record");

// One processor serves the whole suite while the page and its views are built anew for each test.
// Parameters, curves, paths and undo steps live in that processor, so a test starts clean just as
// far as resetLFO() resets them; state it does not touch, such as the time scale, has to be
// restored by the test that changes it.
struct LFOPageTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    LFOPageTest()
    {
        // Runs before the page exists, so the views are built over a fresh LFO 1 and not over what
        // the previous test left in the shared processor.
        resetLFO();
        UIDescriptionBuilder builder;
        // The names have to match the control-tag attributes in the template below, as the tag is
        // how the page's controller tells its controls apart.
        builder.tag("Rate", 0)
            .tag("Phase", 4)
            .tag("Mode", 5)
            .tag("ShapeMenu", LFOController::kShapeMenuTag)
            .tag("PathOpen", LFOController::kPathIsOpenTag);
        // The order of the children is part of the contract: tests fetch them by position, from 0
        // for the LFODisplay through 6 and 7 for the two Blackouts to 8 for the PathOpen button. A
        // new view belongs at the end, or the indices in the tests have to move with it.
        builder.tpl(
            "Page",
            view("CViewContainer")
                .size(400, 300)
                .sub("LFOController")
                .add(view("LFODisplay").at(10, 10).size(200, 100))
                .add(view("LFOPathDisplay").at(10, 120).size(200, 100))
                .add(
                    view("VellAdvancedOptionMenu").at(220, 10).size(150, 20).attr("control-tag", "ShapeMenu"))
                .add(view("DraggableParamDisplay").at(220, 40).size(60, 20).attr("control-tag", "Rate"))
                .add(view("VectorKnob").at(290, 40).size(40, 40).attr("control-tag", "Phase"))
                .add(view("VellOptionMenu").at(220, 90).size(80, 20).attr("control-tag", "Mode"))
                .add(view("Blackout").at(220, 120).size(20, 20).attr("uidesc-label", "Env Mode Blackout"))
                .add(view("Blackout").at(250, 120).size(20, 20).attr("uidesc-label", "AnchorBlackout"))
                .add(view("VellOnOffButton").at(280, 120).size(32, 20).attr("control-tag", "PathOpen")));
        // The name argument is ignored because the template asks for a single sub-controller. The
        // same object is kept twice, as the fixture's general page and as lfoPage with its full
        // type.
        build(builder, [this](std::string_view, IController* parent) {
            lfoPage = new LFOController(parent, &processor.controller(), &description, &harness.runLoop());
            page = lfoPage;
            return lfoPage;
        });
        display = viewAt<LFODisplay>(0);
        pathView = viewAt<LFOPathDisplay>(1);
        processor.controller().addDialogPresenter(&alerts);
    }
    ~LFOPageTest() override
    {
        // The processor outlives this object, so it must let go of the alerts member before that
        // member is destroyed.
        processor.controller().removeDialogPresenter(&alerts);
        processor.controller().getUndoManager().clear();
    }

    ControllerContext& context() { return processor.controller().getControllerContext(); }
    ControllerLFOPointModAssignments& store() { return *processor.controller().getLFOPointModAssignments(); }
    // Gives the processor's live state, not a copy: a reference kept across an edit or an undo
    // shows the new values. The index counts from 0, so LFO 1 is 0, and is not checked.
    const LFOState& lfoState(int32_t lfo)
    {
        return *processor.controller().getDSPSharedData()->lfoModules[lfo];
    }
    UndoManager& undo() { return processor.controller().getUndoManager(); }
    // Turns a parameter's number within an LFO into the controller-wide ID; both the index and the
    // LFO count from 0.
    vst3::ParamID lfoParam(int32_t index, int32_t lfo = 0)
    {
        return processor.controller().getParamIDFor("LFO", lfo, index);
    }
    // Converts the plain value through the parameter's own range before setting it. The ASSERT
    // leaves just this helper, so after a missing parameter the calling test is marked failed but
    // carries on.
    void setLFOPlain(int32_t index, double plain, int32_t lfo = 0)
    {
        vst3::Parameter* parameter = processor.controller().getParameterObject(lfoParam(index, lfo));
        ASSERT_NE(parameter, nullptr) << index;
        processor.controller().setParamNormalized(lfoParam(index, lfo), parameter->toNormalized(plain));
    }
    // The counterpart of setLFOPlain() for parameters that are addressed by their ID directly,
    // such as the selected LFO or the open editor.
    void setUIPlain(vst3::ParamID id, double plain)
    {
        vst3::Parameter* parameter = processor.controller().getParameterObject(id);
        ASSERT_NE(parameter, nullptr) << id;
        processor.controller().setParamNormalized(id, parameter->toNormalized(plain));
    }
    double plainOf(vst3::ParamID id) { return processor.plain(id); }

    // LFO 1 as a fresh sound has it: the triangle and the single-point path, no names, no
    // assignments, Normal type in its default mode, grid 8.
    void resetLFO()
    {
        auto& controller = processor.controller();
        // The page works on the selected LFO, and the tests read index 0, so the selection has to
        // return there too.
        setUIPlain(NorvaSubController::kSelectedLFOID, 0);
        for (int32_t index :
             {LFOController::kParamType, LFOController::kParamMode, LFOController::kParamDefaultMode,
              LFOController::kParamGridX, LFOController::kParamGridY, LFOController::kParamBeatSync})
            if (vst3::Parameter* parameter = controller.getParameterObject(lfoParam(index)))
                controller.setParamNormalized(lfoParam(index), parameter->getInfo().defaultNormalizedValue);
        // Replaces the default set by the loop above, so the number of columns is 8 whatever the
        // parameter's default is.
        setLFOPlain(LFOController::kParamGridX, 8);
        LFOCurveData triangle;
        // A default-constructed LFOCurveData is already the triangle, which is why tests compare
        // against LFOCurveData() to ask whether a curve is untouched.
        lfo_shapes::sendCurve(&controller.messageSender(), 0, triangle);
        LFOPathData path;
        path.reset();
        // The path is held twice, in the controller's context and in the processor. Both are
        // written here, or the view and the sound would start the test with different paths.
        context().lfoPaths[0] = path;
        lfo_shapes::sendPath(&controller.messageSender(), 0, path);
        context().lfoCurveNames[0].clear();
        context().lfoPathNames[0].clear();
        context().fileMenus.shapes[0]->clearSelection(false);
        context().fileMenus.lfoPaths[0]->clearSelection(false);
        store().clearAll();
        // Frees the modulation slots that have a destination, for instance one routed to an LFO
        // bus by an earlier test; a negative destination marks a slot with nothing to reset.
        for (int32_t slot = 0; slot < NorvaSubController::kNumModSlots; ++slot)
            if (modSlotRouting(controller.getDSPSharedData(), slot).destination >= 0)
                resetModSlotParams(&controller.messageSender(), &controller, slot);
        controller.messageSender().sendPollForMessages();
        // Comes last, so that steps recorded during the resets above are dropped as well and the
        // test counts from an empty list.
        controller.getUndoManager().clear();
    }

    // What the display holds, as opposed to lfoState().curve, which is what the processor holds.
    // Many tests compare the two.
    LFOCurveData displayCurve()
    {
        LFOCurveData curve;
        display->getCurveData(curve);
        return curve;
    }
    // The frame position of a display point.
    CPoint pointAt(int32_t index)
    {
        // The point's rectangle is relative to the display, so the display's own offset is added:
        // a centre at (100, 0) in the view at (10, 10) becomes (110, 10).
        const CRect rect = display->getPointRect(index);
        return CPoint(display->getViewSize().left + rect.getCenter().x,
                      display->getViewSize().top + rect.getCenter().y);
    }
    // Looks the point up at the moment of the call, so after an earlier edit the index means the
    // point's current place. Positive y moves down the screen and so lowers the value.
    void dragPoint(int32_t index, CPoint by)
    {
        const CPoint from = pointAt(index);
        harness.drag(from, from + by, 4);
    }
    // Reads and empties the log in one go: the title of the latest alert, or an empty string if
    // there was none. A second call without a new alert returns an empty string.
    std::string alertTitle()
    {
        const std::string title = alerts.titles.empty() ? std::string() : alerts.titles.back();
        alerts.clear();
        return title;
    }
    // This LFO's curve assignments, as the right-click menu reads them.
    std::vector<LFOPointModAssignment> ownAssignments()
    {
        std::vector<LFOPointModAssignment> own;
        // The five values are in the order assign() takes them: bus, LFO, a 0 for the curve,
        // point, target. An entry {0, 3, 0, 2, 1} is left out because it belongs to the LFO with
        // index 3.
        for (const auto& entry : store().entries())
            if (entry.values[1] == 0 && entry.values[2] == 0)
                own.push_back(entry);
        return own;
    }
    // The whole store in its own order and for every LFO, as plain arrays. Comparing the result
    // with a list therefore checks the order of the entries too.
    std::vector<std::array<int32_t, 5>> assignments()
    {
        std::vector<std::array<int32_t, 5>> out;
        for (const auto& entry : store().entries())
            out.push_back(entry.values);
        return out;
    }

    // Set by the factory in the constructor. The two view pointers below stay null if the
    // template's children do not match, so tests assert them before use.
    LFOController* lfoPage = nullptr;
    LFODisplay* display = nullptr;
    LFOPathDisplay* pathView = nullptr;
    page_test::AlertLog alerts;
};

TEST_F(LFOPageTest, ADrawnEditReachesTheProcessorAndIsOneUndoStep)
{
    ASSERT_NE(display, nullptr);
    // Lets the page bring a pending curve into the display before the first comparison.
    lfoPage->animate();
    EXPECT_FALSE(displayCurve().differsFrom(LFOCurveData()));
    const size_t steps = undo().size();

    // An edit that changes nothing records nothing.
    lfoPage->controlBeginEdit(display);
    lfoPage->controlEndEdit(display);
    EXPECT_EQ(undo().size(), steps);

    // Goes through real mouse events on the frame, so begin, change and end of the edit reach the
    // page as they do for a user.
    dragPoint(1, {0, 30});
    const LFOCurveData drawn = displayCurve();
    EXPECT_TRUE(drawn.differsFrom(LFOCurveData()));
    EXPECT_FALSE(lfoState(0).curve.differsFrom(drawn)) << "the processor plays the drawn curve";
    EXPECT_EQ(context().lfoCurveNames[0], "Custom");
    ASSERT_EQ(undo().size(), steps + 1);

    // The curve and its name have to travel in the same step: one undo brings back both the
    // triangle and the empty name.
    undo().undo();
    EXPECT_FALSE(lfoState(0).curve.differsFrom(LFOCurveData()));
    EXPECT_EQ(context().lfoCurveNames[0], "");
    undo().redo();
    EXPECT_FALSE(lfoState(0).curve.differsFrom(drawn));
    EXPECT_EQ(context().lfoCurveNames[0], "Custom");

    // The sound follows the picture: the playback curve gives the display's table.
    auto& state = const_cast<LFOState&>(lfoState(0));
    // playback() is called on a non-const state, hence the cast above.
    const LFOPlaybackShape& playback = state.playback();
    display->updateCurveTable(false);
    const double* table = display->getCurveTable();
    // Compares 65 evenly spaced positions, both ends included. The position is scaled by the table
    // size less one and cut to a whole index, so x = 0 reads the first entry and x = 1 the last.
    for (int32_t i = 0; i <= 64; ++i) {
        const double x = i / 64.;
        const int32_t entry =
            std::min(LFODisplay::kTableSize - 1, static_cast<int32_t>(x * (LFODisplay::kTableSize - 1)));
        EXPECT_NEAR(LFOCurveData::valueAt(playback.curve, x), table[entry], 1e-4) << x;
    }
}

// The engine plays what the display shows after each kind of edit. The display closes a curve on
// its first height, as the processor's playback does, so a random shape whose last point lies
// elsewhere is shown closed.
TEST_F(LFOPageTest, AnEngineLFOOverTheProcessorsShapePlaysTheDisplaysTable)
{
    // Stays valid across the edits below, since it refers to the processor's own state and not to
    // a snapshot.
    auto& state = const_cast<LFOState&>(lfoState(0));
    struct Edit
    {
        const char* what;
        std::function<void()> make;
        // True where the curve sent already ends on its first height, so display and processor
        // hold the same record. The random shape is exempt from that comparison, though not from
        // the comparison of what is played.
        bool closedAsSent;
    };
    // The edits build on one another: the flip mirrors the curve drawn just before, so their order
    // matters.
    const Edit edits[] = {
        {"drawn",
         [this] {
             dragPoint(1, {0, 30});
         },
         true},
        {"flipped", [this] { lfoPage->flipLFO(true); }, true},
        {"random flat", [this] { lfoPage->makeRandomShape(true); }, false},
    };
    for (const Edit& edit : edits) {
        edit.make();
        page_test::answerLFOCurveEdit(processor, *lfoPage);
        if (edit.closedAsSent) {
            EXPECT_FALSE(displayCurve().differsFrom(lfoState(0).curve)) << edit.what;
        }
        EXPECT_LT(page_test::engineDepartureFromDisplay(state, *display), 1e-4) << edit.what;
    }
}

TEST_F(LFOPageTest, TheViewsFollowTheLFOsParameters)
{
    ASSERT_NE(display, nullptr);
    ASSERT_NE(pathView, nullptr);
    // Grid counts outside 2..32 show as the nearest of them in both views.
    const struct
    {
        double plain;
        // The count both views are expected to use, which can differ from the plain value when
        // that lies outside the range.
        int32_t shown;
    } grids[] = {{1, 2}, {40, 32}, {12, 12}};
    for (const auto& row : grids) {
        setLFOPlain(LFOController::kParamGridX, std::min(row.plain, 32.));
        if (row.plain < 2)
            setLFOPlain(LFOController::kParamGridX, row.plain);
        const int32_t expected = row.plain > 32 ? 32 : row.shown;
        EXPECT_EQ(display->gridX, expected) << row.plain;
        EXPECT_EQ(pathView->gridX, expected) << row.plain;
    }

    CView* envBlackout = root->getView(6);
    CView* anchorBlackout = root->getView(7);
    // Mode and sync decide the anchor cover; a chaos type covers both and closes the large editor.
    const struct
    {
        // 0 is the Normal type and 1 the path; 2 and 3 are used in these tests as chaos types.
        int32_t type;
        int32_t mode;
        double sync;
        bool envCovered;
        bool anchorCovered;
    } rows[] = {
        {0, LFOController::kModeFree, 0, false, false},   {0, LFOController::kModeRetrig, 0, false, true},
        {0, LFOController::kModeRetrig, 1, false, false}, {0, LFOController::kModeEnvelope, 1, false, true},
        {2, LFOController::kModeFree, 0, true, true},
    };
    // The rows share one page and run on from each other, so every parameter a row depends on is
    // set again. The type comes last, when mode and sync already have the row's values.
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.type << " " << row.mode << " " << row.sync);
        setUIPlain(LFOController::kEditorOpenTag, 1);
        setLFOPlain(LFOController::kParamMode, row.mode);
        setLFOPlain(LFOController::kParamBeatSync, row.sync);
        setLFOPlain(LFOController::kParamType, row.type);
        EXPECT_EQ(envBlackout->isVisible(), row.envCovered);
        EXPECT_EQ(anchorBlackout->isVisible(), row.anchorCovered);
        EXPECT_EQ(plainOf(LFOController::kSelectedLFOTypeTag), row.type);
        EXPECT_EQ(plainOf(LFOController::kEditorCloseTag), 0.);
    }
    setLFOPlain(LFOController::kParamType, 0);
}

TEST_F(LFOPageTest, TheTimeScalingMarksTheRateAndTheHints)
{
    auto* rate = viewAt<DraggableParamDisplay>(3);
    ASSERT_NE(rate, nullptr);
    vst3::Parameter* scaling = processor.controller().getParameterObject(LFOController::kTimeScaleID);
    ASSERT_NE(scaling, nullptr);
    // resetLFO() does not touch the time scale, so the value is kept here and put back at the end;
    // otherwise it would reach the following tests through the shared processor.
    const double before = scaling->getNormalized();
    for (const double percent : {100., 250.}) {
        processor.controller().setParamNormalized(LFOController::kTimeScaleID,
                                                  scaling->toNormalized(percent));
        // The expected text is built from the percentage the page reports, so the test holds even
        // if the parameter rounds the value it was given.
        const int32_t shown = lfoPage->getTimeScalePercent();
        const std::string hint = lfoPage->getParamHintText(rate);
        if (shown == 100) {
            EXPECT_EQ(hint.find("(scaled"), std::string::npos) << hint;
            EXPECT_EQ(rate->textSuffix, nullptr);
        } else {
            EXPECT_NE(hint.find(" (scaled " + std::to_string(shown) + "%)"), std::string::npos) << hint;
            EXPECT_STREQ(rate->textSuffix, " *");
        }
    }
    processor.controller().setParamNormalized(LFOController::kTimeScaleID, before);
}

TEST_F(LFOPageTest, TheMenuTitleShowsTheNameAndThePhaseLineFades)
{
    auto* menu = viewAt<VellAdvancedOptionMenu>(2);
    ASSERT_NE(menu, nullptr);
    lfoPage->animate();
    // The reset left the name empty, and an empty name is shown as "Default" although the stored
    // name stays empty.
    EXPECT_EQ(menu->shownText(), "Default");
    // 46 bytes, then a character of two bytes: the title stops before it.
    context().lfoCurveNames[0] = std::string(46, 'i') + "\xC3\xA9" + "b";
    // Cutting this name after 47 bytes would keep half of the two-byte character and leave invalid
    // UTF-8. The closing "b" is a literal of its own because a hex escape takes in all hex digits
    // that follow, and b is one.
    lfoPage->animate();
    EXPECT_EQ(menu->shownText(), std::string(46, 'i'));

    auto* phase = viewAt<VectorKnob>(4);
    ASSERT_NE(phase, nullptr);
    // Touching the knob is enough to show the line, with no change of value. The countdown is
    // checked from the end of the edit.
    lfoPage->controlBeginEdit(phase);
    EXPECT_GE(display->phaseMarker, 0.);
    lfoPage->controlEndEdit(phase);
    // Stops one frame short of the limit, so the line must still be there; the single frame after
    // it must hide it, which pins the count exactly. A marker of -1 means hidden.
    for (int32_t frame = 0; frame < LFOController::kPhaseMarkerFrames - 1; ++frame)
        lfoPage->animate();
    EXPECT_GE(display->phaseMarker, 0.) << "shown for 30 frames";
    lfoPage->animate();
    EXPECT_EQ(display->phaseMarker, -1.);
}

TEST_F(LFOPageTest, OnlyTheOwnLFOsGraphUpdateReloadsTheDisplay)
{
    // Animates first to use up a refresh still pending, so the returned flag is due to this
    // message alone.
    const auto send = [this](int64_t lfo, bool withUpdate) {
        lfoPage->animate();
        auto message = processor.fixture.message("LFOEdit");
        message->getAttributes()->setInt("LFOID", lfo);
        message->getAttributes()->setInt("LFOType", 0);
        if (withUpdate)
            message->getAttributes()->setInt("UpdateGraph", 1);
        lfoPage->notify(VstMessage(message.get()));
        return lfoPage->getDisplayNeedsRefresh();
    };
    EXPECT_FALSE(send(1, true)) << "another LFO";
    EXPECT_FALSE(send(0, false)) << "no graph update";
    EXPECT_TRUE(send(0, true));
    LFOCurveData flat;
    flat.resetToConstant();
    lfo_shapes::sendCurve(&processor.controller().messageSender(), 0, flat);
    // The message only marks the display as out of date; the animate() after it loads the flat
    // curve from the processor.
    send(0, true);
    lfoPage->animate();
    const LFOCurveData shown = displayCurve();
    ASSERT_EQ(shown.numPoints, flat.numPoints);
    EXPECT_EQ(shown.yVals[0], flat.yVals[0]);
}

TEST_F(LFOPageTest, TheModeFollowsTheType)
{
    auto* mode = viewAt<VellOptionMenu>(5);
    ASSERT_NE(mode, nullptr);
    // Acts as the user does, through a control with the type's tag and valueChanged().
    // setLFOPlain() sets the parameter alone, which is how the tests set up a type and mode
    // without going through this path.
    const auto changeType = [this](int32_t type) {
        CControl control(CRect(0, 0, 10, 10), nullptr, LFOController::kParamType);
        vst3::Parameter* parameter =
            processor.controller().getParameterObject(lfoParam(LFOController::kParamType));
        control.setValueNormalized(static_cast<float>(parameter->toNormalized(type)));
        control.beginEdit();
        lfoPage->valueChanged(&control);
        control.endEdit();
    };
    // Path to chaos in Envelope mode: Free; back to Normal with the default flag set: Retrig.
    setLFOPlain(LFOController::kParamType, 1);
    setLFOPlain(LFOController::kParamMode, LFOController::kModeEnvelope);
    changeType(2);
    EXPECT_EQ(plainOf(lfoParam(LFOController::kParamMode)), LFOController::kModeFree);
    // While this flag is 1 the mode counts as not chosen by the user, and a change of type may
    // pick it.
    setLFOPlain(LFOController::kParamDefaultMode, 1);
    changeType(0);
    EXPECT_EQ(plainOf(lfoParam(LFOController::kParamMode)), LFOController::kModeRetrig);

    // Envelope chosen on a chaos type snaps the menu back and leaves the mode alone.
    changeType(3);
    // Taken after the change to the chaos type, so the later comparison covers just the attempt to
    // choose Envelope.
    const double modeBefore = plainOf(lfoParam(LFOController::kParamMode));
    mode->setValue(LFOController::kModeEnvelope);
    lfoPage->valueChanged(mode);
    EXPECT_EQ(mode->getValue(), LFOController::kModeRetrig);
    EXPECT_EQ(plainOf(lfoParam(LFOController::kParamMode)), modeBefore);

    // Once the user picked a mode the flag is 0 and type changes leave the mode alone.
    changeType(0);
    mode->setValue(LFOController::kModeFree);
    mode->beginEdit();
    lfoPage->valueChanged(mode);
    mode->endEdit();
    // Choosing a mode in the menu clears the flag as a side effect, and the next change of type
    // then keeps Free.
    EXPECT_EQ(plainOf(lfoParam(LFOController::kParamDefaultMode)), 0.);
    changeType(1);
    EXPECT_EQ(plainOf(lfoParam(LFOController::kParamMode)), LFOController::kModeFree);
}

TEST_F(LFOPageTest, RandomShapesFillTheGrid)
{
    setLFOPlain(LFOController::kParamGridX, 8);
    lfoPage->makeRandomShape(true);
    // Two points for each of the 8 columns make 16. numPoints leaves out the closing point, so the
    // arrays hold one entry more, at index numPoints.
    EXPECT_EQ(lfoState(0).curve.numPoints, 16) << "16 points and the closing one";
    // Both points of a column share a height, which makes each column a flat step.
    for (int32_t i = 0; i < 16; i += 2)
        EXPECT_EQ(lfoState(0).curve.yVals[i], lfoState(0).curve.yVals[i + 1]) << i;
    EXPECT_EQ(context().lfoCurveNames[0], "Custom");
    lfoPage->makeRandomShape(false);
    const LFOCurveData& curved = lfoState(0).curve;
    // One point for each of the 9 grid lines around 8 columns. The last of them already lies at x
    // = 1, at index 8, and the closing point at index 9 falls on the same x.
    EXPECT_EQ(curved.numPoints, 9);
    EXPECT_EQ(curved.xVals[8], 1.);
    EXPECT_EQ(curved.xVals[9], 1.) << "two points lie at x 1";
    // Takes back only the curved shape; the flat one with its 16 points was a step of its own. The
    // reference above now shows that older curve.
    undo().undo();
    EXPECT_EQ(lfoState(0).curve.numPoints, 16);

    // "Default" keeps its name when the edit closes, and redo shows it again.
    lfoPage->setShapeToDefault();
    EXPECT_FALSE(lfoState(0).curve.differsFrom(LFOCurveData()));
    EXPECT_EQ(context().lfoCurveNames[0], "Default");
    undo().undo();
    EXPECT_EQ(context().lfoCurveNames[0], "Custom");
    undo().redo();
    EXPECT_EQ(context().lfoCurveNames[0], "Default");
}

TEST_F(LFOPageTest, AHorizontalFlipMovesTheAssignmentsAndUndoesItself)
{
    LFOCurveData curve;
    // Four points and the closing one, so the loop fills indices 0 to 4 with x = 0, 0.25, 0.5,
    // 0.75 and 1.
    curve.numPoints = 4;
    for (int32_t i = 0; i <= 4; ++i) {
        curve.xVals[i] = i / 4.;
        curve.yVals[i] = i % 2 ? 0.2 : 0.8;
        curve.curveVals[i] = 0.5;
    }
    lfo_shapes::sendCurve(&processor.controller().messageSender(), 0, curve);
    // One assignment to a point's height and one to a segment's bend, since the flip renumbers the
    // two differently.
    store().assign(0, 0, 0, 1, LFOController::kTargetY);
    store().assign(0, 0, 0, 0, LFOController::kTargetCurve);
    lfoPage->flipLFO(true);
    // A point i becomes 4 - i, so 1 moves to 3. A segment lies between two points, so i becomes 3
    // - i and 0 also moves to 3. Swapping the two rules would give 2 or 4 here.
    EXPECT_EQ(assignments(), (std::vector<std::array<int32_t, 5>>{{0, 0, 0, 3, 1}, {0, 0, 0, 3, 2}}));
    undo().undo();
    EXPECT_EQ(assignments(), (std::vector<std::array<int32_t, 5>>{{0, 0, 0, 1, 1}, {0, 0, 0, 0, 2}}));
    EXPECT_FALSE(lfoState(0).curve.differsFrom(curve));
}

TEST_F(LFOPageTest, InsertedAndRemovedPointsCarryTheirAssignments)
{
    LFOCurveData curve;
    curve.numPoints = 7;
    for (int32_t i = 0; i <= 7; ++i) {
        curve.xVals[i] = i / 7.;
        curve.yVals[i] = 0.5;
        curve.curveVals[i] = 0.5;
    }
    lfo_shapes::sendCurve(&processor.controller().messageSender(), 0, curve);
    lfoPage->animate();
    // Point 3 sits on a bus of its own, so its entry can be told from the others once the undo has
    // brought it back.
    for (int32_t point : {2, 3, 4, 6})
        store().assign(point == 3 ? 1 : 0, 0, 0, point, LFOController::kTargetY);
    // The control is just a carrier: its tag says that a point was removed and its value says
    // which one. The curve is not edited, so what is checked is the renumbering alone.
    CControl removed(CRect(), nullptr, LFOController::kPointRemovedTag);
    lfoPage->controlBeginEdit(display);
    removed.setValue(3);
    lfoPage->valueChanged(&removed);
    lfoPage->controlEndEdit(display);
    // The removed point's entry is gone, point 2 before it keeps its number, and the later ones
    // move down by one: 4 to 3 and 6 to 5.
    EXPECT_EQ(assignments(),
              (std::vector<std::array<int32_t, 5>>{{0, 0, 0, 2, 1}, {0, 0, 0, 3, 1}, {0, 0, 0, 5, 1}}));
    undo().undo();
    const auto restored = assignments();
    EXPECT_EQ(restored.size(), 4u);
    // Searched for instead of compared by position, so the test does not depend on where the undo
    // puts the entry.
    EXPECT_EQ(std::count(restored.begin(), restored.end(), std::array<int32_t, 5>{1, 0, 0, 3, 1}), 1);

    store().clearAll();
    for (int32_t point : {1, 2, 5})
        store().assign(0, 0, 0, point, LFOController::kTargetY);
    CControl inserted(CRect(), nullptr, LFOController::kPointInsertedTag);
    inserted.setValue(2);
    lfoPage->controlBeginEdit(display);
    lfoPage->valueChanged(&inserted);
    lfoPage->controlEndEdit(display);
    // The new point takes index 2, so point 1 stays while 2 becomes 3 and 5 becomes 6.
    EXPECT_EQ(assignments(),
              (std::vector<std::array<int32_t, 5>>{{0, 0, 0, 1, 1}, {0, 0, 0, 3, 1}, {0, 0, 0, 6, 1}}));
}

TEST_F(LFOPageTest, DroppedMidiFilesCountByTheirExtensionsFirstLetters)
{
    const std::string folder = testsupport::scratchDir("norva_lfo_drop_").string();
    const struct
    {
        const char* name;
        // Whether the page claims the drop. A claimed file here fails to import and raises an
        // alert; a refused one must stay silent.
        bool taken;
    } rows[] = {{"a.MID", true}, {"b.midi", true}, {"c.mi", false}};
    for (const auto& row : rows) {
        const std::string path = folder + "/" + row.name;
        // The stream is a temporary and closes at the end of this statement, so the content is on
        // disk before the drop reads it.
        std::ofstream(path) << "not a MIDI file";
        alerts.clear();
        // The size passed is the length of the path without its terminating zero.
        auto source =
            makeOwned<CDropSource>(path.data(), static_cast<uint32_t>(path.size()), IDataPackage::kFilePath);
        const bool taken = lfoPage->onDrop(display, DragEventData{source, {}, {}});
        EXPECT_EQ(taken, row.taken) << row.name;
        EXPECT_EQ(alertTitle(), row.taken ? "MIDI Import Error" : "") << row.name;
    }
}

}  // namespace lfo_page_controller_test

namespace lfo_page_controller_test {

TEST_F(LFOPageTest, TheBusMenusOfferTheUsedBusesAndOneNewBus)
{
    store().assign(0, 3, 0, 2, LFOController::kTargetY);  // another LFO's point uses bus 1
    store().assign(1, 0, 0, 1, LFOController::kTargetY);
    std::array<bool, LFOController::kNumBuses> used{};
    lfoPage->getUsedLFOBuses(used, true);
    EXPECT_TRUE(used[0] && used[1]);
    EXPECT_FALSE(used[2]);
    bool anyAssigned = false;
    auto menu = lfoPage->createLFOBusMenu(LFOController::kTargetY, used, {1}, ownAssignments(), anyAssigned);
    // Buses 1 and 2 are in use and one unused bus follows them, so the menu has three entries and
    // not one for each possible bus.
    ASSERT_EQ(menu->getNbEntries(), 3);
    EXPECT_EQ(menu->getEntry(0)->getTitle(), "LFO Bus 1");
    // Bus 1 is listed because another LFO uses it, but the check marks show just the chosen points
    // of this LFO.
    EXPECT_FALSE(menu->getEntry(0)->isChecked());
    EXPECT_TRUE(menu->getEntry(1)->isChecked()) << "point 1 sits on bus 2";
    EXPECT_TRUE(anyAssigned);
    ASSERT_NE(menu->getEntry(2)->getSubmenu(), nullptr);
    EXPECT_EQ(menu->getEntry(2)->getTitle(), "LFO Bus 3");

    // A macro routed to the new bus moves the chosen point: one step, undone with its slot.
    const size_t steps = undo().size();
    lfoPage->makeBusAndAssignPoints(2, 25, LFOController::kTargetY, {1});
    // The messages have to be delivered before the slots are read, both here and after the undo
    // below.
    processor.controller().messageSender().sendPollForMessages();
    lfoPage->getUsedLFOBuses(used, false);
    EXPECT_TRUE(used[2]) << "a mod slot routes the macro to bus 3";
    EXPECT_EQ(undo().size(), steps + 1);
    // The point leaves bus 2 for bus 3, index 2, instead of being on both; its entry is now the
    // last in the store.
    EXPECT_EQ(assignments().back(), (std::array<int32_t, 5>{2, 0, 0, 1, 1}));
    undo().undo();
    processor.controller().messageSender().sendPollForMessages();
    lfoPage->getUsedLFOBuses(used, false);
    EXPECT_FALSE(used[2]);
    EXPECT_EQ(assignments().size(), 2u);
}

}  // namespace lfo_page_controller_test

namespace lfo_page_controller_test {

TEST_F(LFOPageTest, APathDragMovesThePathInBothPlacesAsOneUndoStep)
{
    ASSERT_NE(pathView, nullptr);
    setLFOPlain(LFOController::kParamType, 1);
    lfoPage->animate();
    // A copy, because the drag changes the path in the context and the undo is compared with this
    // earlier one.
    const LFOPathData before = context().lfoPaths[0];
    // The pixel is relative to the path view, so the view's corner is added to get the frame
    // position that the mouse events need.
    const CPoint point = pathView->pixelOf(before, 0);
    const CPoint at(pathView->getViewSize().left + point.x, pathView->getViewSize().top + point.y);
    const size_t steps = undo().size();
    harness.drag(at, at + CPoint(30, 20), 3);
    const LFOPathData moved = context().lfoPaths[0];
    EXPECT_TRUE(moved.differsFrom(before));
    EXPECT_FALSE(lfoState(0).path.differsFrom(moved)) << "the processor plays the dragged path";
    EXPECT_EQ(context().lfoPathNames[0], "Custom");
    ASSERT_EQ(undo().size(), steps + 1);
    undo().undo();
    EXPECT_FALSE(context().lfoPaths[0].differsFrom(before));
    EXPECT_FALSE(lfoState(0).path.differsFrom(before));
    undo().redo();
    EXPECT_FALSE(lfoState(0).path.differsFrom(moved));
    setLFOPlain(LFOController::kParamType, 0);
}

}  // namespace lfo_page_controller_test

namespace lfo_page_controller_test {

TEST_F(LFOPageTest, TheOpenPathSwitchIsOneUndoStep)
{
    CControl open(CRect(0, 0, 10, 10), nullptr, LFOController::kPathIsOpenTag);
    const size_t steps = undo().size();
    // The value is in place before the edit begins; valueChanged() between begin and end then
    // makes the whole switch one step.
    open.setValue(1.f);
    open.beginEdit();
    lfoPage->valueChanged(&open);
    open.endEdit();
    EXPECT_TRUE(context().lfoPaths[0].isOpen);
    EXPECT_TRUE(lfoState(0).path.isOpen);
    ASSERT_EQ(undo().size(), steps + 1);
    undo().undo();
    EXPECT_FALSE(context().lfoPaths[0].isOpen);
    EXPECT_FALSE(lfoState(0).path.isOpen);
}

}  // namespace lfo_page_controller_test

namespace lfo_page_controller_test {

// The shortest distance from a point to a line of straight pieces. For (3, 4) and the line (0, 0)
// to (10, 0) it starts from 5, the distance to the first corner, then finds 4 at the foot of the
// perpendicular. A single corner is measured as a point, and an empty line gives 1e9, which fails
// an upper limit.
double distanceToPolyline(const CPoint& p, const std::vector<CPoint>& line)
{
    double best = line.empty() ? 1e9 : std::hypot(p.x - line[0].x, p.y - line[0].y);
    for (size_t i = 1; i < line.size(); ++i) {
        const CPoint a = line[i - 1];
        const double dx = line[i].x - a.x;
        const double dy = line[i].y - a.y;
        // This is the squared length, which is what the projection divides by. In the example t is
        // 30 / 100 = 0.3. Clamping keeps the foot within the piece, and a piece of no length uses
        // its start, avoiding a division by zero.
        const double length = dx * dx + dy * dy;
        const double t =
            length > 0. ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0., 1.) : 0.;
        best = std::min(best, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
    }
    return best;
}

// The figure drawn in the path view is what a path LFO plays: after points are added by double
// clicks, one is dragged and a segment bent, an engine LFO over the processor's playback path passes
// under the drawn line, the line follows the engine's trace, and at every phase the engine sits
// where the view draws its play position. Closed, and open after a click on the open switch.
TEST_F(LFOPageTest, AnEngineLFOOverTheProcessorsPathTracesTheDrawnFigure)
{
    ASSERT_NE(pathView, nullptr);
    setLFOPlain(LFOController::kParamType, 1);
    lfoPage->animate();
    const CPoint origin = pathView->getViewSize().getTopLeft();
    // With the single point of a fresh path these four make five. The positions are relative to
    // the view and are moved by its corner.
    for (const CPoint at : {CPoint(30, 20), CPoint(170, 25), CPoint(160, 85), CPoint(40, 80)})
        harness.doubleClick(origin + at);
    ASSERT_EQ(context().lfoPaths[0].numPoints, 5);
    lfoPage->animate();
    const CPoint first = pathView->pixelOf(context().lfoPaths[0], 0);
    harness.drag(origin + first, origin + first + CPoint(-20, 15), 3);
    lfoPage->animate();
    // A closed path of five points has five segments of equal phase, so 1.5 / 5 = 0.3 is the
    // middle of the segment with index 1, where its handle is taken.
    const CPoint handle = pathView->pixelAt(lfoPage->getShownPath(), 1.5 / 5.);
    harness.drag(origin + handle, origin + handle + CPoint(0, 25), 3);
    lfoPage->animate();
    const LFOPathData& drawnPath = context().lfoPaths[0];
    ASSERT_EQ(drawnPath.numPoints, 5);
    // A value of 0.5 is a straight segment, so the distance from it shows the bend.
    EXPECT_GT(std::fabs(drawnPath.curveVals[1] - 0.5), 0.05) << "the handle drag bent the segment";
    EXPECT_NE(drawnPath.xVals[0], 0.5) << "the drag moved the first point";

    auto& state = const_cast<LFOState&>(lfoState(0));
    pathView->lineColor = CColor(10, 200, 30);
    // The 9 pixel width serves as a mark: further down the play position is picked out of the
    // drawn bitmaps by it.
    pathView->setPlaybackPosBitmap(makeOwned<CBitmap>(CPoint(9, 9), 1.));
    const double width = pathView->getWidth();
    const double height = pathView->getHeight();
    // Engine positions run from 0 to 1 with y upwards, pixels run downwards from the view's
    // corner, so y = 1 lands on pixel row 0.
    auto pixel = [&](const page_test::EngineStep& step) {
        return CPoint(step.x * width, (1. - step.y) * height);
    };
    // Closed has to come first: the path starts closed and the click on the switch opens it for
    // the second round.
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "open" : "closed");
        if (open)
            harness.click(vgui::testing::FrameHarness::centerOf(*root->getView(8)));
        EXPECT_EQ(context().lfoPaths[0].isOpen, open);
        lfoPage->animate();
        ASSERT_FALSE(state.path.differsFrom(context().lfoPaths[0])) << "the processor has the drawn path";

        const std::vector<CPoint> drawnLine = pathView->shownLine();
        ASSERT_GT(drawnLine.size(), 5u);
        const std::vector<page_test::EngineStep> cycle =
            page_test::engineCycle(state.playback(), LFOController::kTypePath);
        // Guards the limits below, which need a dense trace, and also the marker loop, whose
        // stride of a 24th of the size would be 0 for a cycle shorter than 24 steps and would not
        // advance.
        ASSERT_GT(cycle.size(), 2000u);
        // Every position the engine takes lies on the drawn line, and every corner of the line on
        // the engine's trace.
        std::vector<CPoint> trace;
        // Measured in both directions, since one alone can miss a fault: an engine that stays on
        // part of the figure would still lie under the line, and this is caught by measuring from
        // the line's corners to the trace.
        double worstUnder = 0.;
        for (const auto& step : cycle) {
            trace.push_back(pixel(step));
            worstUnder = std::max(worstUnder, distanceToPolyline(trace.back(), drawnLine));
        }
        double worstAlong = 0.;
        for (const CPoint& point : drawnLine)
            worstAlong = std::max(worstAlong, distanceToPolyline(point, trace));
        // The view flattens a bent segment into chords that pass no farther than 0.25 px from the
        // positions it is given (well inside the 1.5 px stroke); the engine's trace is dense
        // (thousands of steps), so the drawn corners lie on it.
        EXPECT_LT(worstUnder, 0.3);
        EXPECT_LT(worstAlong, 0.1);

        // At each phase the view draws its play position where the engine is.
        double worstMarker = 0.;
        // Samples the cycle at about 24 even steps; 2400 entries would give a stride of 100.
        for (size_t i = 0; i < cycle.size(); i += cycle.size() / 24) {
            pathView->setPlayPosition(cycle[i].phase, true);
            vgui::testing::RecordingDrawContext marker(CRect(0, 0, 400, 300));
            pathView->draw(&marker);
            std::vector<vgui::testing::DrawRecord> bitmaps;
            for (const auto& record : marker.recordsOf(vgui::testing::DrawRecord::Op::Bitmap))
                if (record.rect.getWidth() == 9.)
                    bitmaps.push_back(record);
            // Exactly one play position may be drawn, or the comparison below could pick the wrong
            // one.
            ASSERT_EQ(bitmaps.size(), 1u);
            // The recorded rectangle is in frame coordinates, so the view's corner is taken off to
            // match the engine's pixel.
            const CPoint centre = bitmaps[0].rect.getCenter() - origin;
            const CPoint engine = pixel(cycle[i]);
            worstMarker = std::max(worstMarker, std::hypot(centre.x - engine.x, centre.y - engine.y));
        }
        // Switches the marker off again, so it is not left over for the next round.
        pathView->setPlayPosition(-1., false);
        EXPECT_LT(worstMarker, 0.01) << "both place it with the same path function";
    }
    setLFOPlain(LFOController::kParamType, 0);
}

}  // namespace lfo_page_controller_test

namespace lfo_page_controller_test {

// A fresh instance's path pages show the paths its processor plays before any preset or edit.
TEST(LFOPathCopies, AFreshControllerHoldsThePathsItsProcessorStartsWith)
{
    // Uses a processor of its own and not the suite's shared one, whose paths have been set by
    // resetLFO() and could not show what a new instance starts with.
    ConnectedProcessor fresh;
    for (int32_t lfo = 0; lfo < ControllerContext::kNumLFOs; ++lfo) {
        const LFOPathData& shown =
            fresh.controller().getControllerContext().lfoPaths[static_cast<size_t>(lfo)];
        const LFOState* played = fresh.controller().getDSPSharedData()->lfoModules[static_cast<size_t>(lfo)];
        ASSERT_NE(played, nullptr) << lfo;
        // Nothing has been sent or edited at this point, so the two copies agree only if both
        // sides start from the same path for each LFO.
        EXPECT_FALSE(shown.differsFrom(played->path)) << lfo;
    }
}

}  // namespace lfo_page_controller_test
