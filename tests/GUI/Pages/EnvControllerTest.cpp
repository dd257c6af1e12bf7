// The envelope page on a controller connected to a processor: handle drags become host gestures
// of the handle's parameters, beat sync converts the times, the graph's menus, zoom, scaling
// marks, modulation ranges and drops.
#include "tests/GUI/PageFixture.h"

#include "source/Core/Math/TempoDivision.h"
#include "source/DSP/Modulation/SkEnv.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Pages/EnvController.h"
#include "source/GUI/Views/DraggableParamDisplays.h"
#include "source/GUI/Views/EnvelopeDisplay.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/GUI/Views/VellSwitches.h"

#include <cmath>
#include <cstring>

namespace env_controller_test {

using namespace vgui;
using page_test::PageFixture;

// Source numbers as the modulation matrix stores them, so they count other sources too and are not
// envelope or LFO indices: envelope 3 has index 2 in the page's parameters but source number 4 in
// a slot.
constexpr int32_t kEnv3Source = 4;
constexpr int32_t kLFO2Source = 7;

// The processor is started once for the suite, so parameter values and modulation slots live on
// from one test to the next. The constructor therefore puts back what the tests below rely on. A
// parameter it does not set, such as a start level, an end level or a curve, has to be set by the
// test that needs it.
struct EnvControllerTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    // The parameters are set before the page is built, so the page and its views start from known
    // values. The matrix goes first, because a slot left routed would change ranges, menus and the
    // envelopes shown.
    EnvControllerTest()
    {
        clearMatrix();
        processor.dsp->setTempo(120.);
        // A time in seconds is 32 times the fifth power of the normalized value. The fifth root of
        // 0.5 / 32 is about 0.435, which gives each of the four stages 0.5 s. The zoom test counts
        // on that length.
        for (int32_t e = 0; e < 4; ++e)
            for (int32_t tag : {SkEnv::kAttack, SkEnv::kHold, SkEnv::kDecay, SkEnv::kRelease})
                set(e, tag, std::pow(0.5 / 32., 0.2));
        for (int32_t e = 0; e < 4; ++e)
            set(e, SkEnv::kBeatSync, 0.);
        set(0, SkEnv::kSustain, 0.5);
        set(1, SkEnv::kSustain, 0.5);
        setPlain(EnvController::kEnvTimeScalingID, 100.);
        setPlain(NorvaSubController::kSelectedEnvID, 0.);
        fit(0.);

        // The order of the add calls is the index that viewAt takes: the graph is 0, the attack
        // display 1 and the sync button 2. A view added in between would shift the ones after it.
        UIDescriptionBuilder builder;
        builder.tag("Attack", SkEnv::kAttack)
            .tag("Sync", SkEnv::kBeatSync)
            .tag("Zoom", static_cast<int32_t>(EnvController::kEnvZoomID))
            .tag("Fit", static_cast<int32_t>(EnvController::kEnvZoomNormalizingID))
            .tpl("Page",
                 view("CViewContainer")
                     .size(400, 300)
                     .sub("EnvelopeController")
                     .add(view("EnvelopeDisplay").at(0, 0).size(300, 120))
                     .add(view("DraggableParamDisplay").at(0, 130).size(60, 20).attr("control-tag", "Attack"))
                     .add(view("VellOnOffButton").at(70, 130).size(20, 20).attr("control-tag", "Sync"))
                     .add(view("VellKnob").at(100, 130).size(30, 30).attr("control-tag", "Zoom"))
                     .add(view("VellOnOffButton").at(140, 130).size(20, 20).attr("control-tag", "Fit")));
        // The factory keeps the controller under its own type, because the tests call members of
        // EnvController that a plain IController does not offer.
        build(builder, [this](std::string_view, IController* parent) {
            envPage = new EnvController(parent, &processor.controller(), &description, &harness.runLoop());
            return envPage;
        });
        page = envPage;
        display = viewAt<EnvelopeDisplay>(0);
        timeDisplay = viewAt<DraggableParamDisplay>(1);
        syncButton = viewAt<CControl>(2);
        // A first tick lays out the curves and handles, so a test can ask for a handle's position
        // without a tick of its own.
        tick();
    }
    // The slots belong to the shared processor, so a routing made by a test would still be there
    // for the suite's next one.
    ~EnvControllerTest() override { clearMatrix(); }

