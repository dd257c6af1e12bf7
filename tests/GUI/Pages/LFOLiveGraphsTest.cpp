// The LFO page's live views on a playing processor: the chaos and sample-and-hold graphs and the
// play position follow the display voice's LFO as the processor hands it over once per block,
// and what they show is what the modulation matrix reads of that LFO.
#include "tests/GUI/PlayingPageFixture.h"

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/DSP/Modulation/LFOLiveState.h"
#include "source/Controller/ControllerLFOPointModAssignments.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSourceIndex.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/Controller/ControllerContext.h"
#include "source/GUI/Pages/LFOController.h"
#include "source/GUI/Pages/LFOShapeFiles.h"
#include "source/GUI/Views/LFODisplay.h"
#include "source/GUI/Views/LFOPathDisplay.h"
#include "source/GUI/Views/ModulationGraphs.h"
#include "tests/GUI/Pages/EngineLFOCycle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace lfo_live_graphs_test {

using namespace vgui;
using page_test::PlayingPageFixture;
using vgui::testing::RecordingDrawContext;

constexpr int32_t kLFOSource = 6;  // LFO 1
constexpr uint64_t kModulus = 2147483647u;

double holdValue(uint32_t state)
{
    return static_cast<double>(state & 1023u) / 1024.;
}

struct LFOLiveGraphsTest : PlayingPageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startPlayingProcessor(); }
    static void TearDownTestSuite() { stopPlayingProcessor(); }

    LFOLiveGraphsTest()
    {
        UIDescriptionBuilder builder;
        builder.tpl("Page", view("CViewContainer")
                                .size(400, 300)
                                .sub("LFOController")
                                .add(view("LFODisplay").at(0, 0).size(200, 100))
                                .add(view("ChaosGraph").at(0, 110).size(200, 100))
                                .add(view("SNHGraph").at(210, 110).size(176, 100))
                                .add(view("LFOPathDisplay").at(210, 0).size(176, 100)));
        build(builder, [this](std::string_view, IController* parent) {
            lfoPage = new LFOController(parent, &processor.controller(), &description, &harness.runLoop());
            page = lfoPage;
            return lfoPage;
        });
        // LFO 1 modulates the first oscillator's first parameter, so the voices run it.
        const int32_t destination = processor.destinationOf("Oscillator", 0);
        EXPECT_GE(destination, 0);
        processor.controller().messageSender().sendModMatrixAssign(0, kLFOSource, 0, destination);
        poll();
    }
    ~LFOLiveGraphsTest() override
    {
        key(60, false);
        processUntilSilent();
        processor.controller().messageSender().sendModMatrixAssign(0, 0, 0, -1);
        setLFOPlain(LFOController::kParamType, 0);
        setLFOPlain(LFOController::kParamSmooth, 0);
        poll();
    }

    vst3::ParamID lfoParam(int32_t index) { return processor.controller().getParamIDFor("LFO", 0, index); }
    void setLFONormalized(int32_t index, double value) { hostEdit(lfoParam(index), value); }
    void setLFOPlain(int32_t index, double plain) { hostEditPlain(lfoParam(index), plain); }
    // What the processor handed over last (the page reads the same record).
    const LFOLiveState& published()
    {
        LFOLiveBuffer* buffer = processor.controller().getDSPSharedData()->voiceLFOs[0];
        buffer->takeNewest();
        return buffer->readSlot();
    }
    // The value the modulation matrix read of slot 0's source in the display voice.
    double matrixSourceValue() { return processor.controller().getDSPSharedData()->modSourceValues[0]; }

    // The voice of the display plays its own copy of LFO 1's shape (null when none does).
    const LFOPlaybackShape* pointModulatedShape()
    {
        for (int32_t v = 0; v < NorvaDSP::kNumVoices; ++v)
            if (const LFOPlaybackShape* shape = processor.dsp->voice(v).pointModulatedShape(0))
                return shape;
        return nullptr;
    }
    // No point assignments, no slot but slot 0's, the macro at its default.
    void clearPointModulation(vst3::ParamID macro)
    {
        processor.controller().getLFOPointModAssignments()->clearAll();
        for (int32_t slot = 1; slot < NorvaSubController::kNumModSlots; ++slot)
            if (modSlotRouting(processor.controller().getDSPSharedData(), slot).destination >= 0)
                resetModSlotParams(&processor.controller().messageSender(), &processor.controller(), slot);
        hostEdit(macro, processor.controller().getParameterObject(macro)->getInfo().defaultNormalizedValue);
    }

    LFOController* lfoPage = nullptr;
};

