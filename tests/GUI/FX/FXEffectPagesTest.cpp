// The effect pages with graphs and menus of their own on a controller connected to a processor:
// the reverb's shape menu and damping graph, the equaliser's graph and spectrum switch, the hyper's
// two mix-or-gain knobs and the bode's "Retrig"; every menu and wheel step edits its parameter.
#include "tests/GUI/PageFixture.h"

#include "sdk/gui/controls/COptionMenu.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/Effects/VellComp.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/FX/CompMeter.h"
#include "source/GUI/FX/EQDisplay.h"
#include "source/GUI/FX/FXCompressorController.h"
#include "source/GUI/FX/FXConvController.h"
#include "source/GUI/FX/IRDisplay.h"
#include "source/Core/UndoManager.h"
#include "source/Controller/NorvaController.h"
#include "source/GUI/FX/FXEQController.h"
#include "source/GUI/FX/FXHyperController.h"
#include "source/GUI/FX/FXReverbController.h"
#include "source/GUI/FX/FXReverbFreqDisplay.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/Core/Prefs.h"
#include "tests/support/FakeZenity.h"
#include "tests/support/ScratchDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace vgui;
using page_test::PageFixture;
using vgui::testing::DrawRecord;
using vgui::testing::RecordingDrawContext;

namespace fx_effect_pages_test {

// The tests put their one module first on bus 0, so a single base serves every page: index 15, the
// reverb's type, becomes id 300000015.
vst3::ParamID moduleParam(int32_t index)
{
    return 300000000u + vst3::ParamID(index);
}

// Looks only at the top level of the menu, not into submenus, and returns the first match. A null
// result is used both ways: as a failure where the entry is expected, and as the proof that an
// entry is not offered.
CMenuItem* entryTitled(COptionMenu* menu, const std::string& title)
{
    for (int32_t i = 0; i < menu->getNbEntries(); ++i)
        if (menu->getEntry(i)->getTitle() == title)
            return menu->getEntry(i);
    return nullptr;
}

// Runs the entry's callback directly, without a popup. A failed assertion leaves only this
// function, so the calling test goes on and reports again at its own check of the result.
void choose(CMenuItem* item)
{
    // A dynamic_cast of null is null, so an entry that was not found fails here as well, before it
    // is dereferenced.
    ASSERT_NE(dynamic_cast<LambdaMenuItem*>(item), nullptr);
    dynamic_cast<LambdaMenuItem*>(item)->getFunction()();
}

// One processor serves the whole suite, so modules and parameters would carry over from test to
// test. The rack is therefore emptied before and after each test, and each test inserts the module
// it needs.
struct FXEffectPagesTest : PageFixture, ::testing::Test
{
    // The test framework calls this once per suite, not per test. The convolution fixture inherits
    // it, so its suite gets its own start and stop.
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    FXEffectPagesTest() { clear(); }
    // This body runs before the PageFixture base is destroyed, and after the body of a derived
    // fixture's destructor.
    ~FXEffectPagesTest() override { clear(); }
    void clear()
    {
        // Taking the first module until the count is zero avoids following positions that shift
        // with each removal.
        while (processor.controller().getNumFXModules(0) > 0)
            processor.controller().removeFXModule(0, 0, true);
    }
    // The page of the first module of the main bus, of the given type, over the views.
    template <class Page>
    Page* open(int32_t fxType, UIViewNode content, const std::function<void()>& before = {})
    {
        // The module has to exist before the callback runs, since the callback sets that module's
        // parameters. Both come before the build, so the page meets those values when it is made,
        // not as later changes.
        processor.controller().insertFXModule(0, 0, fxType, true, nullptr);
        if (before)
            before();
        // The numbers are parameter indexes within the module, the same ones the tests pass to
        // setNormalisedOf: a view tagged "Mode" stands for index 9. One table serves all the
        // pages, which is why "FreqB" and "Level" may share 6.
        UIDescriptionBuilder builder;
        builder.tag("Freq", 4).tag("FreqB", 6).tag("Mode", 9).tag("PreDelay", 13);
        builder.tag("Wet", 1)
            .tag("Level", 6)
            .tag("DimWet", 8)
            .tag("Shift", 3)
            .tag("RatioBelow", 17)
            .tag("Editor1002", 1002);
        // Naming a sub-controller on the content makes the build call the factory below. The
        // factory ignores the name it is given, so a template should ask for one sub-controller
        // only.
        builder.tpl("Page", std::move(content).sub("FXPage"));
        // Stays null if the build never asks for the sub-controller, which is why each test
        // asserts the returned page first. The lambda holds it by reference, so it must be called
        // before this function returns.
        Page* made = nullptr;
        build(builder, [&](std::string_view, IController* parent) -> IController* {
            made = new Page(parent, &processor.controller(), 0, &description, &harness.runLoop());
            page = made;
            return made;
        });
        clearCalls();
        return made;
    }
    // Takes a value from 0 to 1 and goes through the controller, so an open page hears of it. The
    // tests read the views straight after this call, without a timer or a refresh in between.
    void setNormalisedOf(int32_t index, double value)
    {
        processor.controller().setParamNormalized(moduleParam(index), value);
    }
    double normalisedOf(int32_t index)
    {
        return processor.controller().getParamNormalized(moduleParam(index));
    }
    // Takes the value in the parameter's own units, such as 3 for the reverb type, where
    // setNormalisedOf would need its fraction of the range.
    void setPlain(int32_t index, double plain) { setPlainOfId(moduleParam(index), plain); }
};

// --- Reverb ----------------------------------------------------------------------------------------

UIViewNode reverbPage()
{
    // The order of the children is part of the contract: the tests fetch views by position, and
    // the pre-delay button is getView(2).
    return view("CViewContainer")
        .size(300, 200)
        .add(view("CView").at(10, 10).size(120, 40).attr("custom-view-name", "LoHiPlot"))
        .add(view("VellAdvancedOptionMenu").at(140, 10).size(80, 20).attr("control-tag", "Mode"))
        .add(view("VellOnOffButton").at(140, 40).size(20, 20).attr("control-tag", "PreDelay"));
}

TEST_F(FXEffectPagesTest, ReverbShapeMenuNamesStepsAndWrapsTheShape)
{
    // Type 3 has to be set before the build here, because in other types getShapeMenu gives null.
    auto* reverb = open<FXReverbController>(kFXReverb, reverbPage(), [this] { setPlain(15, 3.); });
    ASSERT_NE(reverb, nullptr);
    VellAdvancedOptionMenu* menu = reverb->getShapeMenu();
    ASSERT_NE(menu, nullptr);

    // From "Box" one wheel step up wraps to "Space", and back down to "Box", each an edit.
    setNormalisedOf(9, 1.);
    // Five shapes lie a quarter apart: "Space" 0, "Marble" 0.25, "Rectangle" 0.5, "Hexagon" 0.75,
    // "Box" 1. A step up from index 4 would be 5, which wraps to 0.
    EXPECT_EQ(menu->shownText(), "Box");
    EXPECT_TRUE(reverb->onOptionMenuWheel(menu, 1));
    EXPECT_EQ(normalisedOf(9), 0.);
    EXPECT_EQ(menu->shownText(), "Space");
    EXPECT_TRUE(reverb->onOptionMenuWheel(menu, -1));
    EXPECT_EQ(normalisedOf(9), 1.);
    // A null menu is refused with false, and the shape is left alone.
    EXPECT_FALSE(reverb->onOptionMenuWheel(nullptr, 1));

    // The menu lists the five shapes with the current one ticked; choosing one is an edit.
    setNormalisedOf(9, 0.5);
    // This is the hook that runs before the menu opens, so the tick has to match the 0.5 set just
    // above, which is index 2.
    reverb->onOptionMenuPrePopup(menu);
    std::string titles;
    // The text follows the order of kShapeNames, not that of the menu, so it proves that each name
    // is present and that exactly one is ticked, but not how the entries are ordered.
    for (const char* name : FXReverbController::kShapeNames) {
        CMenuItem* item = entryTitled(menu, name);
        ASSERT_NE(item, nullptr) << name;
        titles += item->isChecked() ? std::string("[") + name + "]" : name;
    }
    EXPECT_EQ(titles, "SpaceMarble[Rectangle]HexagonBox");
    choose(entryTitled(menu, "Hexagon"));
    // "Hexagon" is index 3 of 0 to 4, hence 3/4.
    EXPECT_EQ(normalisedOf(9), 0.75);
}

// The shape box shows the chosen shape while the type has shaped rooms, and is hidden in the other
// types, also when the type changes after the page was built.
TEST_F(FXEffectPagesTest, ReverbShowsTheShapeBoxOnlyInTheTypeWithShapedRooms)
{
    auto* reverb = open<FXReverbController>(kFXReverb, reverbPage(), [this] { setPlain(15, 1.); });
    ASSERT_NE(reverb, nullptr);
    EXPECT_EQ(reverb->getShapeMenu(), nullptr);
    // The shape is changed while its box is hidden, so the box must catch up when it appears and
    // not show the shape it had at the build.
    setNormalisedOf(9, 0.75);
    setPlain(15, 3.);
    VellAdvancedOptionMenu* menu = reverb->getShapeMenu();
    ASSERT_NE(menu, nullptr) << "no shape menu after the type changed to the shaped one";
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->shownText(), "Hexagon");
    setPlain(15, 4.);
    // The getter returns null again, but the view is only hidden, not removed. That is why the
    // pointer taken earlier can still be used in the next two checks.
    EXPECT_EQ(reverb->getShapeMenu(), nullptr);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_FALSE(reverb->onOptionMenuWheel(menu, 1)) << "the hidden box steps the shape";
}

