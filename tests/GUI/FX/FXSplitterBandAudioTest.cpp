// Bands do what the rack page shows: a distortion dragged on the rack page into the low band of a
// two-band splitter crossing at 1 kHz, heard through the effect processor (its host edits handed
// to its process calls, as a host does): a 100 Hz + 5 kHz pair keeps its 5 kHz line while the
// 100 Hz tone gains harmonics; with nothing in its bands the splitter gives the input back.
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/FXSplit.h"
#include "source/GUI/FX/FXDistortionController.h"
#include "source/Parameters/Definitions/EffectModuleParams.h"
#include "tests/GUI/FX/EffectProcessorFixture.h"
#include "tests/GUI/FX/FXRackPageFixture.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace fx_splitter_band_audio_test {

using namespace fx_rack_page_test;

constexpr vst3::int32 kBandBlock = 256;
constexpr double kBandRate = 48000.;
// The processor's output plays at "Main Vol", whose default (normalised 0.5) is a gain of
// 4.683036 x 0.5^2 (+1.37 dB), in the effect variant too.
constexpr double kMainVolDefaultGain = 1.170759;

struct FXSplitterBandAudioTest : ::testing::Test
{
    FXSplitterBandAudioTest()
    {
        registerNorvaViewCreators();
        description.setBitmapCreator(rackPageBitmap);
        UIDescriptionBuilder builder;
        addRackPageTemplates(builder);
        description.parse(builder.write());
        editor = std::make_unique<page_test::EditorController>(
            [this](std::string_view name, IController* parent) -> IController* {
                if (name != "FXRackController")
                    return nullptr;
                rack = new FXRackController(parent, &controller(), &description, &harness.runLoop());
                return rack;
            });
        CView* view = description.createView("Page", editor.get());
        root = view ? view->asViewContainer() : nullptr;
        if (root)
            harness.add(root);
    }
    ~FXSplitterBandAudioTest() override
    {
        if (root)
            harness.frame().removeView(root, true);
    }
    NorvaController& controller() { return effect.controller(); }

    // The host's side of the edits made since the last block: each performed value goes to the
    // next process call.
    void handOverHostEdits()
    {
        const auto& calls = effect.fixture.handler->calls;
        for (; handed < calls.size(); ++handed)
            if (calls[handed].what == "perform") {
                vst3::int32 index = 0;
                vst3::IParamValueQueue* queue =
                    effect.block->inputChanges().addParameterData(calls[handed].id, index);
                ASSERT_NE(queue, nullptr);
                queue->addPoint(0, calls[handed].value, index);
            }
    }

    // Plays a signal (of the time in seconds) into both inputs for 1.5 s; the left output of the
    // last second.
    template <class Signal>
    std::vector<float> play(Signal signal)
    {
        std::vector<float> output;
        const auto total = static_cast<int64_t>(1.5 * kBandRate);
        vst3::HostProcessData* block = effect.block.get();
        for (int64_t at = 0; at < total; at += kBandBlock) {
            block->beginBlock(kBandBlock);
            block->inputChanges().clearQueue();
            handOverHostEdits();
            for (vst3::int32 s = 0; s < kBandBlock; ++s) {
                const auto x = static_cast<float>(signal(static_cast<double>(at + s) / kBandRate));
                block->input(0, 0)[s] = x;
                block->input(0, 1)[s] = x;
            }
            EXPECT_EQ(effect.dsp->process(block->data()), vst3::kResultOk);
            if (at >= static_cast<int64_t>(0.5 * kBandRate))
                output.insert(output.end(), block->output(0, 0), block->output(0, 0) + kBandBlock);
        }
        output.resize(static_cast<size_t>(kBandRate));
        return output;
    }
    // 100 Hz and 5 kHz at 0.25 each.
    std::vector<float> playPair()
    {
        return play([](double t) {
            return 0.25 * std::sin(2. * M_PI * 100. * t) + 0.25 * std::sin(2. * M_PI * 5000. * t);
        });
    }

    // The amplitude of a whole-hertz frequency over one second of samples.
    static double amplitudeAt(const std::vector<float>& samples, double hz)
    {
        std::complex<double> sum = 0.;
        for (size_t n = 0; n < samples.size(); ++n)
            sum += static_cast<double>(samples[n]) * std::polar(1., -2. * M_PI * hz * static_cast<double>(n) /
                                                                        static_cast<double>(samples.size()));
        return 2. * std::abs(sum) / static_cast<double>(samples.size());
    }
    static double dB(double amplitude) { return 20. * std::log10(std::max(amplitude, 1e-12)); }

    int32_t sidebarRowOf(int32_t type)
    {
        for (int32_t i = 0; i < rack->getSidebar()->getNumRows(); ++i) {
            auto* row = dynamic_cast<FXSidebarRow*>(rack->getSidebar()->getRow(i));
            FXModuleSubController* page = row ? FXRackController::findModulePage(row) : nullptr;
            if (page && page->getFXType() == type)
                return i;
        }
        return -1;
    }

    ConnectedEffectProcessor effect{kBandBlock, kBandRate};
    size_t handed = 0;
    vgui::testing::FrameHarness harness{{400., 300.}};
    UIDescription description;
    std::unique_ptr<page_test::EditorController> editor;
    FXRackController* rack = nullptr;
    CViewContainer* root = nullptr;
};

