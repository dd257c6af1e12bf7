// The effect pages and the rack as the product draws them, from the product's templates with the
// default skin's art on a controller connected to a processor, against their golden images: the
// multiband compressor with levels, the equaliser with its spectrum and the convolution with a
// missing impulse; the distortion as an X-Shaper and as an Overdrive of eight stages and the FX
// filter with its spectrum; the rack page with a three-band splitter, plain and expanded.
#include "resources/uidesc/NorvaDescription.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/Effects/VellComp.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/GUI/FX/CompMeter.h"
#include "source/GUI/FX/DistDisplay.h"
#include "source/GUI/FX/EQDisplay.h"
#include "source/GUI/FX/FXCompressorController.h"
#include "source/GUI/FX/FXConvController.h"
#include "source/GUI/FX/FXDistortionController.h"
#include "source/GUI/FX/FXEQController.h"
#include "source/GUI/FX/FXFilterController.h"
#include "source/GUI/FX/FXHyperController.h"
#include "source/GUI/FX/FXReverbController.h"
#include "source/GUI/FX/FXModuleFactory.h"
#include "source/GUI/FX/FXModulePages.h"
#include "source/GUI/FX/FXRackController.h"
#include "source/GUI/Views/FilterDisplay.h"
#include "tests/GUI/PageAnswerForwarder.h"
#include "tests/GUI/PageFixture.h"
#include "tests/GUI/PanelImages.h"

#include <cmath>
#include <functional>
#include <cstdio>

namespace fx_page_goldens_test {

using namespace vgui;
using vgui::testing::RgbaImage;

// Draws effect pages from the parsed product description and compares the pictures with golden
// images. For single effects, openModule() puts one module on bus 0 and builds its page; the test
// then sets parameters or writes display data, calls animate(), and collects panel() pictures that
// are stacked into one golden per test. The rack test builds its views through an editor
// controller instead. The processor and the description are shared by the suite, so the destructor
// has to leave the buses, the undo history and the editor list empty of this test's traces.
constexpr vst3::ParamID kFXBase = 300000000;

// Buses are 100000 apart and positions 1000 apart, so bus 0, position 1, index 7 gives 300001007.
// An index must stay below 1000 and a position below 100, or the id runs into the next module or
// bus.
vst3::ParamID fxParamOf(int32_t bus, int32_t position, int32_t index)
{
    return kFXBase + static_cast<vst3::ParamID>(bus * 100000 + position * 1000 + index);
}

// A spectrum of 2048 bins falling from -20 dB with a ripple, in both channels.
SpectrumPair rippledSpectrum()
{
    // The slope runs from -20 dB at bin 0 to about -61 dB at bin 2047, with a ripple of 6 dB
    // either way that repeats about every 126 bins. Fixed data keeps the picture the same on every
    // run.
    SpectrumPair spectra;
    for (auto& channel : spectra) {
        channel.resize(2048);
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] =
                -20.f - 0.02f * static_cast<float>(i) + 6.f * std::sin(0.05f * static_cast<float>(i));
    }
    return spectra;
}

struct FXPageGoldensTest : ::testing::Test
{
    static void SetUpTestSuite()
    {
        shared = new ConnectedProcessor;
        registerNorvaViewCreators();
        sharedDescription = new UIDescription;
        // Installed before parsing, so that the description has the skin's art at hand for its
        // bitmaps.
        sharedDescription->setBitmapCreator(panel_images::skinArtBitmap);
        EXPECT_TRUE(sharedDescription->parse(writeNorvaDescription()));
    }
    static void TearDownTestSuite()
    {
        // The reverse of the order in which they were made.
        delete sharedDescription;
        sharedDescription = nullptr;
        delete shared;
        shared = nullptr;
    }
    FXPageGoldensTest() { processor.controller().addEditor(&forwarder); }
    ~FXPageGoldensTest() override
    {
        // The page goes first, while the modules it shows still exist. The forwarder is a member
        // of this test, so it must leave the shared controller before it is destroyed.
        close();
        processor.controller().removeEditor(&forwarder);
        processor.controller().getUndoManager().clear();
        clearBuses();
    }

