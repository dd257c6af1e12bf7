// The effect pages' graphs and meters against what the effect processor plays, in real-time blocks
// at 48 kHz: the equaliser's curve and live spectrum, the distortion's filter graph measured with
// noise, the FX filter's spectrum overlay, the multiband compressor's rows against the levels it publishes, and the impulse display
// against the envelope the convolution publishes for a sox-made impulse.
#include "resources/uidesc/NorvaDescription.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/Effects/VellComp.h"
#include "source/DSP/Effects/VellConv.h"
#include "source/DSP/Effects/VellEQ.h"
#include "source/GUI/FX/CompMeter.h"
#include "source/GUI/FX/DelayDisplay.h"
#include "source/GUI/FX/EQDisplay.h"
#include "source/GUI/FX/FXCompressorController.h"
#include "source/GUI/FX/FXConvController.h"
#include "source/GUI/FX/FXDistortionController.h"
#include "source/GUI/FX/FXEQController.h"
#include "source/GUI/FX/FXFilterController.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/GUI/Views/FilterDisplay.h"
#include "source/GUI/FX/FXModuleFactory.h"
#include "source/GUI/FX/IRDisplay.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Views/FilterResponse.h"
#include "source/GUI/Views/NorvaViewCreators.h"
#include "tests/GUI/FX/EffectProcessorFixture.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using namespace vgui;
using vgui::testing::DrawRecord;

namespace effect_pages_on_processor_test {

constexpr vst3::int32 kOnProcessorBlock = 256;
constexpr double kOnProcessorRate = 48000.;

// The complex amplitude of a frequency in a stretch of samples (a plain DFT term).
std::complex<double> termAt(const float* samples, size_t count, double hz, const double* window = nullptr)
{
    std::complex<double> sum;
    const std::complex<double> step = std::polar(1., -2. * std::numbers::pi * hz / kOnProcessorRate);
    std::complex<double> turn = 1.;
    for (size_t n = 0; n < count; ++n) {
        sum += double(samples[n]) * (window ? window[n] : 1.) * turn;
        turn *= step;
    }
    return sum;
}

// Draws and keeps every path's points, transformed as the context would place them.
struct PathPointContext : vgui::testing::RecordingDrawContext
{
    using RecordingDrawContext::RecordingDrawContext;
    void drawGraphicsPath(CGraphicsPath& path, PathDrawMode mode,
                          const CGraphicsTransform* transform) override
    {
        RecordingDrawContext::drawGraphicsPath(path, mode, transform);
        auto& points = paths.emplace_back();
        for (const auto& element : path.getElements())
            if (element.type == CGraphicsPath::Element::kBeginSubpath ||
                element.type == CGraphicsPath::Element::kLine)
                points.push_back(transform ? transform->transformed(element.point) : element.point);
    }
    std::vector<std::vector<CPoint>> paths;
};

// A module of the type at bus 0, position 0 of the effect processor with its product page on the
// processor's controller.
struct EffectPagesOnProcessorTest : ::testing::Test
{
    static void SetUpTestSuite()
    {
        registerNorvaViewCreators();
        sharedDescription = new UIDescription;
        EXPECT_TRUE(sharedDescription->parse(writeNorvaDescription()));
    }
    static void TearDownTestSuite()
    {
        delete sharedDescription;
        sharedDescription = nullptr;
    }
    ~EffectPagesOnProcessorTest() override
    {
        if (root)
            harness.frame().removeView(root, true);
    }
    NorvaController& controller() { return effect.controller(); }