    // Resets each slot, whether it is used or not, and then fires the idle loop so the messages
    // this causes are handled before the caller goes on.
    void clearMatrix()
    {
        for (int32_t slot = 0; slot < NorvaSubController::kNumModSlots; ++slot)
            resetModSlotParams(&processor.controller().messageSender(), &processor.controller(), slot);
        processor.idleLoop->fire();
    }
    // The envelope index counts from 0, so e = 1 is the one the tests call envelope 2. The tag is
    // the SkEnv parameter within that envelope.
    vst3::ParamID envID(int32_t e, int32_t tag)
    {
        return processor.controller().getParamIDFor("Env", e, tag);
    }
    void set(int32_t e, int32_t tag, double value)
    {
        processor.controller().setParamNormalized(envID(e, tag), value);
    }
    double value(int32_t e, int32_t tag) { return processor.controller().getParamNormalized(envID(e, tag)); }
    // Converts through the parameter's own scale, so a test can write 150 for 150 % or 1 for the
    // second envelope. The assertion returns from this helper alone: after an unknown id the test
    // is marked failed but carries on.
    void setPlain(vst3::ParamID id, double plain)
    {
        auto* parameter = processor.controller().getParameterObject(id);
        ASSERT_NE(parameter, nullptr) << id;
        processor.controller().setParamNormalized(id, parameter->toNormalized(plain));
    }
    // The fit-to-length switch, as its control sets it.
    void fit(double value)
    {
        if (auto* parameter = processor.controller().getParameterObject(EnvController::kEnvZoomNormalizingID))
            parameter->setNormalized(value);
    }
    // One timer tick of the page, after the processor's messages, and a paint (which lays out
    // the graph's curves and their handles).
    void tick()
    {
        // The order matters: the messages first, so that the page's tick works with the new state,
        // and the paint last, so that it draws what the tick has set.
        processor.idleLoop->fire();
        envPage->onAnimationTick();
        harness.render();
    }
    // Handles 0 to 4 are nodes and those from 6 on are curves, so handle 8 is curve 2. Handle 5 is
    // neither and must not be passed, as it would ask for curve -1. The rectangles come from the
    // last paint, so tick after a change of envelope or value before asking.
    CPoint handleAt(int32_t handle)
    {
        const int32_t e = display->selected();
        const CRect rect = handle < 5 ? display->nodeRect(e, handle) : display->curveRect(e, handle - 6);
        return rect.getCenter();
    }
    // The menu the graph opens at a handle, by its titles.
    std::vector<std::string> menuTitlesAt(int32_t handle)
    {
        // The caller has to release the menu, which the owning pointer does. No menu at that point
        // gives an empty list, which fails a comparison with expected titles instead of crashing.
        auto menu = owned(envPage->createContextMenu(display, handleAt(handle), CButtonState(kRButton)));
        std::vector<std::string> titles;
        if (menu)
            for (const auto& item : menu->getItems())
                titles.push_back(item->getTitle());
        return titles;
    }
    // Routes a source to a parameter and then sets the slot's amount, output and polarity. The
    // page picks the slot itself, so it is looked up afterwards by destination and main source;
    // with several matches the highest slot wins. Returns -1 if the routing is not there, which
    // callers must check.
    int32_t addModulation(int32_t source, vst3::ParamID id, double amount, bool bipolar)
    {
        envPage->assignModSourceToTag(source, id);
        processor.idleLoop->fire();
        int32_t found = -1;
        for (int32_t slot = 0; slot < NorvaSubController::kNumModSlots; ++slot)
            if (processor.controller().getModSlotDestinationID(slot) == id &&
                modSlotRouting(processor.controller().getDSPSharedData(), slot).main == source)
                found = slot;
        if (found >= 0) {
            // The amount is normalized with 0.5 as zero: 0.75 means 2 * 0.75 - 1 = +0.5 and 0.25
            // means -0.5.
            processor.controller().setParamNormalized(modSlotParamID(found, kModSlotAmount), amount);
            processor.controller().setParamNormalized(modSlotParamID(found, kModSlotOut), 1.);
            processor.controller().setParamNormalized(modSlotParamID(found, kModSlotBipolar),
                                                      bipolar ? 1. : 0.);
        }
        return found;
    }