TEST_F(FXEffectPagesTest, ReverbGraphFollowsTheDampingAndTheRockerStepsTheType)
{
    auto* reverb = open<FXReverbController>(kFXReverb, reverbPage(), [this] { setPlain(15, 0.); });
    ASSERT_NE(reverb, nullptr);
    FXReverbFreqDisplay* graph = reverb->getResponseView();
    ASSERT_NE(graph, nullptr);
    // The graph takes the place of the custom view "LoHiPlot": from (10, 10), 120 wide and 40
    // high, so its right edge is 130 and its bottom 50.
    EXPECT_EQ(graph->getViewSize(), CRect(10, 10, 130, 50));
    setNormalisedOf(4, 0.25);
    setNormalisedOf(6, 0.75);
    // Different values for the two ends would reveal a swap of low and high.
    EXPECT_DOUBLE_EQ(graph->lowAmount, 0.25);
    EXPECT_DOUBLE_EQ(graph->highAmount, 0.75);

    // The rocker steps the type by its value, wrapping round.
    const double before =
        processor.controller().getParameterObject(moduleParam(15))->toPlain(normalisedOf(15));
    // The rocker is not part of the page. It only carries the tag and the value, and the page is
    // handed it directly through valueChanged.
    CKickButton rocker(CRect(), reverb, FXReverbController::kUIParamRockerSwitch);
    rocker.setValue(-1.f);
    reverb->valueChanged(&rocker);
    const auto* type = processor.controller().getParameterObject(moduleParam(15));
    // stepCount is the number of steps between the first and the last value, so the list has one
    // entry more.
    const double steps = type->getInfo().stepCount + 1.;
    // The step count is added because fmod keeps the sign of its first operand. From type 0 a step
    // of -1 gives fmod(-1 + steps, steps), which is steps - 1, the last type.
    EXPECT_DOUBLE_EQ(type->toPlain(normalisedOf(15)), std::fmod(before - 1. + steps, steps));

    // "BPM" on the pre-delay knob, second in its menu, switches beat sync.
    auto* preDelay = dynamic_cast<CControl*>(root->getView(2));
    ASSERT_NE(preDelay, nullptr);
    // Sync is switched off first, so the entry must start without a tick and choosing it must give
    // 1.
    setNormalisedOf(14, 0.);
    // createContextMenu hands over a reference, which owned takes without adding one, so the menu
    // is released at the end of the scope.
    auto menu = owned(reverb->createContextMenu(preDelay, CPoint(5, 5), CButtonState(kRButton)));
    ASSERT_TRUE(menu);
    CMenuItem* bpm = entryTitled(menu, "BPM");
    ASSERT_NE(bpm, nullptr);
    EXPECT_EQ(menu->getEntry(1), bpm);
    EXPECT_FALSE(bpm->isChecked());
    choose(bpm);
    EXPECT_EQ(normalisedOf(14), 1.);
}

