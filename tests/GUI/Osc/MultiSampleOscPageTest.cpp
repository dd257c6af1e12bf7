// The multisample page under its module page on a controller connected to a running processor,
// oscillator A playing an SFZ instrument over two sox-made samples: the envelope graph's drags,
// "BPM Sync" on the delay, the content checks, the zone map with the zone that sounded, the
// overview switch, the envelope button and the blackout.
#include "tests/GUI/Osc/OscTypePageFixture.h"

#include "source/DSP/NorvaDSP.h"
#include "source/DSP/NorvaDSPStatus.h"
#include "source/GUI/Osc/MultiSampleMappingDisplay.h"
#include "source/GUI/Osc/MultiSampleOscController.h"
#include "source/GUI/Osc/OscController.h"
#include "source/GUI/Views/EnvelopeDisplay.h"
#include "source/GUI/Views/Meters.h"
#include "source/GUI/Views/SampleDisplay.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace multisample_osc_page_test {

using namespace vgui;
namespace fs = std::filesystem;
using page_test::AlertLog;

// The base to which idOf adds a controller tag to get the id of a parameter.
constexpr vst3::ParamID kBlock = 201000000;

// The samples and the instrument are made once for the suite, while every test builds its own page
// and loads the instrument again.
struct MultiSampleOscPageTest : osc_test::OscTypePageFixture, ::testing::Test
{
    static void SetUpTestSuite()
    {
        startSuite("norva_multisample_page_");
        // The s after the length makes sox count samples, not seconds: 2000 frames here and 1000
        // in the next file.
        ASSERT_TRUE(runInFolder("sox -n -r 44100 -b 16 -c 2 low.wav synth 2000s sine 220 vol 0.5"));
        ASSERT_TRUE(runInFolder("sox -n -r 44100 -b 16 -c 1 high.wav synth 1000s sine 880 vol 0.5"));
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement. The second region's numbers are relied on below: hivel=200 lies outside the
        // velocity range, and offset, end and loop points give the 800 frames and the markers of
        // the zone display.
        std::ofstream(*folder / "pair.sfz") << "<region> sample=low.wav hikey=59 loop_mode=no_loop\n"
                                               "<region> sample=high.wav lokey=60 lovel=0 hivel=200 "
                                               "offset=100 end=900 loop_mode=loop_continuous "
                                               "loop_start=200 loop_end=800\n";
    }
    static void TearDownTestSuite() { stopSuite(); }

    MultiSampleOscPageTest()
    {
        UIDescriptionBuilder builder;
        builder.tag("Content", OscTypeController::kContentMenuTag)
            .tag("Delay", MultiSampleOscController::kEnvDelayTag)
            .tag("EnvEdit", MultiSampleOscController::kOpenEnvEditTag)
            .tpl("Page", typePageTemplate(
                             "MultiSampleOscController",
                             {view("ProgressBar").at(130, 0).size(100, 6),
                              view("MultiSampleMappingDisplay").at(0, 20).size(125, 148),
                              view("SampleDisplay").at(130, 20).size(260, 100),
                              view("VellKickButton").at(0, 170).size(20, 20).attr("control-tag", "EnvEdit"),
                              view("CViewContainer")
                                  .at(0, 190)
                                  .size(400, 110)
                                  .attr("uidesc-label", "EnvSettings")
                                  .add(view("EnvelopeDisplay").at(0, 0).size(200, 100))
                                  .add(view("VellKnob").at(210, 0).size(40, 40).attr("control-tag", "Delay"))
                                  .add(view("Blackout")
                                           .at(0, 0)
                                           .size(400, 110)
                                           .attr("uidesc-label", "EnvelopeDisabledBlackout"))}));
        buildOscPage(builder, kOsc_MultiSample);
        multi = dynamic_cast<MultiSampleOscController*>(osc->getTypePage(kOsc_MultiSample));
        loadContent(kOsc_MultiSample, "pair.sfz");
        // A constructor cannot use ASSERT, so a missing page is only skipped here. Waiting comes
        // before poll so that poll finds the load finished.
        if (multi && multi->getMultiSampleState())
            multi->getMultiSampleState()->waitForLoading();
        poll();
        // Drops whatever building and loading left behind, so that the tests count only their own
        // undo steps and calls.
        undo().clear();
        clearCalls();
    }
    vst3::ParamID idOf(int32_t tag) const { return kBlock + vst3::ParamID(tag); }
    double valueOf(int32_t tag) { return processor.controller().getParamNormalized(idOf(tag)); }
    void set(int32_t tag, double value) { processor.controller().setParamNormalized(idOf(tag), value); }
    // One drag step of a handle of the graph, as the display reports it.
    void dragHandle(int32_t handle, double dx, double y)
    {
        EnvelopeDisplay* display = multi->getEnvelopeDisplay();
        // Fills in the fields that a mouse drag would leave in the display and then calls the
        // controller itself, so no handle has to be hit on screen. dx is a distance, whereas y is
        // a position within the graph.
        display->dragHandle = handle;
        display->hoverHandle = handle;
        display->dragDeltaX = dx;
        display->dragPoint = CPoint(0., y);
        // Begin, change and end make one gesture, which the undo manager takes as one step.
        multi->controlBeginEdit(display);
        multi->valueChanged(display);
        multi->controlEndEdit(display);
    }