    EnvController* envPage = nullptr;
    EnvelopeDisplay* display = nullptr;
    DraggableParamDisplay* timeDisplay = nullptr;
    CControl* syncButton = nullptr;
};

TEST_F(EnvControllerTest, HandlesEditExactlyTheirParametersInOneGesture)
{
    ASSERT_NE(display, nullptr);
    // Handles outside the graph's set (-1, 10) and the unused numbers 5 and 7 must edit nothing.
    // Nodes 3 and 4 move in two directions and so carry two parameters each: a time for the
    // horizontal and a level for the vertical.
    const std::pair<int32_t, std::vector<int32_t>> table[] = {{-1, {}},    {0, {8}},    {1, {0}}, {2, {1}},
                                                              {3, {2, 3}}, {4, {4, 9}}, {5, {}},  {6, {5}},
                                                              {7, {}},     {8, {6}},    {9, {7}}, {10, {}}};
    for (const auto& [handle, tags] : table)
        EXPECT_EQ(EnvController::tagsForEnvelopeHandle(handle), tags) << handle;

    // Envelope 2's decay/sustain node: hovered, then dragged right and up.
    setPlain(NorvaSubController::kSelectedEnvID, 1.);
    // The nodes of envelope 2 get their places with this paint; without it handleAt would work
    // from a layout made while envelope 1 was selected.
    tick();
    ASSERT_EQ(display->selected(), 1);
    ASSERT_EQ(envPage->getModuleIndex(), 1);
    clearCalls();
    const CPoint node = handleAt(3);
    const double decayBefore = value(1, SkEnv::kDecay);
    harness.mouseMove(node);
    // Three mouse steps can give several performs, so the checks below look at the start and the
    // end of the gesture and leave the number of performs open.
    harness.drag(node, node + CPoint(12, -24), 3);
    for (int32_t tag : {SkEnv::kDecay, SkEnv::kSustain}) {
        const std::string g = gesture(envID(1, tag));
        EXPECT_EQ(g.rfind("begin perform", 0), 0u) << tag << ": " << g;
        EXPECT_EQ(g.substr(g.size() - 3), "end") << tag;
    }
    // The neighbouring parameters must stay without any host call, not merely keep their values,
    // as a needless gesture would be recorded as automation.
    for (int32_t tag : {SkEnv::kAttack, SkEnv::kHold, SkEnv::kRelease, SkEnv::kStart, SkEnv::kEnd})
        EXPECT_EQ(gesture(envID(1, tag)), "") << tag;
    EXPECT_GT(value(1, SkEnv::kDecay), decayBefore);
    // Level 1 is at the top of the graph and the node went up by 24 pixels, so the new sustain is
    // one minus the new height's share of the graph.
    EXPECT_NEAR(value(1, SkEnv::kSustain), 1. - (node.y - 24.) / display->graphHeight, 1e-6);
    EXPECT_EQ(gesture(envID(0, SkEnv::kDecay)), "");

    // The attack node dragged far left stops at 0.
    tick();
    // The first drag moved the nodes, so the attack node's position is read again after a tick.
    // The 250 pixels to the left are far more than a 0.5 s attack needs to reach zero, and the
    // result must be exactly 0, not a small rest.
    const CPoint attack = handleAt(1);
    harness.mouseMove(attack);
    harness.drag(attack, attack - CPoint(250, 0), 5);
    EXPECT_EQ(value(1, SkEnv::kAttack), 0.);
}