// --- Equaliser -------------------------------------------------------------------------------------

UIViewNode eqPage()
{
    // The graph covers (10, 6) to (195, 92), so the test's click at (50, 40) lands on it.
    return view("CViewContainer").size(300, 200).add(view("EQDisplay").at(10, 6).size(185, 86));
}

TEST_F(FXEffectPagesTest, EQGraphFollowsTheBandsAndRemembersTheSpectrumSwitch)
{
    // These two are set before the build to show that the graph starts from the present values.
    // Index 6, set later, shows that it also follows changes. Gains run by band from index 5, and
    // 7 is the type of band 0.
    auto* eq = open<FXEQController>(kFXEQ, eqPage(), [this] {
        setNormalisedOf(5, 0.75);
        setNormalisedOf(7, 0.5);
    });
    ASSERT_NE(eq, nullptr);
    EQDisplay* graph = eq->getDisplay();
    ASSERT_NE(graph, nullptr);
    EXPECT_FLOAT_EQ(graph->band(0).gain, 0.75f);
    EXPECT_FLOAT_EQ(graph->band(0).type, 0.5f);
    setNormalisedOf(6, 0.25);
    EXPECT_FLOAT_EQ(graph->band(1).gain, 0.25f);
    EXPECT_FALSE(graph->showSpectrum);

    // A click on the graph switches the spectrum on; the next refresh remembers it.
    harness.click(CPoint(50, 40));
    EXPECT_TRUE(graph->showSpectrum);
    // The click changes only the graph's own flag. The page picks it up in animate and stores it
    // in a parameter, so getShowFFT must be read after this call.
    eq->animate();
    EXPECT_TRUE(eq->getShowFFT());
    EXPECT_EQ(
        processor.controller().getParamNormalized(eq->getParamIdForTag(FXEQController::kUIParamShowFFT)), 1.);
    // The two spectra must have the same length; which length is left open.
    EXPECT_EQ(graph->spectra[0].size(), graph->spectra[1].size());

    // A page made again starts with the spectrum shown.
    auto* again = new FXEQController(nullptr, &processor.controller(), 0, &description, &harness.runLoop());
    EXPECT_TRUE(again->getShowFFT());
    again->release();
}

// --- Hyper and bode ----------------------------------------------------------------------------------

TEST_F(FXEffectPagesTest, HyperAndDimensionKnobsSwitchIndependently)
{
    auto* hyper = open<FXHyperController>(
        kFXHyperD, view("CViewContainer")
                       .size(300, 200)
                       .add(view("VellKnob").at(0, 0).size(20, 20).attr("control-tag", "Wet"))
                       .add(view("VellKnob").at(30, 0).size(20, 20).attr("control-tag", "DimWet")));
    ASSERT_NE(hyper, nullptr);
    CControl* hyperKnob = hyper->getMixOrGainControl();
    CControl* dimension = hyper->getDimensionMixOrGainControl();
    ASSERT_NE(hyperKnob, nullptr);
    ASSERT_NE(dimension, nullptr);
    // Turns the page's own tag, such as 1001, into the id the controller knows the parameter by.
    const auto uiParam = [&](int32_t tag) { return hyper->getParamIdForTag(tag); };
    struct Case
    {
        int32_t uiTag;
        double value;
        int32_t hyperTag;
        int32_t dimensionTag;
    };
    // The rows build on one another, so their order matters. The knobs start at tags 1 and 8. The
    // first row moves only the dimension knob to 9, the second only the hyper knob to 6, and the
    // last two move them back one at a time. Each row also proves that the other knob stayed put.
    for (const Case c :
         {Case{1002, 1., 1, 9}, Case{1001, 1., 6, 9}, Case{1002, 0., 6, 8}, Case{1001, 0., 1, 8}}) {
        processor.controller().setParamNormalized(uiParam(c.uiTag), c.value);
        // The page is told directly as well, so the check does not rest on how the controller
        // passes on a change of these parameters.
        hyper->onParameterChanged(c.uiTag, c.value,
                                  processor.controller().getParameterObject(uiParam(c.uiTag)));
        EXPECT_EQ(hyperKnob->getTag(), c.hyperTag) << c.uiTag << " " << c.value;
        EXPECT_EQ(dimension->getTag(), c.dimensionTag) << c.uiTag << " " << c.value;
    }
}