    template <class Page>
    Page* open(int32_t fxType)
    {
        EXPECT_TRUE(controller().insertFXModule(0, 0, fxType, true, nullptr));
        module = effect.dsp->fxRack(0).module(0);
        EXPECT_NE(module, nullptr);
        page = vst3::IPtr<FXModuleSubController>::adopt(
            makeFXModulePage(fxType, nullptr, &controller(), 0, sharedDescription, &harness.runLoop()));
        CView* view = sharedDescription->createView(fxModuleKind(fxType)->templateName, page.get());
        EXPECT_NE(view, nullptr) << sharedDescription->getCreateError();
        root = view ? view->asViewContainer() : nullptr;
        if (root)
            harness.add(root);
        return dynamic_cast<Page*>(page.get());
    }
    // The module's parameter as the page and the processor see it.
    void set(int32_t index, double normalized)
    {
        controller().setParamNormalized(300000000u + vst3::ParamID(index), normalized);
        module->setParamNormalized(index, normalized, 0);
    }
    // Plays the samples through both inputs in blocks; the left output.
    std::vector<float> play(const std::vector<float>& input)
    {
        std::vector<float> output(input.size(), 0.f);
        vst3::HostProcessData* block = effect.block.get();
        for (size_t at = 0; at < input.size(); at += kOnProcessorBlock) {
            const auto count = vst3::int32(std::min<size_t>(kOnProcessorBlock, input.size() - at));
            block->beginBlock(count);
            std::copy_n(&input[at], count, block->input(0, 0));
            std::copy_n(&input[at], count, block->input(0, 1));
            EXPECT_EQ(effect.dsp->process(block->data()), vst3::kResultOk);
            std::copy_n(block->output(0, 0), count, &output[at]);
        }
        return output;
    }
    static std::vector<float> sines(double seconds, std::initializer_list<std::pair<double, double>> tones)
    {
        std::vector<float> samples(size_t(seconds * kOnProcessorRate));
        for (size_t n = 0; n < samples.size(); ++n) {
            double x = 0.;
            for (const auto& [hz, amplitude] : tones)
                x += amplitude * std::sin(2. * std::numbers::pi * hz * double(n) / kOnProcessorRate);
            samples[n] = float(x);
        }
        return samples;
    }