TEST_F(EnvControllerTest, BeatSyncConvertsTheFourTimes)
{
    ASSERT_NE(syncButton, nullptr);
    // A bar lasts 240 / 300 = 0.8 s at this tempo, short enough for the longest possible hold to
    // lie beyond the longest division.
    processor.dsp->setTempo(300.);
    set(0, SkEnv::kAttack, 0.);
    set(0, SkEnv::kHold, 1.);  // 32 s, longer than 32 bars at 300 BPM (25.6 s)
    // The free time has to be read before the click, since the same parameter holds a division
    // afterwards.
    const double decaySeconds = timeParamToSeconds(SkEnv::kDecay, value(0, SkEnv::kDecay), false, 300.);
    clearCalls();
    harness.click(vgui::testing::FrameHarness::centerOf(*syncButton));
    ASSERT_EQ(value(0, SkEnv::kBeatSync), 1.);
    // The ends of the range stay where they are: no time remains no time, and a hold too long for
    // any division takes the longest one instead of wrapping or failing.
    EXPECT_EQ(value(0, SkEnv::kAttack), 0.);
    EXPECT_EQ(value(0, SkEnv::kHold), 1.);
    // A synced value is a division index from 0 to 46 spread over 0..1. The lengths are in bars,
    // so 0.5 s at 300 BPM is 0.625 bar.
    const auto division = static_cast<int32_t>(std::lround(value(0, SkEnv::kDecay) * 46.));
    const double synced = syncDivisionLength(division) * 240. / 300.;
    // The chosen division may miss the free time by no more than the gap to the next longer one,
    // which holds for rounding either way without tying the test to one of them.
    EXPECT_LE(std::abs(synced - decaySeconds), syncDivisionLength(division + 1) * 240. / 300. - synced);
    // The hold's normalized value is 1 before and after, yet its meaning changes from 32 s to 32
    // bars, so a gesture is still expected.
    EXPECT_EQ(gesture(envID(0, SkEnv::kHold)).rfind("begin perform", 0), 0u);

    // Off again: each division becomes its length in seconds.
    harness.click(vgui::testing::FrameHarness::centerOf(*syncButton));
    ASSERT_EQ(value(0, SkEnv::kBeatSync), 0.);
    EXPECT_EQ(value(0, SkEnv::kAttack), 0.);
    // The way back starts from the division, not from the time before syncing: the hold returns as
    // 32 * 0.8 = 25.6 s and not as its first 32 s, and the decay as the division's length.
    EXPECT_NEAR(timeParamToSeconds(SkEnv::kHold, value(0, SkEnv::kHold), false, 300.), 25.6, 1e-6);
    EXPECT_NEAR(timeParamToSeconds(SkEnv::kDecay, value(0, SkEnv::kDecay), false, 300.), synced, 1e-6);
}