    MultiSampleOscController* multi = nullptr;
};

// Handle 1 moves the attack and handle 3 moves decay and sustain together. The expected values are
// worked out from the size of the graph, so they hold at any zoom.
TEST_F(MultiSampleOscPageTest, GraphDragsEditTheEnvelopeInOneGesture)
{
    ASSERT_NE(multi, nullptr);
    EnvelopeDisplay* display = multi->getEnvelopeDisplay();
    ASSERT_NE(display, nullptr);
    EXPECT_FALSE(display->showCurveHandles);
    EXPECT_TRUE(display->fitToWidth);
    const double scale = display->graphWidth * display->zoom();
    // The expected attack is divided by this scale.
    ASSERT_GT(scale, 0.);
    set(MultiSampleOscController::kEnvAttackTag, 0.5);
    dragHandle(1, 20., 0.);
    // The drag is linear in the cube of the parameter: 0.5 cubed is 0.125, and the 20 px add 20 *
    // 0.25 / scale before the cube root. With a scale of 200 that would be the cube root of 0.15,
    // about 0.531.
    EXPECT_NEAR(valueOf(MultiSampleOscController::kEnvAttackTag), std::cbrt(0.125 + 20. * 0.25 / scale),
                1e-6);
    EXPECT_NE(display->infoText.find(": "), std::string::npos);
    EXPECT_EQ(display->infoCountdown, MultiSampleOscController::kInfoTicks);
    // Far beyond the left end, where the attack has to stop at exactly 0.
    dragHandle(1, -1e6, 0.);
    EXPECT_EQ(valueOf(MultiSampleOscController::kEnvAttackTag), 0.);

    const double decay = valueOf(MultiSampleOscController::kEnvDecayTag);
    const double sustain = valueOf(MultiSampleOscController::kEnvSustainTag);
    // Forgets the attack drags, so that canUndo below speaks of the next drag alone.
    undo().clear();
    const double height = display->graphHeight;
    // y counts from the top of the graph, so a quarter of the height down means a sustain of 0.75.
    dragHandle(3, 10., height * 0.25);
    EXPECT_GT(valueOf(MultiSampleOscController::kEnvDecayTag), decay);
    EXPECT_NEAR(valueOf(MultiSampleOscController::kEnvSustainTag), 0.75, 1e-6);
    // Both in one gesture: one undo step takes both back.
    undo().undo();
    EXPECT_EQ(valueOf(MultiSampleOscController::kEnvDecayTag), decay);
    EXPECT_EQ(valueOf(MultiSampleOscController::kEnvSustainTag), sustain);
    EXPECT_FALSE(undo().canUndo());
    // The undo has taken the values back, so the drag is repeated to see that the list of envelope
    // values follows the parameter.
    dragHandle(3, 10., height * 0.25);
    EXPECT_DOUBLE_EQ(multi->getEnvelopeValues()[4], 0.75);
}