TEST_F(FXSplitterBandAudioTest, ADistortionDraggedIntoTheLowBandShapesOnlyTheLowTone)
{
    ASSERT_NE(rack, nullptr);
    ASSERT_TRUE(controller().insertFXModule(0, 0, kFXSplit, true, nullptr));
    ASSERT_TRUE(controller().insertFXModule(0, 1, kFXDistortion, true, nullptr));
    // The crossover at 1 kHz; a hard-driven distortion, all wet (set in the processor's modules).
    const double crossover = std::log(1000. / kCrossoverMinHz) / std::log(kCrossoverMaxHz / kCrossoverMinHz);
    ASSERT_NEAR(crossoverHzOf(crossover), 1000., 1e-6);
    effect.dsp->fxRack(0).module(0)->setParamNormalized(FXSplit::kParamFreq, crossover, 0);
    VellFX* distortion = effect.dsp->fxRack(0).module(1);
    ASSERT_NE(distortion, nullptr);
    distortion->setParamNormalized(FXDistortionController::kParamWet, 1., 0);
    distortion->setParamNormalized(FXDistortionController::kParamDrive, 1., 0);
    rack->rebuildFXRack();

    // After the splitter the distortion plays both bands' sum: the tones intermodulate (its odd
    // orders: 5 kHz ± 200 Hz).
    const std::vector<float> before = playPair();
    EXPECT_GT(dB(amplitudeAt(before, 4800.)), dB(0.25) - 60.);

    // Sidebar rows: the splitter's two, the LOWS and HIGHS bands, the distortion; dropped at 2 it
    // goes into the lows.
    rack->rebuildFXRack();
    const int32_t pressed = sidebarRowOf(kFXDistortion);
    ASSERT_EQ(pressed, 4);
    auto data = rack->onDragStart(rack->getSidebar(), pressed);
    ASSERT_TRUE(data);
    ASSERT_TRUE(rack->onDragDrop(rack->getSidebar(), pressed, 2, {}, data.get()));
    EXPECT_EQ(controller().getFXModuleType(0, 1), kFXDistortion);

    // The 5 kHz line keeps the input's level through the high band (at Main Vol's gain), while the
    // 100 Hz tone gains (odd) harmonics in the low band that the same rack with the distortion dry
    // lacks.
    distortion->setParamNormalized(FXDistortionController::kParamWet, 0., 0);
    const std::vector<float> dry = playPair();
    // The drop's band counts reached the processor with the first block: the lows hold one module.
    EXPECT_EQ(effect.dsp->fxRack(0).module(0)->param(5).plain, 1.);
    EXPECT_EQ(effect.dsp->fxRack(0).module(0)->param(6).plain, 0.);
    distortion->setParamNormalized(FXDistortionController::kParamWet, 1., 0);
    const std::vector<float> after = playPair();
    EXPECT_NEAR(dB(amplitudeAt(after, 5000.)), dB(0.25 * kMainVolDefaultGain), 0.1);
    EXPECT_NEAR(dB(amplitudeAt(dry, 5000.)), dB(0.25 * kMainVolDefaultGain), 0.1);
    for (const double harmonic : {300., 500.}) {
        EXPECT_LT(dB(amplitudeAt(dry, harmonic)), dB(amplitudeAt(dry, 100.)) - 100.) << harmonic;
        EXPECT_GT(dB(amplitudeAt(after, harmonic)), dB(amplitudeAt(after, 100.)) - 50.) << harmonic;
    }
    // The two tones no longer intermodulate: 5 kHz ± 200 Hz falls far below what it was.
    for (const double side : {4800., 5200.})
        EXPECT_LT(dB(amplitudeAt(after, side)), dB(amplitudeAt(before, side)) - 20.) << side;
}

// A two-band splitter with nothing in its bands gives the input back: its Linkwitz-Riley bands sum
// to an all-pass, so tones below, at and above the crossover keep their level (the bands are 6 dB
// down each at 1 kHz) and white noise keeps its power; the level is the empty rack's, Main Vol's.
TEST_F(FXSplitterBandAudioTest, AnEmptyTwoBandSplitterSumsBackToTheInputLevel)
{
    const std::vector<double> tones = {60., 400., 1000., 2500., 9000.};
    const auto chord = [&tones](double t) {
        double x = 0.;
        for (const double hz : tones)
            x += 0.1 * std::sin(2. * M_PI * hz * t);
        return x;
    };
    uint32_t seed = 12345u;
    std::vector<float> noise(static_cast<size_t>(1.5 * kBandRate) + kBandBlock);
    for (float& x : noise) {
        seed = seed * 1664525u + 1013904223u;
        x = 0.25f * (static_cast<float>(seed >> 8) / 8388608.f - 1.f);
    }
    const auto fromNoise = [&noise](double t) {
        return noise[static_cast<size_t>(std::lround(t * kBandRate))];
    };
    const auto rms = [](const std::vector<float>& samples) {
        double sum = 0.;
        for (const float x : samples)
            sum += static_cast<double>(x) * x;
        return std::sqrt(sum / static_cast<double>(samples.size()));
    };
    const std::vector<float> emptyChord = play(chord);
    const std::vector<float> emptyNoise = play(fromNoise);
    for (const double hz : tones)
        EXPECT_NEAR(dB(amplitudeAt(emptyChord, hz)), dB(0.1 * kMainVolDefaultGain), 0.01) << hz;

    ASSERT_TRUE(controller().insertFXModule(0, 0, kFXSplit, true, nullptr));
    const double crossover = std::log(1000. / kCrossoverMinHz) / std::log(kCrossoverMaxHz / kCrossoverMinHz);
    effect.dsp->fxRack(0).module(0)->setParamNormalized(FXSplit::kParamFreq, crossover, 0);
    const std::vector<float> splitChord = play(chord);
    for (const double hz : tones)
        EXPECT_NEAR(dB(amplitudeAt(splitChord, hz)), dB(amplitudeAt(emptyChord, hz)), 0.05) << hz;
    EXPECT_NEAR(dB(rms(play(fromNoise))), dB(rms(emptyNoise)), 0.1);
}

}  // namespace fx_splitter_band_audio_test