TEST_F(FXEffectPagesTest, BodeOffersRetrigOnItsShiftKnob)
{
    auto* bode = open<FXBodeController>(
        kFXBode, view("CViewContainer")
                     .size(300, 200)
                     .add(view("VellKnob").at(0, 0).size(20, 20).attr("control-tag", "Shift"))
                     .add(view("VellKnob").at(30, 0).size(20, 20).attr("control-tag", "Wet")));
    ASSERT_NE(bode, nullptr);
    // Starts switched on, so this test covers the ticked entry and the way back to 0.
    setNormalisedOf(13, 1.);
    auto menu = owned(bode->createContextMenu(root->getView(0), CPoint(5, 5), CButtonState(kRButton)));
    ASSERT_TRUE(menu);
    CMenuItem* retrig = entryTitled(menu, "Retrig");
    ASSERT_NE(retrig, nullptr);
    EXPECT_EQ(menu->getEntry(1), retrig);
    EXPECT_TRUE(retrig->isChecked());
    choose(retrig);
    EXPECT_EQ(normalisedOf(13), 0.);

    // The same page gives the wet knob a menu without the entry, so the choice depends on the
    // control clicked and not only on the effect.
    auto other = owned(bode->createContextMenu(root->getView(1), CPoint(5, 5), CButtonState(kRButton)));
    ASSERT_TRUE(other);
    EXPECT_EQ(entryTitled(other, "Retrig"), nullptr);
}

// --- Compressor --------------------------------------------------------------------------------------

UIViewNode compressorPage()
{
    // Later tests count on this order: view 0 is the meter, 1 the lower ratio, 2 the cover, 3 the
    // ratio knob and 4 the wet knob.
    return view("CViewContainer")
        .size(300, 200)
        .add(view("CompMeter").at(0, 0).size(240, 60).attr("control-tag", "Editor1002"))
        .add(view("VellKnob").at(0, 70).size(20, 20).attr("control-tag", "RatioBelow"))
        .add(view("VellKickButton").at(0, 100).size(100, 50).attr("custom-view-name", "multiband_blackout"))
        .add(view("VellKnob").at(120, 70).size(20, 20).attr("control-tag", "Shift"))
        .add(view("VellKnob").at(150, 70).size(20, 20).attr("control-tag", "Wet"));
}

TEST_F(FXEffectPagesTest, CompressorBlackoutAndMeterFollowMultiband)
{
    auto* comp = open<FXCompressorController>(kFXComp, compressorPage(), [this] { setNormalisedOf(7, 0.); });
    ASSERT_NE(comp, nullptr);
    CompMeter* meter = comp->getMeter();
    ASSERT_NE(meter, nullptr);
    ASSERT_NE(comp->getMultibandBlackout(), nullptr);
    ASSERT_NE(comp->getRatioBelowControl(), nullptr);
    // The cover and the lower ratio knob are opposites: in single band the cover shows and the
    // knob is hidden, and multiband swaps them.
    EXPECT_TRUE(comp->getMultibandBlackout()->isVisible());
    EXPECT_FALSE(comp->getRatioBelowControl()->isVisible());
    EXPECT_FALSE(meter->multiband);
    // The meter keeps a float copy of the module's parameters under the same indexes. The double
    // is narrowed before the comparison, so the two can be exactly equal.
    EXPECT_EQ(meter->params[18], float(normalisedOf(18)));

    // Clicks on the cover change nothing.
    const double ratio = normalisedOf(3);
    // The cover is a button and reports to the page like any control, so the page has to recognise
    // it and ignore it.
    comp->valueChanged(comp->getMultibandBlackout());
    EXPECT_EQ(normalisedOf(3), ratio);

    setNormalisedOf(7, 1.);
    EXPECT_TRUE(meter->multiband);
    EXPECT_FALSE(comp->getMultibandBlackout()->isVisible());
    EXPECT_TRUE(comp->getRatioBelowControl()->isVisible());

    // A drag on band 0's ratio zone edits that ratio.
    setNormalisedOf(18, 0.2);
    // The zones of the meter depend on the thresholds, so these are fixed to make the point (230,
    // 50) belong to a known zone.
    meter->thresholds = {-20.f, -20.f, -20.f};
    CPoint at(230., 50.);
    // Checked before the drag, so that a change of layout fails here and not as a puzzling ratio
    // below.
    ASSERT_EQ(meter->hitTestParam(at, false), 18);
    meter->onMouseDown(at, CButtonState(kLButton));
    CPoint up(230., 6.);
    meter->onMouseMoved(up, CButtonState(kLButton));
    meter->onMouseUp(up, CButtonState());
    // The drag goes straight up from y 50 to y 6. Those 44 pixels raise the value by 0.2, from 0.2
    // to 0.4, which is 1/220 a pixel.
    EXPECT_NEAR(normalisedOf(18), 0.4, 1e-6);
}