TEST_F(MultiSampleOscPageTest, BPMSyncMovesTheDelayToTheNearestNoteAndBack)
{
    // A beat lasts 0.5 s at 120 BPM, so entries 25, 26 and 27 are 1, 4/3 and 1.5 beats long.
    EXPECT_DOUBLE_EQ(MultiSampleOscController::delayGridSeconds(25, 120.), 0.5);
    EXPECT_DOUBLE_EQ(MultiSampleOscController::delayGridSeconds(26, 120.), 0.5 * 4. / 3.);
    EXPECT_DOUBLE_EQ(MultiSampleOscController::delayGridSeconds(27, 120.), 0.75);
    // The knob value for a delay of 0.5 s, the inverse of 8 * v^5; it is about 0.574. That is
    // exactly entry 25 of the grid, so turning sync on and off must lead back to the same value.
    const double v = std::pow(0.5 / 8., 0.2);
    set(MultiSampleOscController::kEnvDelayTag, v);
    undo().clear();
    // The argument is the state before the switch: false turns sync on and true turns it off.
    multi->toggleDelayBeatSync(false);
    // While synced the parameter holds the grid entry divided by 46.
    EXPECT_NEAR(valueOf(MultiSampleOscController::kEnvDelayTag), 25. / 46., 1e-9);
    EXPECT_EQ(valueOf(MultiSampleOscController::kDelayBeatSyncTag), 1.);
    undo().undo();
    EXPECT_NEAR(valueOf(MultiSampleOscController::kEnvDelayTag), v, 1e-9) << "one step";
    EXPECT_EQ(valueOf(MultiSampleOscController::kDelayBeatSyncTag), 0.);
    // Brings back the synced state, from which the way back to seconds is tried.
    undo().redo();
    multi->toggleDelayBeatSync(true);
    EXPECT_NEAR(valueOf(MultiSampleOscController::kEnvDelayTag), v, 1e-6);
    EXPECT_EQ(valueOf(MultiSampleOscController::kDelayBeatSyncTag), 0.);

    // The delay knob's menu carries the item after its title.
    CControl* knob = nullptr;
    for (auto* view : multi->getViews())
        if (auto* c = dynamic_cast<CControl*>(view);
            c && c->getTag() == MultiSampleOscController::kEnvDelayTag)
            knob = c;
    ASSERT_NE(knob, nullptr);
    CPoint where(5, 5);
    // The menu is asked for at a point in frame coordinates, so the knob's local point is
    // converted first.
    knob->localToFrame(where);
    auto menu = owned(multi->createContextMenu(knob, where, CButtonState(kRButton)));
    const auto titles = osc_test::titlesOf(menu.get());
    ASSERT_GE(titles.size(), 4u);
    EXPECT_EQ(titles[2], "BPM Sync");
    EXPECT_EQ(titles[3], "-");
}

TEST_F(MultiSampleOscPageTest, ContentChecksCountBytesAndFiles)
{
    AlertLog alerts;
    processor.controller().addDialogPresenter(&alerts);
    // 2000 stereo and 1000 mono frames: 12,000 bytes.
    EXPECT_TRUE(multi->checkContentFiles(true));
    EXPECT_TRUE(multi->checkContentFiles(false));
    fs::rename(*folder / "high.wav", *folder / "gone.wav");
    EXPECT_FALSE(multi->checkContentFiles(false));
    // Put back before the ASSERT below, because the folder serves the whole suite and a failure
    // there would leave it without the file.
    fs::rename(*folder / "gone.wav", *folder / "high.wav");
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0], "Error: Some of the sample files no longer exist.");
    processor.controller().removeDialogPresenter(&alerts);
}

