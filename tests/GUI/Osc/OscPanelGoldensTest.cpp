// The oscillator type panels as the product draws them, from the product's own templates under a
// module page on a controller connected to a processor, against their golden images: the spectral
// panel with a sox-made sweep (the spectrogram after its worker, the curve and the table filter, the
// X/Y cursor with its drop boxes), the sample panel with markers, slices, a loop and its crossfade in
// each crossfading loop mode, the noise panel with a noise sample, and the wavetable panel with its
// 2-D view and phase editor, then its 3-D view of 256 frames with a warp; and every knob, fader and
// switch of each panel editing its parameter.
#include "tests/Controller/ControllerPair.h"
#include "tests/GUI/Osc/ControlEdits.h"
#include "tests/GUI/Osc/PageMessageForwarder.h"
#include "tests/GUI/PageFixture.h"
#include "tests/GUI/PanelImages.h"

#include "resources/uidesc/NorvaDescription.h"
#include "sdk/gui/controls/COptionMenu.h"
#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "sdk/vst3/hostprocessdata.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Osc/NoiseOscController.h"
#include "source/GUI/Osc/OscController.h"
#include "source/GUI/Osc/SampleOscController.h"
#include "source/GUI/Osc/SpectralOscController.h"
#include "source/GUI/Osc/SpectrogramDisplay.h"
#include "source/GUI/Osc/SubOscController.h"
#include "source/GUI/Osc/WTOscController.h"
#include "source/GUI/Osc/WTPhaseEdit.h"
#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/controls/CKnob.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/VellControl.h"
#include "source/Parameters/ParamIds.h"
#include "source/GUI/Views/VellFader.h"
#include "source/Modules/Wavetable/WTOscState.h"
#include "support/ScratchDir.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

namespace osc_panel_goldens_test {

using namespace vgui;
namespace fs = std::filesystem;
using panel_images::stacked;
using panel_images::textTolerance;
using vgui::testing::RgbaImage;

constexpr vst3::ParamID kPositionId = 1000016;
constexpr vst3::ParamID kStartId = 1000010;
constexpr vst3::ParamID kEndId = 1000011;
constexpr vst3::ParamID kLoopStartId = 1000017;
constexpr vst3::ParamID kLoopEndId = 1000018;
constexpr vst3::ParamID kLoopModeId = 1000020;
constexpr vst3::ParamID kManualId = 101000054;
constexpr vst3::ParamID kSpectralWarpId = 204000000;
constexpr vst3::ParamID kSpectralWetId = 204000007;
constexpr vst3::ParamID kFreqLoId = 204000008;
constexpr vst3::ParamID kFreqHiId = 204000009;
constexpr vst3::ParamID kYAxisId = 204000014;
constexpr vst3::ParamID kNoiseEnableId = 1003000;

struct OscPanelGoldensTest : ::testing::Test
{
    static void SetUpTestSuite()
    {
        shared = new ConnectedProcessor;
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 64, 44100.0};
        shared->dsp->setupProcessing(setup);
        shared->dsp->setActive(true);
        shared->dsp->setProcessing(true);
        registerNorvaViewCreators();
        sharedDescription = new UIDescription;
        sharedDescription->setBitmapCreator(panel_images::skinArtBitmap);
        EXPECT_TRUE(sharedDescription->parse(writeNorvaDescription()));
        folder = new fs::path(testsupport::scratchDir("norva_osc_goldens_"));
        fs::create_directories(*folder);
        const std::pair<const char*, std::string> sounds[] = {
            // Half a second of a rising sweep, a stereo chord fading out and repeatable pink noise.
            {"sweep.wav", "-c 1 '%' synth 0.5 sine 200:6000"},
            {"chord.wav", "-c 2 '%' synth 0.5 sine 110 sine 165 fade q 0.02 0.5 0.35"},
            {"noise.wav", "-c 1 '%' synth 0.2 pinknoise fade q 0 0.2 0.15"},
            // A filter table of 256 frames of 2048 samples.
            {"table256.wav", "-c 1 '%' synth 524288s sine 441"},
            // A wavetable whose 256 frames go from one to eight cycles.
            {"wavetable.wav", "-c 1 '%' synth 524288s sine 21.533:172.27"},
        };
        for (const auto& [name, arguments] : sounds) {
            std::string command = "sox -R -r 44100 -n -b 16 " + arguments + " 2>/dev/null";
            command.replace(command.find('%'), 1, (*folder / name).string());
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        }
    }
    static void TearDownTestSuite()
    {
        fs::remove_all(*folder);
        delete folder;
        delete sharedDescription;
        sharedDescription = nullptr;
        shared->dsp->setProcessing(false);
        shared->dsp->setActive(false);
        delete shared;
        shared = nullptr;
    }