TEST_F(FXEffectPagesTest, CompressorClipReportLightsTheLampAndIsCleared)
{
    auto* comp = open<FXCompressorController>(kFXComp, compressorPage(), [this] { setNormalisedOf(7, 1.); });
    ASSERT_NE(comp, nullptr);
    const NorvaDSPSharedData* shared = processor.controller().getDSPSharedData();
    ASSERT_NE(shared, nullptr);
    ASSERT_FALSE(shared->rackMeters[0].empty());
    // The record is reached as an untyped pointer, and the cast is right only because the first
    // module on bus 0 is the compressor inserted above. Constness is dropped so that the test can
    // write levels in the processor's place.
    auto* record = static_cast<CompMeterData*>(const_cast<void*>(shared->rackMeters[0][0]));
    ASSERT_NE(record, nullptr);
    record->clip = 1.f;
    // Levels are linear and the meter shows decibels: 20 * log10(0.1) is -20. Zero has no finite
    // logarithm, and an infinite level is no use for drawing, so both must come out as kSilentDb.
    // The threshold is in decibels already and passes unchanged.
    record->inputLevel[0] = 0.1f;
    record->inputLevel[1] = 0.f;
    record->outputLevel[2] = INFINITY;
    record->threshold[0] = -12.f;
    comp->animate();
    CompMeter* meter = comp->getMeter();
    EXPECT_EQ(meter->clipFlash, 1);
    EXPECT_NEAR(meter->barLevels[0], -20.f, 1e-4);
    EXPECT_EQ(meter->barLevels[1], CompMeter::kSilentDb);
    EXPECT_EQ(meter->markerLevels[2], CompMeter::kSilentDb);
    EXPECT_EQ(meter->thresholds[0], -12.f);
    // Once time has moved on, the second refresh must find the report cleared in the shared record
    // itself and put the lamp out.
    harness.advance(5);
    comp->animate();
    EXPECT_EQ(record->clip, 0.f) << "the processor cleared the clip report";
    EXPECT_EQ(meter->clipFlash, 0);
}

// The ratio knob offers "Limiter Latency Comp.", the wet knob "Compensated Wet/Dry" only while
// multiband, both second in their menus; a modulation source dropped on a zone of the meter goes to
// the parameter of that zone.
TEST_F(FXEffectPagesTest, CompressorOffersLatencyAndWetDryEntriesAndTakesSourcesOnTheMeter)
{
    auto* comp = open<FXCompressorController>(kFXComp, compressorPage(), [this] { setNormalisedOf(7, 1.); });
    ASSERT_NE(comp, nullptr);
    // The view is a child index of the page. A row without a title means that the entry must not
    // be offered: the wet knob appears twice, with multiband on and off.
    const struct
    {
        int32_t view;
        double multiband;
        const char* title;
        int32_t toggled;
    } cases[] = {
        {3, 1., "Limiter Latency Comp.", VellComp::kParamLimiterLatencyComp},
        {4, 1., "Compensated Wet/Dry", VellComp::kParamCompensatedWetDry},
        {4, 0., nullptr, VellComp::kParamCompensatedWetDry},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.view << " " << c.multiband);
        // Set before the menu is made, because the entries are chosen from the state at that
        // moment.
        setNormalisedOf(VellComp::kParamMultiband, c.multiband);
        setNormalisedOf(c.toggled, 0.);
        auto menu = owned(
            comp->createContextMenu(root->getView(uint32_t(c.view)), CPoint(5, 5), CButtonState(kRButton)));
        ASSERT_TRUE(menu);
        if (!c.title) {
            EXPECT_EQ(entryTitled(menu, "Compensated Wet/Dry"), nullptr);
            continue;
        }
        CMenuItem* item = entryTitled(menu, c.title);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(menu->getEntry(1), item);
        EXPECT_FALSE(item->isChecked());
        choose(item);
        EXPECT_EQ(normalisedOf(c.toggled), 1.);
    }

    // The last row of the table left the compressor in single band, where the meter would refuse
    // the drop.
    setNormalisedOf(VellComp::kParamMultiband, 1.);
    // Fires the idle loop and then asks for the waiting messages, which brings the controller up
    // to date with the processor. It is needed before the drop and again before the routing is
    // read.
    const auto poll = [this] {
        processor.idleLoop->fire();
        processor.controller().messageSender().sendPollForMessages();
    };
    poll();  // the processor's new destination list
    CompMeter* meter = comp->getMeter();
    meter->thresholds = {-20.f, -20.f, -20.f};
    const CPoint ratioOfBand0(230., 50.);
    ASSERT_EQ(meter->hitTestParam(ratioOfBand0, false), 18);
    const auto source = ModSourceDragInfo::encode(5);
    // The drag starts at (280, 150), outside the 240 by 60 meter, and ends on the ratio zone of
    // band 0.
    EXPECT_EQ(harness.dragBinary(source, CPoint(280., 150.), ratioOfBand0), DragOperation::Copy);
    poll();
    // The slot the new routing lands in is not fixed, so all 64 are searched for one that has both
    // this destination and source 5.
    bool routed = false;
    for (int32_t slot = 0; slot < 64; ++slot)
        routed = routed || (processor.controller().getModSlotDestinationID(slot) == moduleParam(18) &&
                            modSlotRouting(processor.controller().getDSPSharedData(), slot).main == 5);
    EXPECT_TRUE(routed);
    // Single band: the meter takes no sources.
    setNormalisedOf(VellComp::kParamMultiband, 0.);
    EXPECT_EQ(harness.dragBinary(source, CPoint(280., 150.), ratioOfBand0), DragOperation::None);
    // The processor lives on after this test, so the last step is taken back.
    processor.controller().getUndoManager().undo();
}

// --- Convolution -----------------------------------------------------------------------------------

UIViewNode convPage(const char* embedClass)
{
    // The class of the embed button is a parameter because a button that holds its state and one
    // that springs back report a press differently. The display covers (161, 7) to (311, 49).
    return view("CViewContainer")
        .size(400, 200)
        .add(view("VellAdvancedOptionMenu").at(0, 0).size(100, 20).attr("control-tag", "Editor1002"))
        .add(view(embedClass).at(0, 30).size(20, 20).attr("custom-view-name", "EmbedButton"))
        .add(view("IRDisplay").at(161, 7).size(150, 42));
}