    static inline UIDescription* sharedDescription = nullptr;
    ConnectedEffectProcessor effect{kOnProcessorBlock, kOnProcessorRate};
    vgui::testing::FrameHarness harness{{900., 120.}};
    vst3::IPtr<FXModuleSubController> page;
    CViewContainer* root = nullptr;
    VellFX* module = nullptr;
};

// --- Equaliser -----------------------------------------------------------------------------------

// The page's curve against the equaliser's impulse response through the processor: each type,
// gains of ±24 dB, Q 0, 0.5 and 1, within 0.5 dB up to 6 kHz and 2 dB up to 15 kHz.
TEST_F(EffectPagesOnProcessorTest, TheEqualiserCurveIsWhatTheProcessorPlays)
{
    auto* eq = open<FXEQController>(kFXEQ);
    ASSERT_NE(eq, nullptr);
    EQDisplay* display = eq->getDisplay();
    ASSERT_NE(display, nullptr);
    set(VellEQ::kParamFreq1, 0.45);
    set(VellEQ::kParamFreq2, 0.45);
    set(VellEQ::kParamLevelOut, 0.5);
    // The processor's own output gain (its main volume), measured with both bands flat, is not
    // the equaliser's.
    const auto impulseResponse = [&] {
        eq->animate();
        play(std::vector<float>(size_t(0.5 * kOnProcessorRate), 0.f));
        std::vector<float> impulse(8192, 0.f);
        impulse[0] = 0.01f;
        return play(impulse);
    };
    for (const int32_t band : {0, 1}) {
        set(VellEQ::kParamGain1 + band, 0.5);
        set(VellEQ::kParamType1 + band, 0.5);
    }
    // A new module fades in from its first sound (its rack sleeps through silence): a tone first.
    play(sines(0.5, {{1000., 0.1}}));
    const std::vector<float> flat = impulseResponse();
    const double outputDb = 20. * std::log10(std::abs(termAt(flat.data(), flat.size(), 1000.)) / 0.01);
    ASSERT_NEAR(20. * std::log10(std::abs(termAt(flat.data(), flat.size(), 100.)) / 0.01), outputDb, 0.01);
    for (const int32_t band : {0, 1})
        for (const double type : {0., 0.5, 1.})
            for (const double gain : {0., 1.})
                for (const double q : {0., 0.5, 1.}) {
                    SCOPED_TRACE(::testing::Message()
                                 << "band " << band << ", type " << type << ", gain " << gain << ", Q " << q);
                    set(VellEQ::kParamReso1 + band, q);
                    set(VellEQ::kParamGain1 + band, gain);
                    set(VellEQ::kParamType1 + band, type);
                    // The other band flat.
                    set(VellEQ::kParamGain1 + 1 - band, 0.5);
                    set(VellEQ::kParamType1 + 1 - band, 0.5);
                    const std::vector<float> response = impulseResponse();
                    for (const double hz :
                         {30., 80., 200., 400., 600., 900., 1500., 3000., 6000., 10000., 15000.}) {
                        const double measured =
                            20. * std::log10(std::abs(termAt(response.data(), response.size(), hz)) / 0.01) -
                            outputDb;
                        const auto drawn = [](double db) { return std::clamp(db, -44., 44.); };
                        EXPECT_NEAR(drawn(display->responseDb(hz)), drawn(measured), hz <= 6000. ? 0.5 : 2.)
                            << hz << " Hz";
                    }
                }
}

// With the spectrum on, a 1 kHz sine through a bell boosting 1 kHz shows input and output spectra
// whose peaks differ by the curve's gain there.
TEST_F(EffectPagesOnProcessorTest, TheEqualiserSpectrumShowsWhatTheProcessorPlays)
{
    auto* eq = open<FXEQController>(kFXEQ);
    ASSERT_NE(eq, nullptr);
    EQDisplay* display = eq->getDisplay();
    ASSERT_NE(display, nullptr);
    display->showSpectrum = true;
    set(VellEQ::kParamType1, 0.5);
    set(VellEQ::kParamGain1, 0.75);
    set(VellEQ::kParamReso1, 0.5);
    set(VellEQ::kParamType2, 0.5);
    set(VellEQ::kParamGain2, 0.5);
    eq->animate();
    // The bell's peak, and a tone there.
    const double hz = display->band(0).peakFrequency;
    ASSERT_GT(hz, 100.);
    play(sines(1., {{hz, 0.1}}));
    for (int32_t frame = 0; frame < 3; ++frame)
        eq->animate();
    ASSERT_EQ(display->spectra[0].size(), size_t(filter_response::kSpectrumPoints));
    ASSERT_EQ(display->spectra[1].size(), size_t(filter_response::kSpectrumPoints));
    const auto peakOf = [](const std::vector<float>& spectrum) {
        return std::max_element(spectrum.begin(), spectrum.end());
    };
    const auto in = peakOf(display->spectra[0]);
    const auto out = peakOf(display->spectra[1]);
    // The peak's point on the axis: 21.53 Hz · 928.8^(j / 2048).
    const double point = std::log(hz / 21.533201) / std::log(928.79828) * filter_response::kSpectrumPoints;
    EXPECT_NEAR(double(in - display->spectra[0].begin()), point, 8.);
    EXPECT_NEAR(double(out - display->spectra[1].begin()), point, 8.);
    EXPECT_NEAR(*out - *in, display->responseDb(hz), 0.5);
    EXPECT_GT(display->responseDb(hz), 6.);
}

// --- Distortion ----------------------------------------------------------------------------------

// The filter graph against −40 dBFS noise through a Tube distortion at drive 0 with the filter
// before the shaper (wet 1): the measured transfer and the drawn curve, each normalised at its
// peak, agree within 1 dB from 50 Hz to 15 kHz.
TEST_F(EffectPagesOnProcessorTest, TheDistortionFilterGraphIsTheTransferMeasuredWithNoise)
{
    auto* distortion = open<FXDistortionController>(kFXDistortion);
    ASSERT_NE(distortion, nullptr);
    DelayDisplay* graph = distortion->getGraph();
    ASSERT_NE(graph, nullptr);
    set(FXDistortionController::kParamWet, 1.);
    set(FXDistortionController::kParamDrive, 0.);
    set(FXDistortionController::kParamMode, 0.);
    set(FXDistortionController::kParamPrePost, 0.5);
    set(FXDistortionController::kParamLevelOut, 0.5);

    std::mt19937 random(117);
    std::normal_distribution<float> gaussian(0.f, 0.01f);
    constexpr size_t kSegment = 4096;
    std::vector<double> hann(kSegment);
    for (size_t n = 0; n < kSegment; ++n)
        hann[n] = 0.5 - 0.5 * std::cos(2. * std::numbers::pi * double(n) / double(kSegment));
    const struct
    {
        double frequency, bandwidth, morph;
    } cases[] = {{0.5, 0.5, 0.5}, {0.45, 0.3, 0.}, {0.55, 0.7, 1.}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frequency << " " << c.bandwidth << " " << c.morph);
        set(FXDistortionController::kParamFreq, c.frequency);
        set(FXDistortionController::kParamBW, c.bandwidth);
        set(FXDistortionController::kParamLPHP, c.morph);
        distortion->animate();
        std::vector<float> noise(size_t(2.5 * kOnProcessorRate));
        for (float& x : noise)
            x = gaussian(random);
        const std::vector<float> output = play(noise);

        // The drawn curve in dB at each of its points' frequencies.
        const std::vector<CPoint> points = graph->curvePoints(1.);
        const CRect view = graph->getViewSize();
        const double e = std::round(view.getWidth() + 3.);
        const double v = std::round(view.getHeight() + 3.);
        std::vector<double> hz, drawn, measured;
        for (size_t k = 0; k < points.size(); k += 4) {
            const double f = 21.533201 * std::pow(928.79828, (points[k].x - view.left) / e);
            if (f < 50. || f > 15000.)
                continue;
            hz.push_back(f);
            drawn.push_back(-20. * (points[k].y - view.top) / v);
        }
        // The transfer measured over half-overlapping Hann segments after the first half second
        // (cross spectrum over input power).
        for (const double f : hz) {
            std::complex<double> cross;
            double power = 0.;
            for (size_t at = size_t(0.5 * kOnProcessorRate); at + kSegment <= noise.size();
                 at += kSegment / 2) {
                const auto x = termAt(&noise[at], kSegment, f, hann.data());
                const auto y = termAt(&output[at], kSegment, f, hann.data());
                cross += y * std::conj(x);
                power += std::norm(x);
            }
            measured.push_back(20. * std::log10(std::abs(cross) / power));
        }
        ASSERT_FALSE(hz.empty());
        const double measuredPeak = *std::max_element(measured.begin(), measured.end());
        const double drawnPeak = *std::max_element(drawn.begin(), drawn.end());
        for (size_t k = 0; k < hz.size(); ++k)
            EXPECT_NEAR(measured[k] - measuredPeak, drawn[k] - drawnPeak, 1.) << hz[k] << " Hz";
    }
}

