// The envelope display under a page of the second envelope that turns what the display reports
// into parameter edits: a node drag moves a stage time, a curve drag a curve, each gesture one
// host gesture and one undo step.
#include "tests/GUI/PageFixture.h"

#include "source/Controller/NorvaController.h"
#include "source/Core/Math/TempoDivision.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/Modulation/SkEnv.h"
#include "source/GUI/Views/EnvelopeDisplay.h"

#include <algorithm>
#include <cmath>

namespace envelope_page_edits_test {

using namespace vgui;
using page_test::PageFixture;

// The page of one "Env" module: it lays the display out from the module's values and turns the
// display's drag fields into edits of them, one gesture per drag.
class EnvelopeFixturePage : public NorvaModuleSubController
{
public:
    using NorvaModuleSubController::NorvaModuleSubController;

    // Reads the live value from the edit controller rather than a cached copy, so a drag step sees
    // what the step before it wrote.
    double value(int32_t index) { return getEditController()->getParamNormalized(getParamIdForTag(index)); }

    // Pushes the current parameter values into the display. The display does not follow the
    // parameters through this page by itself, so call it again after an edit, before asking for
    // node or handle positions.
    void layOut(EnvelopeDisplay& display)
    {
        // The same last two arguments are used in the drag conversion and in the test's own
        // seconds(), so layout, edits and expectations share one time scale.
        auto seconds = [&](int32_t index) { return timeParamToSeconds(index, value(index), false, 120.); };
        const double values[11] = {value(SkEnv::kStart),
                                   seconds(SkEnv::kAttack),
                                   seconds(SkEnv::kHold),
                                   seconds(SkEnv::kDecay),
                                   std::pow(value(SkEnv::kSustain), 2.),
                                   seconds(SkEnv::kRelease),
                                   value(SkEnv::kEnd),
                                   value(SkEnv::kCurve1),
                                   value(SkEnv::kCurve2),
                                   value(SkEnv::kCurve3),
                                   120.};
        display.updateNodePositions(display.selectedEnvelope, values);
    }

    void controlBeginEdit(CControl* control) override
    {
        // The display's begin is swallowed because no parameter is chosen yet; edit() opens the
        // host gesture once the dragged handle is known. Other controls keep the base behaviour.
        if (!dynamic_cast<EnvelopeDisplay*>(control))
            NorvaModuleSubController::controlBeginEdit(control);
    }
    void controlEndEdit(CControl* control) override
    {
        if (!dynamic_cast<EnvelopeDisplay*>(control))
            return NorvaModuleSubController::controlEndEdit(control);
        // Only a drag that reached edit() has a gesture to close. A click without a change leaves
        // editing_ at -1 and sends the host nothing.
        if (editing_ >= 0)
            getEditController()->endEdit(getParamIdForTag(editing_));
        editing_ = -1;
    }
    void valueChanged(CControl* control) override
    {
        auto* display = dynamic_cast<EnvelopeDisplay*>(control);
        if (!display)
            return NorvaModuleSubController::valueChanged(control);
        const int32_t handle = display->dragHandle;
        // Indexed by node handle. Handle 0 has no time, and the range check below keeps it out.
        static constexpr int32_t kTimes[5] = {-1, SkEnv::kAttack, SkEnv::kHold, SkEnv::kDecay,
                                              SkEnv::kRelease};
        // Indexed by curve handle minus 6. The second entry is -1 because the hold stage has no
        // curve parameter, so dragging it edits nothing.
        static constexpr int32_t kCurves[4] = {SkEnv::kCurve1, -1, SkEnv::kCurve2, SkEnv::kCurve3};
        if (handle >= 1 && handle <= 4) {
            const int32_t index = kTimes[handle];
            // Turns pixels into seconds, with graphWidth times zoom spanning 32 seconds. The
            // result is added to the current value, which earlier steps already moved, so
            // dragDeltaX has to be the distance since the last step, not since the press.
            const double moved = display->dragDeltaX / (display->graphWidth * display->zoom()) * 32.;
            const double seconds =
                std::clamp(timeParamToSeconds(index, value(index), false, 120.) + moved, 0., 32.);
            // The fifth root maps seconds back to the normalized value: 1 s gives (1/32)^0.2 =
            // 0.5, and 1.797 s about 0.562. The clamp above keeps the root's argument within 0 to
            // 1.
            edit(index, std::pow(seconds / 32., 0.2));
        } else if (handle >= EnvelopeDisplay::kAttackCurve && handle <= EnvelopeDisplay::kReleaseCurve &&
                   kCurves[handle - 6] >= 0) {
            // Unlike times, a curve is taken as an absolute value from the display and flipped: a
            // displayed 0.3 becomes a parameter of 0.7.
            edit(kCurves[handle - 6], 1. - display->curves[display->selected()][handle - 6]);
        }
    }

private:
    // Writes one parameter inside a host gesture that is opened on the first call and reused by
    // later calls for the same index. A different index closes the open gesture first, so two
    // never overlap.
    void edit(int32_t index, double normalized)
    {
        const vst3::ParamID id = getParamIdForTag(index);
        if (editing_ != index) {
            if (editing_ >= 0)
                getEditController()->endEdit(getParamIdForTag(editing_));
            getEditController()->beginEdit(id);
            editing_ = index;
        }
        getEditController()->setParamNormalized(id, normalized);
        // The host gets the value read back after the set, so it matches what the controller
        // holds.
        getEditController()->performEdit(id, getEditController()->getParamNormalized(id));
    }