// Adds what the convolution page needs: a log of the alerts, direct access to the impulse record
// and, on request, a folder of impulses. Tests must call openConv first, since setRecord writes
// through the pointer it sets.
struct FXConvPageTest : FXEffectPagesTest
{
    FXConvController* openConv(const char* embedClass = "VellOnOffButton")
    {
        conv = open<FXConvController>(kFXConv, convPage(embedClass));
        processor.controller().addDialogPresenter(&alerts);
        // This points at the live record, not at a copy. The tests write an impulse state through
        // it, and after a load they read the result from the same place.
        record = conv ? const_cast<VellConv::DisplayRecord*>(conv->getIRRecord()) : nullptr;
        return conv;
    }
    ~FXConvPageTest() override
    {
        // The controller holds the address of a member of this fixture, so it has to let go before
        // the members are destroyed.
        processor.controller().removeDialogPresenter(&alerts);
        // The folder is set only by makeImpulseFolders, so tests that did not call it leave the
        // preference alone. The path is put back before the folder it pointed to is deleted.
        if (!folder.empty()) {
            Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, presetsBefore);
            MenuData::markAllChanged();
            std::filesystem::remove_all(folder);
        }
    }
    // Changes the record only. The page shows the new state after updateContentMenu, or after the
    // hook that runs before its menu opens.
    void setRecord(const std::string& path, bool embeddable, bool embedded, int64_t bytes, int32_t error = 0)
    {
        // snprintf cuts a path that is too long for the field and still ends it with a zero.
        std::snprintf(record->name, sizeof(record->name), "%s", path.c_str());
        record->embeddable = embeddable;
        record->embedded = embedded;
        record->byteSize = bytes;
        record->fileError = error;
    }
    // The undo history belongs to the shared controller and need not be empty, so tests compare
    // the count before and after an action.
    size_t steps() { return processor.controller().getUndoManager().size(); }
    // A presets folder whose "Impulses" hold Rooms/A, B and C; beside it a folder of two sound
    // files and a text, and one of a single sound file. Restored and removed with the test.
    void makeImpulseFolders()
    {
        folder = testsupport::scratchDir() / "conv_impulses";
        for (const char* sub : {"Multisamples", "Presets", "Samples", "Skins/Default", "System", "Tables"})
            std::filesystem::create_directories(folder / "content" / sub);
        // Has to be read before the next line overwrites it, as the destructor puts this value
        // back.
        presetsBefore = Prefs::instance().getString(Prefs::Text::NorvaPresetsPath);
        Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, (folder / "content").string() + "/");
        for (const auto& file :
             {"content/Impulses/Rooms/A.wav", "content/Impulses/Rooms/B.wav", "content/Impulses/Rooms/C.wav",
              "outside/X.wav", "outside/Y.wav", "lonely/Only.wav"}) {
            std::filesystem::create_directories((folder / file).parent_path());
            // Makes 0.05 seconds of mono noise at 48000 Hz, 2400 samples, with a fade at the end.
            // The sox program has to be installed; its messages are dropped, so a failure shows
            // only as a status other than 0. The paths are quoted for the shell.
            ASSERT_EQ(std::system(("sox -n -r 48000 -c 1 '" + (folder / file).string() +
                                   "' synth 0.05 whitenoise fade q 0 0.05 0.04 2>/dev/null")
                                      .c_str()),
                      0);
        }
        // A text under a sound file's extension: stepping through this folder must pass over it,
        // which the name alone would not bring about.
        std::ofstream(folder / "outside" / "Z notes.wav") << "not a sound";
        // Tells the menu data that the folder behind them has changed. The same call follows each
        // later change to the folder or to its path.
        MenuData::markAllChanged();
    }
    std::string at(const char* file) const { return (folder / file).string(); }

    FXConvController* conv = nullptr;
    VellConv::DisplayRecord* record = nullptr;
    page_test::AlertLog alerts;
    std::filesystem::path folder;
    std::string presetsBefore;
};