// --- FX filter -----------------------------------------------------------------------------------

// With the spectrum shown, a 1 kHz tone through the filter draws the input and output spectra over
// the curve: both peak at 1 kHz on the display's axis, the output lower by the curve's gain there.
TEST_F(EffectPagesOnProcessorTest, TheFilterSpectrumOverlayShowsTheToneThroughTheFilter)
{
    auto* filter = open<FXFilterController>(kFXFilter);
    ASSERT_NE(filter, nullptr);
    FilterDisplay* display = filter->getDisplay();
    ASSERT_NE(display, nullptr);
    set(VellFilter::kParamFreq, 0.4);
    set(VellFilter::kParamReso, 0.2);
    controller().setParamNormalized(
        filter->getParamIdForTag(FXFilterController::kUIParamFilterViewMode),
        controller()
            .getParameterObject(filter->getParamIdForTag(FXFilterController::kUIParamFilterViewMode))
            ->toNormalized(FilterDisplay::kModeResponseAndFFT));
    ASSERT_EQ(display->displayMode, FilterDisplay::kModeResponseAndFFT);
    play(sines(1., {{1000., 0.1}}));
    for (int32_t frame = 0; frame < 3; ++frame)
        filter->animate();
    const auto& spectra = display->spectra;
    ASSERT_EQ(spectra[0].size(), size_t(filter_response::kSpectrumPoints));
    const auto in = std::max_element(spectra[0].begin(), spectra[0].end());
    const auto out = std::max_element(spectra[1].begin(), spectra[1].end());
    const double point = std::log(1000. / 21.533201) / std::log(928.79828) * filter_response::kSpectrumPoints;
    EXPECT_NEAR(double(in - spectra[0].begin()), point, 8.);
    EXPECT_NEAR(double(out - spectra[1].begin()), point, 8.);
    // The curve's column at 1 kHz holds the gain in dB / 40.
    const CRect r = display->getViewSize();
    const auto column = size_t(std::lround(point / filter_response::kSpectrumPoints * r.getWidth()));
    ASSERT_LT(column, display->response.size());
    const double curveDb = 40. * display->response[column];
    EXPECT_LT(curveDb, -3.) << "a tone the filter takes down";
    EXPECT_NEAR(*out - *in, curveDb, 1.5);

    // Drawn over the curve: the output's stroke, then the input's, peaking at the tone's column.
    PathPointContext context(CRect(0, 0, 900, 120));
    display->draw(&context);
    std::vector<std::vector<CPoint>> strokes;
    const auto paths = context.recordsOf(DrawRecord::Op::Path);
    for (size_t k = 0; k < paths.size(); ++k)
        if (paths[k].pathMode == CDrawContext::kPathStroked && paths[k].lineWidth == 1. &&
            context.paths[k].size() > 100)
            strokes.push_back(context.paths[k]);
    ASSERT_GE(strokes.size(), 2u);
    const std::vector<CPoint>& input = strokes[strokes.size() - 1];
    const auto top = std::min_element(input.begin(), input.end(),
                                      [](const CPoint& a, const CPoint& b) { return a.y < b.y; });
    EXPECT_NEAR(top->x, r.left + point / filter_response::kSpectrumPoints * r.getWidth(), 2.);
}