TEST_F(EnvControllerTest, GraphMenusFollowTheHandleAndTheEnvelope)
{
    ASSERT_NE(display, nullptr);
    const std::vector<std::string> grid = {"Grid", "Legato Inverted"};
    // On envelope 1 the start and end nodes offer no modulation and give the same grid menu as a
    // plain time node. The same two handles on envelope 3 are checked further down and do offer
    // it.
    EXPECT_EQ(menuTitlesAt(0), grid);
    EXPECT_EQ(menuTitlesAt(4), grid);
    EXPECT_EQ(menuTitlesAt(2), grid);
    const std::vector<std::string> curve = {"Modulate Curve", "Remove Modulation(s)"};
    EXPECT_EQ(menuTitlesAt(EnvelopeDisplay::kDecayCurve), curve);

    setPlain(NorvaSubController::kSelectedEnvID, 2.);
    tick();
    const std::vector<std::string> level = {"Modulate Value", "Remove Modulation(s)"};
    EXPECT_EQ(menuTitlesAt(0), level);
    EXPECT_EQ(menuTitlesAt(4), level);

    // "Beats" sets the grid; "Remove Modulation(s)" is enabled once a source modulates the end.
    auto menu = owned(envPage->createContextMenu(display, CPoint(150, 110), CButtonState(kRButton)));
    ASSERT_NE(menu, nullptr);
    COptionMenu* gridMenu = menu->getItems().front()->getSubmenu();
    ASSERT_NE(gridMenu, nullptr);
    // Calling the item's function does what choosing it would, without opening the menu on screen.
    dynamic_cast<LambdaMenuItem*>(gridMenu->getItems().back().get())->getFunction()();
    EXPECT_EQ(processor.controller().getParamNormalized(EnvController::kEnvGridShowsBeatsID), 1.);
    EXPECT_TRUE(display->beatGrid);
    // The constructor does not reset the grid unit, so it is put back here for the tests that
    // follow.
    processor.controller().setParamNormalized(EnvController::kEnvGridShowsBeatsID, 0.);

    ASSERT_GE(addModulation(kLFO2Source, envID(2, SkEnv::kEnd), 0.75, false), 0);
    // A new menu is needed, because the enabled state of its items is fixed when the menu is made.
    auto modulated = owned(envPage->createContextMenu(display, handleAt(4), CButtonState(kRButton)));
    ASSERT_NE(modulated, nullptr);
    EXPECT_TRUE(modulated->getItems().back()->isEnabled());
    dynamic_cast<LambdaMenuItem*>(modulated->getItems().back().get())->getFunction()();
    processor.idleLoop->fire();
    // The slot number does not matter: after the removal no slot at all may still reach this end
    // level.
    for (int32_t slot = 0; slot < NorvaSubController::kNumModSlots; ++slot)
        EXPECT_NE(processor.controller().getModSlotDestinationID(slot), envID(2, SkEnv::kEnd)) << slot;
}

TEST_F(EnvControllerTest, ZoomFitsTheEnvelopeWhenFittingEnds)
{
    auto* zoom = processor.controller().getParameterObject(EnvController::kEnvZoomID);
    ASSERT_NE(zoom, nullptr);
    zoom->setNormalized(0.5);
    // The zoom is cubic: 0.970299 is 0.99 cubed and 0.125 is (1 - 0.5) cubed, so a knob at 0.5
    // gives about 33.61. The added 2.56 keeps the result above zero with the knob at 1.
    EXPECT_DOUBLE_EQ(display->timeZoom, 256. * 0.970299 * 0.125 + 2.56);
    fit(1.);
    EXPECT_TRUE(display->fitToWidth);
    // The knob is recomputed at the moment fitting is switched off, so each case below switches it
    // on and off again.
    fit(0.);
    EXPECT_FALSE(display->fitToWidth);
    // Four stages of 0.5 s: l = 0.125 / 2 - 0.01.
    EXPECT_NEAR(zoom->getNormalized(), 1. - std::cbrt(0.0525) / 0.99, 1e-9);

    // An envelope of no length keeps the zoom; a very short one holds it at 0.
    for (int32_t tag : {SkEnv::kAttack, SkEnv::kHold, SkEnv::kDecay, SkEnv::kRelease})
        set(0, tag, 0.);
    // A value unlike the fitted one, so that a knob left alone can be told from one computed
    // again.
    zoom->setNormalized(0.3);
    fit(1.);
    fit(0.);
    EXPECT_DOUBLE_EQ(zoom->getNormalized(), 0.3);
    set(0, SkEnv::kAttack, 0.2);  // 10 ms
    fit(1.);
    fit(0.);
    EXPECT_EQ(zoom->getNormalized(), 0.);
    EXPECT_TRUE(std::isfinite(display->timeZoom));
}