TEST_F(FXConvPageTest, EmbeddingIsRefusedAbove64MiBAndForMissingFiles)
{
    ASSERT_NE(openConv(), nullptr);
    ASSERT_NE(record, nullptr);
    struct Case
    {
        const char* path;
        bool embedded;
        int64_t bytes;
        const char* alert;
    };
    // 64 MiB is 67108864 bytes: exactly that many may be embedded, one more may not. Switching
    // embedding on does not ask for the file, so the second row passes with a path that does not
    // exist. Switching it off does, because the preset would then depend on that file.
    const Case cases[] = {
        {"/no/such/impulse.wav", false, 67108865,
         "Error: The samples are too large to embed. The maximum embeddable size is 64 MB."},
        {"/no/such/impulse.wav", false, 67108864, nullptr},
        {"/no/such/impulse.wav", true, 1000, "Error: Some of the sample files no longer exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Emptied for each row, so that the count of one below belongs to this row alone.
        alerts.clear();
        setRecord(c.path, true, c.embedded, c.bytes);
        const size_t before = steps();
        conv->toggleEmbedContent();
        if (c.alert) {
            ASSERT_EQ(alerts.shown.size(), 1u);
            EXPECT_EQ(alerts.shown[0], c.alert);
            // A refused change must not leave a step in the undo history that would undo nothing.
            EXPECT_EQ(steps(), before);
        } else {
            EXPECT_TRUE(alerts.shown.empty());
            EXPECT_EQ(steps(), before + 1);
        }
    }
    // A load is one step too.
    const size_t before = steps();
    // The step is counted even though there is no such file.
    conv->loadIR("/no/such/other.wav");
    EXPECT_EQ(steps(), before + 1);
}

TEST_F(FXConvPageTest, MenuShowsTheImpulseStateAndTheDisplayTakesSoundFiles)
{
    ASSERT_NE(openConv(), nullptr);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(conv->getImpulseMenu(), nullptr);
    ASSERT_NE(conv->getEmbedButton(), nullptr);
    ASSERT_NE(conv->getIRDisplay(), nullptr);

    // The last argument is a file error. The record still says embeddable, so it is the error that
    // hides the button below.
    setRecord("/some/folder/Hall A.wav", true, false, 1000, 2);
    conv->updateContentMenu();
    // The menu shows the bare name, without the folder and the extension.
    EXPECT_EQ(conv->getImpulseMenu()->shownText(), "Hall A");
    EXPECT_EQ(conv->getImpulseMenu()->getBackColor(), conv->getUIColor("_ContentMenuBackMissing"));
    // An overlay with alpha 0 draws nothing; it stands for an impulse that is not embedded.
    EXPECT_EQ(conv->getImpulseMenu()->getOverlayColor(), CColor(255, 255, 255, 0));
    EXPECT_FALSE(conv->getEmbedButton()->isVisible()) << "a missing impulse cannot be embedded";

    // A long name shows its first 47 bytes, cut before a character that would not fit whole (seen
    // on a menu wide enough to show it unshortened).
    const CRect narrow = conv->getImpulseMenu()->getViewSize();
    conv->getImpulseMenu()->setViewSize(CRect(0, 0, 2000, 20));
    // The 45 letters and the first two-byte character make exactly 47 bytes. The second such
    // character would need bytes 48 and 49, so it is left out whole.
    setRecord("/some/folder/" + std::string(45, 'a') + "\xC3\xA9\xC3\xA9 Hall.wav", true, false, 1000);
    conv->updateContentMenu();
    EXPECT_EQ(conv->getImpulseMenu()->shownText(), std::string(45, 'a') + "\xC3\xA9");
    conv->getImpulseMenu()->setViewSize(narrow);

    setRecord("/some/folder/Hall A.wav", true, true, 1000);
    conv->updateContentMenu();
    EXPECT_TRUE(conv->getEmbedButton()->isVisible());
    EXPECT_EQ(conv->getEmbedButton()->getValue(), 1.f);
    EXPECT_EQ(conv->getImpulseMenu()->getOverlayColor(), conv->getUIColor("_ContentMenuBackEmbedded"));

    // Sound files by their extension, in any case; others and folders are refused.
    const CPoint over(200, 25);
    const size_t before = steps();
    // There is no such file, so it is the extension that decides whether the drop is taken. A
    // taken drop loads the impulse and adds one step; the refused one below adds none.
    EXPECT_EQ(harness.dropFiles({"/x/Room.WAV"}, {over}), DragOperation::Copy);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(harness.dropFiles({"/x/Room.mp3"}, {over}), DragOperation::None);
    EXPECT_EQ(steps(), before + 1);

    // The envelope reaches the display once it changes.
    record->envelope[10] = 0.5f;
    // A value that is not a number must not break the drawing: the whole envelope still comes out
    // as a single path.
    record->envelope[11] = NAN;
    conv->animate();
    EXPECT_EQ(conv->getIRDisplay()->getFrameCount(), 256);
    RecordingDrawContext context(CRect(0, 0, 400, 200));
    conv->getIRDisplay()->draw(&context);
    EXPECT_EQ(context.recordsOf(DrawRecord::Op::Path).size(), 1u);
}

// Loads of sox-made impulses and an embedding change reach the processor's record; each undo and
// redo gives back the path and the embed flag it found.
TEST_F(FXConvPageTest, LoadsAndEmbeddingUndoAndRedoToThePathAndFlagTheyFound)
{
    ASSERT_NE(openConv(), nullptr);
    ASSERT_NE(record, nullptr);
    // This local folder hides the fixture's member of the same name. The member stays empty, so
    // the destructor leaves the preferences alone and the test removes its folder itself.
    const std::filesystem::path folder = testsupport::scratchDir() / "conv_undo";
    std::filesystem::create_directories(folder);
    const std::string hall = (folder / "Hall.wav").string();
    const std::string room = (folder / "Room.wav").string();
    for (const std::string& file : {hall, room})
        ASSERT_EQ(std::system(("sox -n -r 48000 -c 2 -b 24 '" + file +
                               "' synth 0.25 whitenoise fade q 0 0.25 0.24 gain -6 2>/dev/null")
                                  .c_str()),
                  0);
    UndoManager& undo = processor.controller().getUndoManager();
    // Emptied so that the count of three further down is exact: two loads and one embedding.
    undo.clear();
    struct Seen
    {
        std::string path;
        bool embedded;
        bool operator==(const Seen&) const = default;
    };
    // Reads the record anew at each call and copies the name, so results taken at different times
    // can be compared.
    const auto seen = [&] { return Seen{std::string(record->name), record->embedded}; };

    conv->loadIR(hall);
    EXPECT_EQ(seen(), (Seen{hall, false}));
    EXPECT_EQ(record->fileError, 0);
    EXPECT_TRUE(record->embeddable);
    conv->loadIR(room);
    EXPECT_EQ(seen(), (Seen{room, false}));
    conv->toggleEmbedContent();
    EXPECT_EQ(seen(), (Seen{room, true}));
    ASSERT_EQ(undo.size(), 3u);

    // Only two of the three steps are undone: first the embedding, which leaves Room not embedded,
    // then the load of Room, which brings Hall back. The redo below starts from there and repeats
    // both.
    const Seen back[] = {{room, false}, {hall, false}};
    for (const Seen& expected : back) {
        undo.undo();
        EXPECT_EQ(seen(), expected) << expected.path;
    }
    const Seen forward[] = {{room, false}, {room, true}};
    for (const Seen& expected : forward) {
        undo.redo();
        EXPECT_EQ(seen(), expected) << expected.path;
    }
    std::filesystem::remove_all(folder);
}

// The rocker steps through the "Impulses" menu with wrap-around (from no impulse +1 is the first
// and −1 the last), and from outside that folder through the sound files of the impulse's own
// folder; a folder without another sound file keeps the impulse, an empty menu says so.
TEST_F(FXConvPageTest, TheRockerStepsThroughTheImpulsesMenuOrTheImpulsesOwnFolder)
{
    ASSERT_NE(openConv(), nullptr);
    ASSERT_NE(record, nullptr);
    makeImpulseFolders();
    const std::string a = at("content/Impulses/Rooms/A.wav"), c = at("content/Impulses/Rooms/C.wav");
    const std::string x = at("outside/X.wav"), y = at("outside/Y.wav"), only = at("lonely/Only.wav");
    // Each row writes its own starting impulse, so the rows do not depend on one another. The
    // folder outside holds X, Y and the text: from Y a step up passes over the text and wraps to
    // X. A file alone in its folder wraps to itself.
    const struct
    {
        const char* what;
        std::string from;
        float step;
        std::string to;
    } cases[] = {
        {"none, up", "", 1.f, a},
        {"none, down", "", -1.f, c},
        {"last, up", c, 1.f, a},
        {"first, down", a, -1.f, c},
        {"outside, up", x, 1.f, y},
        {"outside, up past the text", y, 1.f, x},
        {"alone in its folder", only, 1.f, only},
    };
    CKickButton rocker(CRect(), conv, FXConvController::kUIParamImpulseRockerSwitch);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setRecord(c.from, true, false, 1000);
        rocker.setValue(c.step);
        conv->valueChanged(&rocker);
        // Read from the record and not from the menu, so it proves that the step really loaded the
        // file.
        EXPECT_EQ(std::string(record->name), c.to);
    }
    // Only the subfolder goes. "Impulses" itself stays but is empty, so the rebuilt menu has
    // nothing to step to.
    std::filesystem::remove_all(folder / "content" / "Impulses" / "Rooms");
    MenuData::markAllChanged();
    setRecord("", true, false, 0);
    rocker.setValue(1.f);
    conv->valueChanged(&rocker);
    EXPECT_EQ(conv->getImpulseMenu()->shownText(), "Error: no path");
}