// Writes the region and position that a sounding voice would report, then lets animate carry them
// to the map and the sample display.
TEST_F(MultiSampleOscPageTest, TheMapShowsTheZonesAndTheOneThatSounded)
{
    MultiSampleMappingDisplay* map = multi->getMappingDisplay();
    ASSERT_NE(map, nullptr);
    multi->animate();
    ASSERT_EQ(map->cells.size(), 2u);
    EXPECT_EQ(map->cells[1].y0, 0.) << "velocity 200 is held to the top row";
    EXPECT_EQ(multi->getProgressBar()->getValue(), 0.f) << "a finished load shows an empty bar";

    MultiSampleOscState* state = multi->getMultiSampleState();
    const libsfz::Region* high = &state->playedInstrument()->regions()[1];
    state->displayedRegion.store(high);
    // Counted in frames of the file. The display starts at the region's offset of 100, so the
    // playhead is expected at 300.
    state->displayedPosition.store(400.);
    multi->animate();
    EXPECT_EQ(map->highlightedRegion, high);
    SampleDisplay* wave = multi->getSampleDisplay();
    ASSERT_NE(wave, nullptr);
    // From offset 100 to end 900. The loop points move by the same offset: 200 and 800 become 100
    // and 700 of these 800 frames.
    EXPECT_EQ(wave->getFrameCount(), 800);
    EXPECT_EQ(wave->getName(), "high");
    EXPECT_DOUBLE_EQ(wave->getPlayhead(), 300.);
    EXPECT_DOUBLE_EQ(wave->markerPos(SampleDisplay::kLoopStart), 100. / 800.);
    EXPECT_DOUBLE_EQ(wave->markerPos(SampleDisplay::kLoopEnd), 700. / 800.);

    // A region of an instrument that is gone is no zone.
    libsfz::Region stranger;
    // A valid object that is not among the instrument's regions, so the highlight must go away.
    state->displayedRegion.store(&stranger);
    multi->animate();
    EXPECT_EQ(map->highlightedRegion, nullptr);
    // The stranger is a local variable, so the state must not keep its address beyond this test.
    state->displayedRegion.store(nullptr);
}

// Calls valueChanged with the view itself, as a click on it would, so no mouse events are needed.
TEST_F(MultiSampleOscPageTest, ClicksSwitchTheOverviewAndTheButtonTheEnvelopePanel)
{
    const vst3::ParamID overview = multi->getParamIdForTag(MultiSampleOscController::kOverviewTag);
    ASSERT_NE(overview, kNoParamID);
    multi->valueChanged(multi->getMappingDisplay());
    // The parameter is read only after the harness clock has moved on, in both directions of the
    // switch.
    harness.advance(20);
    EXPECT_EQ(processor.controller().getParamNormalized(overview), 1.);
    multi->valueChanged(multi->getSampleDisplay());
    harness.advance(20);
    EXPECT_EQ(processor.controller().getParamNormalized(overview), 0.);

    CControl* button = nullptr;
    for (auto* view : multi->getViews())
        if (auto* c = dynamic_cast<CControl*>(view);
            c && c->getTag() == MultiSampleOscController::kOpenEnvEditTag)
            button = c;
    ASSERT_NE(button, nullptr);
    ASSERT_NE(multi->getEnvSettings(), nullptr);
    // The test compares with the visibility it finds, so it does not depend on whether the panel
    // starts open.
    const bool before = multi->getEnvSettings()->isVisible();
    button->setValue(1.f);
    multi->valueChanged(button);
    EXPECT_NE(multi->getEnvSettings()->isVisible(), before);
    button->setValue(0.f);
    multi->valueChanged(button);
    EXPECT_NE(multi->getEnvSettings()->isVisible(), before) << "the release does nothing";

    ASSERT_NE(multi->getEnvelopeBlackout(), nullptr);
    set(MultiSampleOscController::kEnvOverrideTag, 0.);
    // The cover follows the parameter at once, with no animate or clock step between.
    EXPECT_TRUE(multi->getEnvelopeBlackout()->isVisible());
    set(MultiSampleOscController::kEnvOverrideTag, 1.);
    EXPECT_FALSE(multi->getEnvelopeBlackout()->isVisible());
}

}  // namespace multisample_osc_page_test