    // The panels lie on the oscillator slot's dark background.
    OscPanelGoldensTest() { harness.frame().setBackgroundColor(CColor(30, 32, 38, 255)); }
    ~OscPanelGoldensTest() override
    {
        forwarder.reset();
        if (root)
            harness.frame().removeView(root, true);
        osc.reset();
        for (int32_t slot : {0, 3})
            processor.controller().initModule("Oscillator", slot);
        poll();
        processor.controller().getUndoManager().clear();
    }

    // The type panel of a template under the module page of an oscillator slot.
    template <class Page>
    Page* open(int32_t slot, int32_t type, const char* templateName)
    {
        processor.controller().initModule("Oscillator", slot);
        poll();
        osc = vst3::IPtr<OscController>::adopt(
            new OscController(nullptr, &processor.controller(), &description, &harness.runLoop(), slot));
        if (slot < 3)
            osc->setParamPlainValue(OscController::kParamType, type);
        CView* view = description.createView(templateName, osc.get());
        EXPECT_NE(view, nullptr) << description.getCreateError();
        if (!view)
            return nullptr;
        root = view->asViewContainer();
        harness.add(root);
        forwarder = std::make_unique<osc_test::PageMessageForwarder>(processor.controller(), osc.get());
        return dynamic_cast<Page*>(osc->getTypePage(type));
    }
    void poll()
    {
        processor.controller().messageSender().sendPollForMessages();
        processor.idleLoop->fire();
    }
    void load(int32_t type, int32_t slot, const char* name)
    {
        const std::string path = (*folder / name).string();
        // A wavetable is read as frames of 2048 samples.
        const bool wavetable = type == kOsc_WT;
        processor.controller().messageSender().sendLoadTable(type, slot, path.c_str(), wavetable ? 8 : 0,
                                                             false, false, true, true,
                                                             wavetable            ? 2048
                                                             : type == kOsc_Noise ? -1
                                                                                  : 0);
        poll();
    }
    void set(vst3::ParamID id, double normalized)
    {
        processor.controller().setParamNormalized(id, normalized);
    }
    void setPlain(vst3::ParamID id, double plain)
    {
        vst3::Parameter* parameter = processor.controller().getParameterObject(id);
        ASSERT_NE(parameter, nullptr) << id;
        processor.controller().setParamNormalized(id, parameter->toNormalized(plain));
    }
    RgbaImage panel() { return panel_images::viewImage(harness, root); }
    // Ticks the spectrogram until its worker delivered what the last change asked for.
    static void settle(SpectrogramDisplay* view)
    {
        for (int32_t i = 0; i < 20000 && (view->isComputing() || view->needsUpdate()); ++i) {
            view->updateEnergies();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        view->updateEnergies();
    }

    static inline ConnectedProcessor* shared = nullptr;
    static inline UIDescription* sharedDescription = nullptr;
    static inline fs::path* folder = nullptr;
    ConnectedProcessor& processor = *shared;
    UIDescription& description = *sharedDescription;
    vgui::testing::FrameHarness harness{{270., 292.}};
    vst3::IPtr<OscController> osc;
    CViewContainer* root = nullptr;
    std::unique_ptr<osc_test::PageMessageForwarder> forwarder;
};

TEST_F(OscPanelGoldensTest, TheSpectralPanelWithItsCurveThenItsTableFilter)
{
    auto* spectral = open<SpectralOscController>(0, kOsc_Spectral, "SpectralOsc");
    ASSERT_NE(spectral, nullptr);
    SpectrogramDisplay* display = spectral->getDisplay();
    ASSERT_NE(display, nullptr);
    load(kOsc_Spectral, 0, "sweep.wav");
    spectral->refreshDisplayFromSample();
    ASSERT_EQ(display->getFrameCount(), 22050);

    // The curve filter (a triangle) over a band between the handles, the X/Y cursor on Position
    // and Warp, and a modulation source dragged onto the cursor with the X/Y box under it.
    set(kSpectralWetId, 0.8);
    set(kFreqLoId, 0.15);
    set(kFreqHiId, 0.85);
    setPlain(kManualId, 1.0);
    setPlain(kYAxisId, SpectralOscState::kYAxisSpectralWarp);
    set(kPositionId, 0.4);
    set(kSpectralWarpId, 0.3);
    LFOCurveData curve;
    curve.resetToTriangle(false);
    const_cast<SpectralOscState*>(spectral->getSpectralState())->setFilterCurve(curve);
    spectral->animate();
    settle(display);
    ASSERT_GT(display->energyColumns(), 0);
    const auto bytes = ModSourceDragInfo::encode(41);
    auto package =
        makeOwned<CDropSource>(bytes.data(), static_cast<uint32_t>(bytes.size()), IDataPackage::kBinary);
    display->dragEnter({package, display->cursorPoint() + CPoint(60, 0), {}});
    display->dragMove({package, display->cursorPoint(), {}});
    display->dragMove({package, display->getXYBox().getCenter(), {}});
    ASSERT_EQ(display->getHoveredDropBox(), XYSampleDisplay::kBoxXY);
    const RgbaImage withCurve = panel();
    display->dragLeave({package, CPoint(0, 0), {}});
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-spectral-osc-curve", withCurve, textTolerance()), "");

    // The table filter with the waveform strip below the spectrogram.
    spectral->loadFilterTable((*folder / "table256.wav").string());
    poll();
    ASSERT_TRUE(spectral->hasFilterTable()) << spectral->getSpectralState()->loadError();
    setPlain(kManualId, 0.0);
    spectral->setParamNormalized(SpectralOscController::kShowWaveformTag, 1.0);
    spectral->animate();
    settle(display);
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-spectral-osc-table", panel(), textTolerance()), "");
    spectral->setParamNormalized(SpectralOscController::kShowWaveformTag, 0.0);
    spectral->loadFilterTable({});
    poll();
}

TEST_F(OscPanelGoldensTest, TheSamplePanelWithSlicesAndALoopCrossfadeInEachLoopMode)
{
    auto* samplePage = open<SampleOscController>(0, kOsc_Sample, "SampleOsc");
    ASSERT_NE(samplePage, nullptr);
    SampleDisplay* display = samplePage->getSampleDisplay();
    ASSERT_NE(display, nullptr);
    load(kOsc_Sample, 0, "chord.wav");
    samplePage->refreshDisplayFromSample();
    ASSERT_EQ(display->getFrameCount(), 22050);
    for (auto [id, value] :
         {std::pair{kStartId, 0.05}, {kEndId, 0.9}, {kLoopStartId, 0.4}, {kLoopEndId, 0.7}})
        set(id, value);
    samplePage->setSliceMode(SampleDisplay::kSlicingManual);
    samplePage->showLoopCrossfade(0.3);

    std::vector<RgbaImage> modes;
    for (int32_t mode = 1; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        set(kLoopModeId, mode / 4.0);
        ASSERT_EQ(display->getLoopMode(), mode);
        samplePage->animate();
        display->setSlices({0.0, 0.25, 0.5, 0.75});
        // The flags show while the mouse is over the view; here over the loop's end.
        harness.mouseMove(CPoint(display->getViewSize().left + 0.68 * display->getViewSize().getWidth(),
                                 display->getViewSize().bottom - 10));
        if (mode == 1) {
            EXPECT_EQ(vgui::testing::compareWithGolden("norva-sample-osc", panel(), textTolerance()), "");
        } else
            modes.push_back(panel_images::viewImage(harness, display));
    }
    EXPECT_EQ(
        vgui::testing::compareWithGolden("norva-sample-osc-loop-modes", stacked(modes), textTolerance()), "");
}

TEST_F(OscPanelGoldensTest, TheNoisePanelWithANoiseSample)
{
    PresetsFolder content;  // the noise menu's folders
    set(kNoiseEnableId, 1.0);
    auto* noisePage = open<NoiseOscController>(3, kOsc_Noise, "NoiseOsc");
    ASSERT_NE(noisePage, nullptr);
    load(kOsc_Noise, 3, "noise.wav");
    ASSERT_NE(noisePage->getWaveform(), nullptr);
    ASSERT_NE(noisePage->getMenuData(), nullptr);
    noisePage->createContentLabel();
    noisePage->animate();
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-noise-osc", panel(), textTolerance()), "");
    set(kNoiseEnableId, 0.0);
}

// The sub oscillator's panel with Saw chosen; a click on the grid's Square cell chooses Square.
TEST_F(OscPanelGoldensTest, TheSubPanelWithItsShapeGrid)
{
    auto* sub = open<SubOscController>(4, kOsc_Sub, "SubOsc");
    ASSERT_NE(sub, nullptr);
    sub->setParamPlainValue(SubOscController::kShapeTag, 3.);
    sub->setParamPlainValue(SubOscController::kInitialPhaseTag, 0.25);
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-sub-osc", panel(), textTolerance()), "");
    // Square is the first cell of the third row: 10 + 18, 22 + 68 + 17 in the panel.
    harness.click(CPoint(28, 107));
    EXPECT_EQ(processor.plain(sub->getParamIdForTag(SubOscController::kShapeTag)), 4.);
    processor.controller().initModule("Oscillator", 4);
}

TEST_F(OscPanelGoldensTest, TheWavetablePanelIn2DWithThePhaseEditorThenIn3DWithAWarp)
{
    auto* wt = open<WTOscController>(0, kOsc_WT, "WTOsc");
    ASSERT_NE(wt, nullptr);
    load(kOsc_WT, 0, "wavetable.wav");
    ASSERT_EQ(processor.dsp->oscillator(0).wavetable()->frameCount(), 256);
    processor.controller().setParamNormalized(wt->getParamIdForTag(WTOscController::kTablePosTag), 0.4);
    wt->setParamPlainValue(WTOscController::kPhaseMemoryTag, WTOscState::kPhaseMemoryPerVoice);
    wt->setParamPlainValue(WTOscController::kOpenPhaseEditTag, 1.);
    const vst3::ParamID voices = processor.controller().getParamIDFor("Oscillator", 0, 24);
    processor.controller().setParamNormalized(voices,
                                              processor.controller().plainParamToNormalized(voices, 4));
    wt->animate();
    ASSERT_NE(wt->getPhaseEdit(), nullptr);
    ASSERT_TRUE(wt->getPhaseEdit()->isVisible());
    wt->getPhaseEdit()->startPhases = {0, WTOscState::kPhaseUnit / 4, WTOscState::kPhaseUnit / 2,
                                       WTOscState::kPhaseUnit / 4 * 3};
    wt->getPhaseEdit()->invalid();
    // The phase memory menu lists its parameter's choices and shows the current one.
    COptionMenu* memory = nullptr;
    for (uint32_t i = 0; i < root->getNbViews(); ++i)
        if (auto* menu = dynamic_cast<COptionMenu*>(root->getView(i));
            menu && menu->getTag() == WTOscController::kPhaseMemoryTag)
            memory = menu;
    ASSERT_NE(memory, nullptr);
    ASSERT_NE(memory->getCurrentEntry(), nullptr);
    EXPECT_EQ(memory->getCurrentEntry()->getTitle(), "Per Voice");
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-wt-osc-2d", panel(), textTolerance()), "");

    // The 3-D stack with the second warp slot bending the phase.
    wt->setParamPlainValue(WTOscController::kOpenPhaseEditTag, 0.);
    wt->setParamPlainValue(WTOscController::kOverviewTag, 1.);
    wt->setParamPlainValue(WTOscState::kParamWarpMenu, 2.);
    wt->setParamPlainValue(WTOscState::kParamWarp, 0.6);
    wt->animate();
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-wt-osc-3d", panel(), textTolerance()), "");
    wt->setParamPlainValue(WTOscController::kOverviewTag, 0.);
}

}  // namespace osc_panel_goldens_test