// The impulse menu: the folder's files, then "Load IR..." (a file selector whose choice loads),
// then "Embed in Preset" ticked by the record, only while the impulse can be embedded.
TEST_F(FXConvPageTest, TheImpulseMenuListsTheFolderThenLoadIRAndEmbedding)
{
    ASSERT_NE(openConv(), nullptr);
    ASSERT_NE(record, nullptr);
    makeImpulseFolders();
    VellAdvancedOptionMenu* menu = conv->getImpulseMenu();
    ASSERT_NE(menu, nullptr);
    // Writes the menu as one line: "-" is a separator, "*" follows a ticked title and "|" ends
    // each entry, so one comparison checks order, separators and ticks.
    const auto titles = [&] {
        std::string text;
        for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
            CMenuItem* item = menu->getEntry(i);
            text +=
                item->isSeparator() ? std::string("-") : item->getTitle() + (item->isChecked() ? "*" : "");
            text += "|";
        }
        return text;
    };
    setRecord(at("content/Impulses/Rooms/B.wav"), true, true, 1000);
    conv->onOptionMenuPrePopup(menu);
    EXPECT_EQ(titles(), "Rooms|-|Load IR...|-|Embed in Preset*|");
    ASSERT_NE(menu->getEntry(0)->getSubmenu(), nullptr);
    // The subfolder becomes a submenu with its three files A, B and C.
    EXPECT_EQ(menu->getEntry(0)->getSubmenu()->getNbEntries(), 3);
    setRecord(at("content/Impulses/Rooms/B.wav"), false, false, 1000);
    conv->onOptionMenuPrePopup(menu);
    // The separator in front of the embedding entry goes with it, so the menu does not end in a
    // bare line.
    EXPECT_EQ(titles(), "Rooms|-|Load IR...|");

    // Answers in place of the real file selector. It lives in the test's folder and is destroyed
    // before the fixture deletes that folder.
    testsupport::FakeZenity zenity{folder / "bin"};
    auto loop = makeOwned<PollRunLoop>();
    // The frame needs this loop before the entry is chosen, because the selector's answer comes in
    // later through it.
    harness.frame().setRunLoop(loop);
    testsupport::FakeZenity::showSelectorsOf(harness.platform());
    // The answer is laid ready before the selector is opened.
    zenity.answer(at("outside/Y.wav"));
    const size_t before = steps();
    choose(entryTitled(menu, "Load IR..."));
    // Choosing the entry only opens the selector, so the loop is run until the record holds the
    // chosen path.
    ASSERT_TRUE(testsupport::FakeZenity::runUntil(
        *loop, [&] { return std::string(record->name) == at("outside/Y.wav"); }));
    EXPECT_EQ(steps(), before + 1);
}

TEST_F(FXConvPageTest, AKickEmbedButtonTogglesOncePerPress)
{
    ASSERT_NE(openConv("VellKickButton"), nullptr);
    ASSERT_NE(record, nullptr);
    setRecord("/no/such/impulse.wav", true, false, 1000);
    auto* button = conv->getEmbedButton();
    ASSERT_NE(button, nullptr);
    const size_t before = steps();
    // One press of a kick button arrives as two changes, to 1 and back to 0. If the page acted on
    // both, the second would take the first back and there would be two steps; it must act on one
    // of them only.
    button->setValue(1.f);
    conv->valueChanged(button);
    button->setValue(0.f);
    conv->valueChanged(button);
    EXPECT_EQ(steps(), before + 1);
}

}  // namespace fx_effect_pages_test