    // Takes down the open page from the outside in: the forwarder loses its pointer, the view
    // leaves the frame, and only then is the page controller released, since the view was built on
    // it. Calling it with nothing open is harmless, which lets openModule() and the destructor
    // call it unconditionally.
    void close()
    {
        forwarder.page = nullptr;
        if (root)
            harness.frame().removeView(root, true);
        root = nullptr;
        page.reset();
    }
    void clearBuses()
    {
        for (int32_t bus = 0; bus < 3; ++bus)
            while (processor.controller().getNumFXModules(bus) > 0)
                processor.controller().removeFXModule(bus, 0, true);
    }
    // The page of a module of the type alone on bus 0.
    // `before` runs between the insert and the page's making.
    template <class Page>
    Page* openModule(int32_t fxType, const std::function<void()>& before = {})
    {
        // The old page must go before clearBuses() removes the module it was built for.
        close();
        clearBuses();
        EXPECT_TRUE(processor.controller().insertFXModule(0, 0, fxType, true, nullptr));
        // The caller can set parameters here that the page should already find when it is made, as
        // the reverb test does with its type.
        if (before)
            before();
        // adopt() takes over the reference that the new object is born with, so the page is freed
        // when the pointer is reset.
        page = vst3::IPtr<FXModuleSubController>::adopt(
            makeFXModulePage(fxType, nullptr, &processor.controller(), 0, &description, &harness.runLoop()));
        // The template comes from the module's type, and the page acts as the controller for the
        // views made from it.
        CView* view = description.createView(fxModuleKind(fxType)->templateName, page.get());
        EXPECT_NE(view, nullptr) << description.getCreateError();
        if (!view)
            return nullptr;
        root = view->asViewContainer();
        harness.add(root);
        forwarder.page = page.get();
        // Null if the factory made a page of another class; a failed view gives null too, so
        // callers assert on the result.
        return dynamic_cast<Page*>(page.get());
    }
    // Valid only while the module under test is the first on bus 0, as openModule() arranges.
    vst3::ParamID idOf(int32_t index) { return fxParamOf(0, 0, index); }
    // Takes a value from 0 to 1, whereas setPlain() takes the parameter's own units, such as mode
    // 11.
    void setNormalized(vst3::ParamID id, double value)
    {
        processor.controller().setParamNormalized(id, value);
    }
    void setPlain(vst3::ParamID id, double plain) { processor.edit(id, plain); }
    void setCount(vst3::ParamID id, int32_t count)
    {
        vst3::Parameter* parameter = processor.controller().getParameterObject(id);
        // In a helper this assertion ends only the helper; the calling test goes on, already
        // marked as failed.
        ASSERT_NE(parameter, nullptr) << id;
        setNormalized(id, FXSplitControllerBase::normalizedModuleCount(parameter, count));
    }
    void poll()
    {
        // The idle loop runs first, then the controller asks for messages, so an edit's results
        // are in place before the picture.
        processor.idleLoop->fire();
        processor.controller().messageSender().sendPollForMessages();
    }
    RgbaImage panel() { return panel_images::viewImage(harness, root); }

    static inline ConnectedProcessor* shared = nullptr;
    static inline UIDescription* sharedDescription = nullptr;
    // Bound when the fixture is constructed, so SetUpTestSuite() must have run by then.
    ConnectedProcessor& processor = *shared;
    UIDescription& description = *sharedDescription;
    // Declared before the page and the editor and so destroyed after them, because the page
    // controllers are handed its run loop.
    vgui::testing::FrameHarness harness{{1190., 700.}};
    vst3::IPtr<FXModuleSubController> page;
    // Used by the rack test only. close() does not reset it, so it outlives the views built on it.
    std::unique_ptr<page_test::EditorController> editor;
    CViewContainer* root = nullptr;
    PageAnswerForwarder forwarder;
};