    // Index of the parameter whose host gesture is open, or -1 when there is none.
    int32_t editing_ = -1;
};

struct EnvelopePageEdits : PageFixture, ::testing::Test
{
    // The processor is shared by the whole suite, so buildPage() sets the values it depends on
    // itself.
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    EnvelopeDisplay* buildPage()
    {
        // Attack 0.5 s, hold 0.2, decay 1 to a level of 0.25, release 1: the nodes stand apart.
        auto set = [&](int32_t index, double v) {
            // Instance 1 counts from zero: it is the second envelope, matching the 1 given to the
            // page and to selectedEnvelope.
            processor.controller().setParamNormalized(processor.controller().getParamIDFor("Env", 1, index),
                                                      v);
        };
        auto time = [](double s) { return std::pow((s + 1e-9) / 32., 0.2); };
        set(SkEnv::kAttack, time(0.5));
        set(SkEnv::kHold, time(0.2));
        set(SkEnv::kDecay, time(1.));
        set(SkEnv::kRelease, time(1.));
        set(SkEnv::kSustain, 0.5);
        set(SkEnv::kCurve2, 0.5);
        UIDescriptionBuilder builder;
        tags(builder).tpl("Page", view("CViewContainer")
                                      .size(400, 300)
                                      .sub("Page")
                                      .add(view("EnvelopeDisplay").at(0, 0).size(300, 120)));
        build(builder, [&](std::string_view, IController* parent) {
            envelopePage = new EnvelopeFixturePage(parent, &processor.controller(), "Env", 1, &description,
                                                   &harness.runLoop());
            return envelopePage;
        });
        page = envelopePage;
        auto* display = viewAt<EnvelopeDisplay>(0);
        // Must precede layOut(), which passes the selected envelope on to the display.
        display->selectedEnvelope = 1;
        envelopePage->layOut(*display);
        display->buildCurves();
        return display;
    }
    double seconds(int32_t index)
    {
        return timeParamToSeconds(index, envelopePage->value(index), false, 120.);
    }

    EnvelopeFixturePage* envelopePage = nullptr;
};

}  // namespace envelope_page_edits_test

using namespace envelope_page_edits_test;

TEST_F(EnvelopePageEdits, DragsBecomeEnvelopeTwoEditsEachOneUndoStep)
{
    auto* display = buildPage();
    ASSERT_NE(display, nullptr);
    UndoManager& undo = processor.controller().getUndoManager();
    // Steps are counted from here, so whatever the undo list already holds does not matter.
    const size_t steps = undo.size();
    const vst3::ParamID decay = envelopePage->getParamIdForTag(SkEnv::kDecay);
    const vst3::ParamID decayCurve = envelopePage->getParamIdForTag(SkEnv::kCurve2);
    ASSERT_EQ(decay, processor.controller().getParamIDFor("Env", 1, SkEnv::kDecay));
    const double decayBefore = seconds(SkEnv::kDecay);
    const double curveBefore = envelopePage->value(SkEnv::kCurve2);
    // Drops the calls recorded so far, so gesture() shows only what the drags cause.
    clearCalls();

    // The decay's end node 30 px to the right: 30 / (W × zoom) × 32 seconds longer.
    const CPoint node = display->nodeRect(1, 3).getCenter();
    harness.drag(node, node + CPoint(30, 0), 3);
    EXPECT_NEAR(seconds(SkEnv::kDecay) - decayBefore, 30. / (301. * 4.) * 32., 1e-6);
    // rfind at position 0 is a starts-with test: the gesture must open before its first value.
    EXPECT_EQ(gesture(decay).rfind("begin perform", 0), 0u);
    EXPECT_EQ(gesture(decay).substr(gesture(decay).size() - 3), "end");
    EXPECT_EQ(undo.size(), steps + 1);

    // The decay's curve handle 24 px down: the curve's parameter rises by 24 / H.
    envelopePage->layOut(*display);
    // Rebuilt after the longer decay has been laid out, so the handle is grabbed at its new place.
    display->buildCurves();
    const CPoint handle = display->curveRect(1, 2).getCenter();
    harness.drag(handle, handle + CPoint(0, 24), 2);
    // 24 of 120 px is 0.2, taking the curve from 0.5 to 0.7.
    EXPECT_NEAR(envelopePage->value(SkEnv::kCurve2) - curveBefore, 24. / 120., 1e-6);
    EXPECT_EQ(gesture(decayCurve).rfind("begin perform", 0), 0u);
    EXPECT_EQ(undo.size(), steps + 2);

    // Each undo takes one gesture back.
    undo.undo();
    EXPECT_NEAR(envelopePage->value(SkEnv::kCurve2), curveBefore, 1e-9);
    // The first undo must leave the earlier decay drag in place.
    EXPECT_NEAR(seconds(SkEnv::kDecay) - decayBefore, 30. / (301. * 4.) * 32., 1e-6);
    undo.undo();
    EXPECT_NEAR(seconds(SkEnv::kDecay), decayBefore, 1e-9);
}