TEST_F(LFOLiveGraphsTest, TheChaosGraphDrawsTheDisplayVoicesAttractorAndFollowsTheType)
{
    setLFOPlain(LFOController::kParamType, 2);  // Lorenz
    setLFOPlain(LFOController::kParamMode, 1);  // retrigger: the attractor starts at the note
    poll();
    ChaosGraph* graph = lfoPage->getChaosGraph();
    ASSERT_NE(graph, nullptr);
    key(60, true);
    process(40);
    lfoPage->animate();
    const LFOLiveState first = published();
    ASSERT_GT(first.lorenz.total, 0) << "the voice's Lorenz LFO ran";
    EXPECT_GT(first.lorenz.dt, 0.f);
    EXPECT_EQ(graph->kind(), ChaosGraph::kLorenz);

    // The trail lights the pixel of the published state after the draw.
    RecordingDrawContext context(CRect(0, 0, 400, 300));
    graph->draw(&context);
    process(20);
    lfoPage->animate();
    const LFOLiveState second = published();
    EXPECT_GT(second.lorenz.total, first.lorenz.total);
    graph->draw(&context);
    double px = 0., py = 0.;
    graph->project(second.lorenz.x, second.lorenz.y, second.lorenz.z, px, py);
    auto access = CBitmapPixelAccess::create(graph->trail());
    ASSERT_TRUE(access);
    const auto w = static_cast<int32_t>(access->getBitmapWidth());
    const auto h = static_cast<int32_t>(access->getBitmapHeight());
    const auto x = static_cast<int32_t>(w * px);
    const auto y = static_cast<int32_t>(h * (1. - py));
    ASSERT_TRUE(x >= 0 && x < w && y >= 0 && y < h) << px << " " << py;
    const uint8_t* pixel = access->getAddress() + y * access->getBytesPerRow() + x * 4;
    EXPECT_GT(pixel[3], 0) << "the newest point of the attractor is lit";
    access = nullptr;

    // The output the matrix reads is the attractor's x as the engine scales it.
    EXPECT_NEAR(matrixSourceValue(), std::clamp(second.lorenz.x * 0.025085 + 0.5, 0., 1.), 1e-5);

    setLFOPlain(LFOController::kParamType, 3);  // Rössler
    poll();
    key(60, false);
    key(62, true);
    process(20);
    lfoPage->animate();
    EXPECT_EQ(graph->kind(), ChaosGraph::kRoessler);
    EXPECT_GT(published().roessler.total, 0);
    key(62, false);
}

TEST_F(LFOLiveGraphsTest, TheHoldGraphContinuesTheEnginesStepsAndEndsOnTheValueTheMatrixReads)
{
    setLFOPlain(LFOController::kParamType, 4);  // sample and hold
    setLFOPlain(LFOController::kParamMode, 1);
    setLFOPlain(LFOController::kParamBeatSync, 0);
    setLFONormalized(LFOController::kParamRate, 0.6);  // about 13 steps a second
    setLFONormalized(LFOController::kParamSmooth, 0.);
    poll();
    SNHGraph* graph = lfoPage->getSNHGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->smooth, 0.);
    key(60, true);
    // The graph waits for two states with a step length before it draws.
    for (int32_t tick = 0; tick < 2; ++tick) {
        process(10);
        lfoPage->animate();
    }
    ASSERT_FALSE(graph->waiting());
    const LFOLiveState before = published();
    ASSERT_GT(before.holdLength, 0.);
    RecordingDrawContext context(CRect(0, 0, 400, 300));
    graph->draw(&context);
    const size_t known = graph->history().size();

    // A second of blocks: many steps pass between two ticks.
    process(690);
    lfoPage->animate();
    const LFOLiveState after = published();
    const int64_t steps = static_cast<int64_t>((after.holdTime - before.holdTime) / before.holdLength);
    ASSERT_GE(steps, 8);
    graph->draw(&context);

    // The steps drawn between the ticks are the generator's sequence from the first state on.
    const auto& history = graph->history();
    ASSERT_GT(history.size(), known);
    std::vector<double> expected;
    uint32_t state = static_cast<uint32_t>(before.holdRandomState);
    while (state != static_cast<uint32_t>(after.holdRandomState) && expected.size() < 1000) {
        state = static_cast<uint32_t>(uint64_t{state} * 48271u % kModulus);
        expected.push_back(holdValue(state));
    }
    ASSERT_LT(expected.size(), 1000u) << "the engine's generator reached the second state";
    std::vector<double> drawn;
    for (size_t i = known; i < history.size(); ++i)
        drawn.push_back(history[i].value);
    ASSERT_FALSE(drawn.empty());
    // The last simulated step may be the one the engine takes only at the next block.
    ASSERT_GE(drawn.size() + 1, expected.size());
    for (size_t i = 0; i + 1 < expected.size(); ++i)
        EXPECT_NEAR(drawn[i], expected[i], 1e-6) << i;

    // The picture ends on the step the matrix reads now.
    EXPECT_NEAR(holdValue(static_cast<uint32_t>(after.holdRandomState)), matrixSourceValue(), 1e-6);
    EXPECT_NEAR(history.back().value, matrixSourceValue(), 1e-6);
}