TEST_F(FXPageGoldensTest, TheCompressorEqualiserAndConvolutionPages)
{
    std::vector<RgbaImage> pages;

    auto* comp = openModule<FXCompressorController>(kFXComp);
    ASSERT_NE(comp, nullptr);
    // In single-band mode the cover leaves threshold, ratio, attack, release and makeup free.
    CView* cover = comp->getMultibandBlackout();
    ASSERT_NE(cover, nullptr);
    EXPECT_TRUE(cover->isVisible());
    CViewContainer* coverParent = cover->getParentView()->asViewContainer();
    int32_t knobsBeside = 0;
    for (uint32_t i = 0; i < coverParent->getNbViews(); ++i) {
        auto* control = dynamic_cast<CControl*>(coverParent->getView(i));
        // The tag range is inclusive at both ends and picks out the five knobs among the cover's
        // siblings.
        if (control && control->getTag() >= VellComp::kParamThresh &&
            control->getTag() <= VellComp::kParamMakeup) {
            ++knobsBeside;
            EXPECT_FALSE(control->getViewSize().rectOverlap(cover->getViewSize())) << control->getTag();
        }
    }
    // Without this count the loop would also pass if it found no knobs at all.
    EXPECT_EQ(knobsBeside, 5);
    setNormalized(idOf(VellComp::kParamMultiband), 1.);
    // The record for bus 0, position 0. The test writes levels straight into it instead of playing
    // sound, which makes the meters repeatable.
    auto* record = static_cast<CompMeterData*>(
        const_cast<void*>(processor.controller().getDSPSharedData()->rackMeters[0][0]));
    ASSERT_NE(record, nullptr);
    const float inputs[3] = {0.5f, 0.2f, 0.05f}, outputs[3] = {0.3f, 0.15f, 0.05f};
    for (int32_t band = 0; band < 3; ++band) {
        record->inputLevel[band] = inputs[band];
        record->outputLevel[band] = outputs[band];
        // Gives -18, -12 and -6 for the three bands.
        record->threshold[band] = -18.f + 6.f * static_cast<float>(band);
    }
    // Carries the record to the meter, so it has to follow the writes above.
    comp->animate();
    ASSERT_TRUE(comp->getMeter()->multiband);
    pages.push_back(panel());

    auto* eq = openModule<FXEQController>(kFXEQ);
    ASSERT_NE(eq, nullptr);
    setNormalized(idOf(5), 0.8);
    setNormalized(idOf(6), 0.3);
    eq->animate();
    // Set after animate(), so that call cannot replace the made-up spectrum before the picture is
    // taken.
    eq->getDisplay()->showSpectrum = true;
    eq->getDisplay()->spectra = rippledSpectrum();
    eq->getDisplay()->invalid();
    pages.push_back(panel());

    auto* conv = openModule<FXConvController>(kFXConv);
    ASSERT_NE(conv, nullptr);
    // The processor's record of an impulse a preset names but the disk no longer holds.
    auto* impulse = const_cast<VellConv::DisplayRecord*>(conv->getIRRecord());
    ASSERT_NE(impulse, nullptr);
    std::snprintf(impulse->name, sizeof(impulse->name), "%s", "/no/such/folder/Hall A.wav");
    impulse->embeddable = true;
    impulse->fileError = 1;
    conv->animate();
    conv->updateContentMenu();
    // The menu shows the file's name without its folder and extension.
    EXPECT_EQ(conv->getImpulseMenu()->shownText(), "Hall A");
    pages.push_back(panel());

    // An empty string means a match. The golden holds all three pages, so the order in which they
    // were pushed matters.
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-fx-comp-eq-conv", panel_images::stacked(pages),
                                               panel_images::textTolerance()),
              "");
}

// The reverb of shaped rooms ("Hexagon") damped both ways, the hyper with its dimension knob on
// gain, and the bode page.
TEST_F(FXPageGoldensTest, TheReverbHyperAndBodePages)
{
    std::vector<RgbaImage> pages;

    // The type is set before the page is made, and the shape menu asserted below is looked up on
    // that finished page.
    auto* reverb = openModule<FXReverbController>(
        kFXReverb, [this] { setPlain(idOf(FXReverbController::kParamType), 3.); });
    ASSERT_NE(reverb, nullptr);
    ASSERT_NE(reverb->getShapeMenu(), nullptr);
    setNormalized(idOf(FXReverbController::kParamMode), 0.75);
    setNormalized(idOf(FXReverbController::kParamFreq), 0.6);
    setNormalized(idOf(FXReverbController::kParamFreqB), 0.4);
    EXPECT_EQ(reverb->getShapeMenu()->shownText(), "Hexagon");
    pages.push_back(panel());

    auto* hyper = openModule<FXHyperController>(kFXHyperD);
    ASSERT_NE(hyper, nullptr);
    // This tag belongs to the page's interface, so the page translates it to a parameter id
    // instead of idOf() computing one.
    setNormalized(hyper->getParamIdForTag(FXHyperController::kUIParamMixOrGainDimE), 1.);
    pages.push_back(panel());

    ASSERT_NE(openModule<FXBodeController>(kFXBode), nullptr);
    pages.push_back(panel());

    EXPECT_EQ(vgui::testing::compareWithGolden("norva-fx-reverb-hyper-bode", panel_images::stacked(pages),
                                               panel_images::textTolerance()),
              "");
}