// In the effect processor no voice plays: the pole-zero type's XY marks show while sound passes.
TEST_F(EffectPagesOnProcessorTest, TheFilterXYMarksShowWhileSoundPassesWithoutVoices)
{
    auto* filter = open<FXFilterController>(kFXFilter);
    ASSERT_NE(filter, nullptr);
    FilterDisplay* display = filter->getDisplay();
    set(VellFilter::kParamType, controller()
                                    .getParameterObject(filter->getParamIdForTag(VellFilter::kParamType))
                                    ->toNormalized(103.));
    set(VellFilter::kParamX, 0.3);
    controller().messageSender().sendPollForMessages();  // the new module's destinations
    const vst3::ParamID x = filter->getParamIdForTag(VellFilter::kParamX);
    filter->assignModSourceToTag(5, x);
    controller().messageSender().sendPollForMessages();
    int32_t slot = -1;
    for (int32_t s = 0; s < 64 && slot < 0; ++s)
        if (controller().getModSlotDestinationID(s) == x)
            slot = s;
    ASSERT_GE(slot, 0);
    controller().setParamNormalized(modSlotParamID(slot, kModSlotAmount), 0.8);
    controller().setParamNormalized(modSlotParamID(slot, kModSlotOut), 1.);
    play(std::vector<float>(kOnProcessorBlock * 4, 0.f));
    filter->animate();
    EXPECT_EQ(display->xModRange.minimum, display->xModRange.maximum) << "silence: no marks";
    play(sines(0.2, {{1000., 0.1}}));
    filter->animate();
    EXPECT_NEAR(display->xModRange.minimum, 0.3, 1e-6);
    EXPECT_NEAR(display->xModRange.maximum, 0.9, 1e-6);
}

// --- Compressor ----------------------------------------------------------------------------------

// A sine in each band of the multiband compressor: the processor publishes each band's mean
// level, and each row draws its bar to that level's place within one pixel.
TEST_F(EffectPagesOnProcessorTest, CompressorRowsDrawTheLevelsThePlayedBandsPublish)
{
    auto* comp = open<FXCompressorController>(kFXComp);
    ASSERT_NE(comp, nullptr);
    CompMeter* meter = comp->getMeter();
    ASSERT_NE(meter, nullptr);
    set(VellComp::kParamMultiband, 1.);
    // The crossovers sit near 128 Hz and 2.5 kHz: one tone per band, 10 dB apart.
    const double tones[3][2] = {{40., 0.3}, {600., 0.095}, {10000., 0.03}};
    play(sines(1.5, {{tones[0][0], tones[0][1]}, {tones[1][0], tones[1][1]}, {tones[2][0], tones[2][1]}}));
    comp->animate();
    const NorvaDSPSharedData* shared = controller().getDSPSharedData();
    ASSERT_NE(shared, nullptr);
    ASSERT_FALSE(shared->rackMeters[0].empty());
    const auto* record = static_cast<const CompMeterData*>(shared->rackMeters[0][0]);
    ASSERT_NE(record, nullptr);

    PathPointContext context(CRect(0, 0, 900, 120));
    meter->draw(&context);
    const CRect r = meter->getViewSize();
    const double rowHeight = r.getHeight() / 3.;
    // The meter's axis: −80 dB at the left edge, 0 dB at the right.
    const std::vector<DrawRecord> rects = context.recordsOf(DrawRecord::Op::Rect);
    const auto xOf = [&](float level) {
        return r.left + (20. * std::log10(level) / 80. + 1.) * r.getWidth();
    };
    for (int32_t band = 0; band < 3; ++band) {
        SCOPED_TRACE(band);
        const auto i = size_t(band);
        // A sine's mean level is 2/π of its amplitude.
        EXPECT_NEAR(20. * std::log10(record->inputLevel[i]),
                    20. * std::log10(2. / std::numbers::pi * tones[i][1]), 1.);
        const double top = r.top + (2 - band) * rowHeight + 3.;
        const DrawRecord* bar = nullptr;
        const DrawRecord* marker = nullptr;
        for (const auto& drawn : rects) {
            if (drawn.style != kDrawFilled || std::fabs(drawn.rect.top - top) > 1e-9 ||
                std::fabs(drawn.rect.getHeight() - (rowHeight - 6.)) > 1e-9)
                continue;
            if (drawn.rect.left == r.left && drawn.rect.getWidth() > 2.)
                bar = &drawn;
            else if (std::fabs(drawn.rect.getWidth() - 2.) < 1e-9)
                marker = &drawn;
        }
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(marker, nullptr);
        EXPECT_NEAR(bar->rect.right, xOf(record->inputLevel[i]), 1.);
        EXPECT_NEAR(marker->rect.getCenter().x, xOf(record->outputLevel[i]), 1.);
    }
}