TEST_F(LFOLiveGraphsTest, ThePlayLineShowsTheDisplayVoicesPhaseWhileItSounds)
{
    setLFOPlain(LFOController::kParamType, 0);
    setLFOPlain(LFOController::kParamMode, 1);
    poll();
    LFODisplay* display = lfoPage->getDisplay();
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(processUntilSilent());
    lfoPage->animate();
    EXPECT_EQ(display->getPlayPhase(), -1.) << "no note: no line";
    key(60, true);
    process(30);
    lfoPage->animate();
    const LFOLiveState live = published();
    ASSERT_TRUE(live.sounding);
    EXPECT_GT(live.phase, 0.);
    EXPECT_DOUBLE_EQ(display->getPlayPhase(), live.phase);
    // Through the release, while the voice still sounds, and after it.
    key(60, false);
    process(2);
    lfoPage->animate();
    EXPECT_TRUE(published().sounding);
    EXPECT_GT(display->getPlayPhase(), 0.);
    ASSERT_TRUE(processUntilSilent());
    lfoPage->animate();
    EXPECT_FALSE(published().sounding);
    EXPECT_EQ(display->getPlayPhase(), -1.);
}

// A point of the curve on a new bus fed by a macro: what the voice plays is what the display draws,
// with the macro in the middle (the bus at rest), above it and below it (the bus below zero).
TEST_F(LFOLiveGraphsTest, APointOnABusFedByAMacroPlaysTheModulatedShapeDrawn)
{
    setLFOPlain(LFOController::kParamType, 0);
    setLFOPlain(LFOController::kParamMode, 1);
    poll();
    LFODisplay* display = lfoPage->getDisplay();
    ASSERT_NE(display, nullptr);
    constexpr int32_t kBus = 3;
    lfoPage->makeBusAndAssignPoints(kBus, kSourceMacro1, LFOController::kTargetY, {1});
    poll();
    const vst3::ParamID macro = processor.controller().getParamIDFor("Macro", 0, 0);
    key(60, true);
    for (const double value : {0.5, 0.8, 0.2}) {
        SCOPED_TRACE(value);
        hostEdit(macro, value);
        poll();
        process(4);
        lfoPage->animate();
        const LFOPlaybackShape* played = pointModulatedShape();
        ASSERT_NE(played, nullptr) << "the sounding voice plays its own copy of the shape";
        const double bus = display->busValues[kBus];
        if (value < 0.5) {
            EXPECT_LT(bus, 0.) << "the bus goes below zero";
        } else if (value > 0.5) {
            EXPECT_GT(bus, 0.);
        }
        EXPECT_LT(page_test::engineDepartureFromDisplay(*played, *display, true), 1e-4) << "bus " << bus;
    }
    key(60, false);
    processUntilSilent();
    clearPointModulation(macro);
    poll();
}

// The same for a path: a point's x on a bus below zero moves left in the voice and in the path view.
TEST_F(LFOLiveGraphsTest, APathPointOnABusFedByAMacroPlaysWhereThePathViewDrawsIt)
{
    setLFOPlain(LFOController::kParamType, 1);
    setLFOPlain(LFOController::kParamMode, 1);
    poll();
    ASSERT_NE(lfoPage->getPathDisplay(), nullptr);
    LFOPathData triangle;
    triangle.numPoints = 3;
    const double xs[] = {0.2, 0.6, 0.8};
    const double ys[] = {0.2, 0.9, 0.3};
    for (int32_t i = 0; i < 3; ++i) {
        triangle.xVals[i] = xs[i];
        triangle.yVals[i] = ys[i];
    }
    LFOPathData& copy = processor.controller().getControllerContext().lfoPaths[0];
    const LFOPathData before = copy;
    copy = triangle;
    lfo_shapes::sendPath(&processor.controller().messageSender(), 0, triangle);
    constexpr int32_t kBus = 4;
    lfoPage->makeBusAndAssignPoints(kBus, kSourceMacro1, LFOController::kTargetX, {1});
    const vst3::ParamID macro = processor.controller().getParamIDFor("Macro", 0, 0);
    hostEdit(macro, 0.2);
    poll();
    key(60, true);
    process(4);
    lfoPage->animate();
    const LFOPlaybackShape* played = pointModulatedShape();
    ASSERT_NE(played, nullptr);
    const LFOPathData& shown = lfoPage->getShownPath();
    EXPECT_LT(played->path.xVals[1], 0.6) << "the voice moved the point left";
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(shown.xVals[i], played->path.xVals[i], 1e-6) << i;
        EXPECT_NEAR(shown.yVals[i], played->path.yVals[i], 1e-6) << i;
    }
    key(60, false);
    processUntilSilent();
    clearPointModulation(macro);
    copy = before;
    lfo_shapes::sendPath(&processor.controller().messageSender(), 0, before);
    poll();
}

}  // namespace lfo_live_graphs_test