TEST_F(FXPageGoldensTest, TheDistortionAndFilterPages)
{
    std::vector<RgbaImage> pages;

    auto* distortion = openModule<FXDistortionController>(kFXDistortion);
    ASSERT_NE(distortion, nullptr);
    setNormalized(idOf(FXDistortionController::kParamWet), 1.);
    setNormalized(idOf(FXDistortionController::kParamDrive), 0.6);
    setPlain(idOf(FXDistortionController::kParamMode), 11.);
    poll();
    distortion->animate();
    pages.push_back(panel());

    // The same page stays open, so the second picture also shows that it follows a change of mode.
    setPlain(idOf(FXDistortionController::kParamMode), 16.);
    setCount(idOf(FXDistortionController::kParamNumStages), 8);
    // Checked before animate(), so the stage count must have reached the display through the
    // parameter change alone.
    ASSERT_EQ(distortion->getTransferDisplay()->stages, 8);
    distortion->animate();
    pages.push_back(panel());

    auto* filter = openModule<FXFilterController>(kFXFilter);
    ASSERT_NE(filter, nullptr);
    setNormalized(idOf(VellFilter::kParamFreq), 0.55);
    setNormalized(idOf(VellFilter::kParamReso), 0.6);
    filter->animate();
    poll();
    // The mode and the spectrum are set last, after animate() and poll(), so neither can overwrite
    // them.
    filter->getDisplay()->displayMode = FilterDisplay::kModeResponseAndFFT;
    filter->getDisplay()->spectra = rippledSpectrum();
    filter->getDisplay()->invalid();
    pages.push_back(panel());

    EXPECT_EQ(vgui::testing::compareWithGolden("norva-fx-distortion-filter", panel_images::stacked(pages),
                                               panel_images::textTolerance()),
              "");
}

// A flanger, a three-band splitter whose bands hold one, two and no modules, and a chorus; the
// middle band shown.
TEST_F(FXPageGoldensTest, TheRackWithAThreeBandSplitterPlainAndExpanded)
{
    clearBuses();
    // Each module is appended at the current end: flanger 0, splitter 1, utility 2, phaser 3,
    // reverb 4, chorus 5.
    for (const int32_t type : {kFXFlanger, kFXSplit3, kFXUtils, kFXPhaser, kFXReverb, kFXChorus})
        ASSERT_TRUE(processor.controller().insertFXModule(0, processor.controller().getNumFXModules(0), type,
                                                          true, nullptr));
    // Indices 7 to 9 of the splitter hold its band counts. With 1, 2 and 0 the utility falls in
    // the first band, the phaser and reverb in the second, and the chorus comes after the
    // splitter's modules.
    setCount(fxParamOf(0, 1, 7), 1);
    setCount(fxParamOf(0, 1, 8), 2);
    setCount(fxParamOf(0, 1, 9), 0);
    // Bands count from 0, so 1 is the middle one.
    processor.edit(processor.controller().getTemplateParamIDFor("FXSplit3", 1, 1001), 1.);
    processor.edit(FXRackController::kUIParamSelectedBus, 0.);

    for (const char* name : {"FXPage", "FXPageExpanded"}) {
        SCOPED_TRACE(name);
        // Filled by the callback below while createView() runs, so it is null until then and stays
        // null if the template never asks for the rack.
        FXRackController* rack = nullptr;
        editor = std::make_unique<page_test::EditorController>(
            [this, &rack](std::string_view pageName, IController* parent) -> IController* {
                if (pageName != "FXRackController")
                    return nullptr;
                rack =
                    new FXRackController(parent, &processor.controller(), &description, &harness.runLoop());
                return rack;
            });
        CView* view = description.createView(name, editor.get());
        ASSERT_NE(view, nullptr) << description.getCreateError();
        root = view->asViewContainer();
        harness.add(root);
        ASSERT_NE(rack, nullptr);
        rack->rebuildFXRack();
        harness.advance(1);
        // The template's name completes the golden's, as in "norva-fx-rack-FXPage".
        EXPECT_EQ(vgui::testing::compareWithGolden(std::string("norva-fx-rack-") + name, panel(),
                                                   panel_images::textTolerance()),
                  "");
        // Must happen before the next pass, where assigning a new editor destroys the controller
        // these views were built on.
        close();
    }
}

}  // namespace fx_page_goldens_test