namespace osc_panel_goldens_test {

// Every knob, fader and switch of each product type panel edits the parameter its tag names on
// the slot's page: the controller holds the control's value afterwards, and a parameter the host
// knows hears one begin, perform and end.
TEST_F(OscPanelGoldensTest, EveryControlOfEachPanelEditsItsParameter)
{
    const struct
    {
        int32_t slot;
        int32_t type;
        const char* name;
    } panels[] = {{0, kOsc_WT, "WTOsc"},
                  {1, kOsc_Sample, "SampleOsc"},
                  {2, kOsc_Spectral, "SpectralOsc"},
                  {0, kOsc_Granular, "GranularOsc"},
                  {1, kOsc_MultiSample, "MultiSampleOsc"},
                  {3, kOsc_Noise, "NoiseOsc"}};
    for (const auto& panel : panels) {
        SCOPED_TRACE(panel.name);
        auto* page = open<OscTypeController>(panel.slot, panel.type, panel.name);
        ASSERT_NE(page, nullptr);
        const std::vector<CControl*> controls = osc_test::parameterControlsIn(root);
        EXPECT_FALSE(controls.empty());
        for (CControl* control : controls)
            osc_test::expectControlEditsItsParameter(processor, control);
        forwarder.reset();
        harness.frame().removeView(root, true);
        root = nullptr;
        osc.reset();
    }
}

}  // namespace osc_panel_goldens_test