TEST_F(EnvControllerTest, ScaledTimesAreMarked)
{
    ASSERT_NE(timeDisplay, nullptr);
    // A null suffix means no mark at all, which differs from an empty text. The same null is
    // expected again once the scaling returns to 100 %.
    EXPECT_EQ(timeDisplay->textSuffix, nullptr);
    const std::string plainHint = envPage->getParamHintText(timeDisplay);
    EXPECT_EQ(plainHint.find("scaled"), std::string::npos);
    setPlain(EnvController::kEnvTimeScalingID, 150.);
    EXPECT_EQ(envPage->getTimeScaling(), 150);
    ASSERT_NE(timeDisplay->textSuffix, nullptr);
    EXPECT_STREQ(timeDisplay->textSuffix, " *");
    const std::string hint = envPage->getParamHintText(timeDisplay);
    // Compares just the tail, as the text before it depends on the parameter and its value.
    EXPECT_EQ(hint.substr(hint.size() - std::strlen(" (scaled 150%)")), " (scaled 150%)");
    setPlain(EnvController::kEnvTimeScalingID, 100.);
    EXPECT_EQ(timeDisplay->textSuffix, nullptr);

    // A time change shows its value text on the graph for 50 ticks.
    set(0, SkEnv::kAttack, 0.3);
    // The text is set by the parameter change itself, before any tick, and the countdown starts at
    // its full length. One tick then takes exactly one off.
    EXPECT_EQ(display->infoCountdown, EnvController::kInfoTicks);
    EXPECT_NE(display->infoText.find("Attack: "), std::string::npos) << display->infoText;
    tick();
    EXPECT_EQ(display->infoCountdown, EnvController::kInfoTicks - 1);
}

// Ranges are indexed by handle group, not by parameter tag: entry 0 belongs to the first curve and
// entry 4 to the end level. The selected envelope is not marked as shown behind itself.
TEST_F(EnvControllerTest, ModulationRangesAndUseMarks)
{
    setPlain(NorvaSubController::kSelectedEnvID, 1.);
    set(1, SkEnv::kCurve1, 0.4);
    set(1, SkEnv::kEnd, 0.5);
    ASSERT_GE(addModulation(kLFO2Source, envID(1, SkEnv::kCurve1), 0.75, false), 0);
    ASSERT_GE(addModulation(kEnv3Source, envID(1, SkEnv::kEnd), 0.25, true), 0);
    tick();
    const auto& ranges = display->modRanges();
    // Unipolar +0.5 widens the top; bipolar -0.5 spreads by 0.25 both ways (reversed).
    EXPECT_NEAR(ranges[0].from, 0.4, 1e-9);
    EXPECT_NEAR(ranges[0].to, 0.9, 1e-9);
    // A negative bipolar amount gives a range whose start is above its end: 0.5 + 0.25 down to 0.5
    // - 0.25. Code that draws ranges must not expect them sorted.
    EXPECT_NEAR(ranges[4].from, 0.75, 1e-9);
    EXPECT_NEAR(ranges[4].to, 0.25, 1e-9);
    // Envelope 3 drives a slot: its curve is drawn behind the selected one.
    EXPECT_EQ(display->shownEnvelopes, (std::array<bool, 4>{true, false, true, false}));
}

TEST_F(EnvControllerTest, DroppedSourcesModulateTheHandleAndKeepTheEnvelopeTab)
{
    set(1, SkEnv::kStart, 0.5);
    set(1, SkEnv::kEnd, 0.5);
    setPlain(NorvaSubController::kSelectedEnvID, 1.);
    tick();
    // The drag starts on an empty part of the page and ends on the start node of envelope 2. Copy
    // is the answer of a target that accepts the source.
    ASSERT_EQ(harness.dragBinary(ModSourceDragInfo::encode(kEnv3Source), CPoint(380, 280), handleAt(0)),
              DragOperation::Copy);
    processor.idleLoop->fire();
    bool assigned = false;
    for (int32_t slot = 0; slot < NorvaSubController::kNumModSlots; ++slot)
        assigned =
            assigned || (processor.controller().getModSlotDestinationID(slot) == envID(1, SkEnv::kStart) &&
                         modSlotRouting(processor.controller().getDSPSharedData(), slot).main == kEnv3Source);
    EXPECT_TRUE(assigned);
    // The dropped source becomes the selected one, here 3 for source number 4. As that source is
    // itself an envelope, the page could follow it to envelope 3; the next checks make sure it
    // stays on envelope 2.
    EXPECT_EQ(processor.plain(NorvaSubController::kSelectedModSourceID), 3.);
    EXPECT_EQ(processor.plain(NorvaSubController::kSelectedEnvID), 1.);
    EXPECT_EQ(envPage->getModuleIndex(), 1);
}

}  // namespace env_controller_test