// --- Convolution ---------------------------------------------------------------------------------

// A sox-made impulse (a decaying tone) loaded through the page: the display draws, column
// by column, the largest value of the envelope the processor publishes for it.
TEST_F(EffectPagesOnProcessorTest, TheImpulseDisplayDrawsThePublishedEnvelopeColumnByColumn)
{
    auto* conv = open<FXConvController>(kFXConv);
    ASSERT_NE(conv, nullptr);
    IRDisplay* display = conv->getIRDisplay();
    ASSERT_NE(display, nullptr);
    const VellConv::DisplayRecord* record = conv->getIRRecord();
    ASSERT_NE(record, nullptr);
    const std::filesystem::path folder = testsupport::scratchDir() / "ir_display";
    std::filesystem::create_directories(folder);
    const std::string impulse = (folder / "Plate.wav").string();
    ASSERT_EQ(std::system(("sox -n -r 48000 -c 1 -b 24 '" + impulse +
                           "' synth 0.4 sine 30 fade q 0 0.4 0.39 vol 0.8 2>/dev/null")
                              .c_str()),
              0);
    conv->loadIR(impulse);
    for (int32_t block = 0; block < 100 && std::string(record->name) != impulse; ++block)
        play(std::vector<float>(kOnProcessorBlock, 0.f));
    ASSERT_STREQ(record->name, impulse.c_str());
    conv->animate();
    ASSERT_EQ(display->getFrameCount(), VellConv::kEnvelopePoints);
    const float* envelope = record->envelope;
    // The decaying tone (as the convolution scales it): loud at the start, silent at the end.
    EXPECT_GT(envelope[0], 0.1f);
    EXPECT_LT(envelope[VellConv::kEnvelopePoints - 1], 0.1f * envelope[0]);

    PathPointContext context(CRect(0, 0, 900, 120));
    display->draw(&context);
    ASSERT_EQ(context.paths.size(), 1u);
    const std::vector<CPoint>& points = context.paths[0];
    const CRect r = display->getViewSize();
    const auto width = int32_t(r.getWidth());
    // The start, one point per column, then the way back along the baseline.
    ASSERT_EQ(points.size(), size_t(2 + width + 2));
    const double perColumn = double(VellConv::kEnvelopePoints) / r.getWidth();
    for (int32_t x = 0; x < width; ++x) {
        const auto first = int32_t(std::floor(x * perColumn));
        const int32_t last =
            std::min(int32_t(std::floor(x * perColumn + perColumn)), VellConv::kEnvelopePoints - 1);
        const float peak = *std::max_element(envelope + first, envelope + std::max(first, last) + 1);
        const CPoint& drawn = points[size_t(2 + x)];
        EXPECT_NEAR(drawn.x, r.left + x, 1e-9) << x;
        // 1 sits one pixel below the top, 0 one pixel above the bottom.
        EXPECT_NEAR(drawn.y, r.bottom - 1. - peak * (r.getHeight() - 2.), 1e-4) << x;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace effect_pages_on_processor_test
