// The curve editor over a distortion's X-Shaper curve on the effect processor: a curve drawn in the
// editor becomes the effect's curve and its shaper table, and a sine played through the effect
// gains the harmonics that the drawn curve gives it.
#include "tests/GUI/FX/EffectProcessorFixture.h"
#include "tests/GUI/PageAnswerForwarder.h"
#include "tests/GUI/Pages/CurveEditorPages.h"
#include "tests/support/ManualRunLoop.h"

#include "sdk/gui/testing/FrameHarness.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/Effects/DistortionCurves.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/Effects/VellDist.h"
#include "source/GUI/Pages/CurveEditorController.h"
#include "source/GUI/Views/LFODisplay.h"
#include "source/GUI/Views/NorvaViewCreators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace xshaper_curve_edit_test {

using namespace vgui;

constexpr vst3::int32 kShaperBlock = 64;
constexpr double kShaperRate = 44100.;
constexpr double kShaperToneHz = 441.;  // whole cycles in every 1/441 s
constexpr double kShaperInput = 0.4;
// The effect doubles its input before the shaper (ahead of its oversampling).
constexpr double kShaperPreGain = 2.;
constexpr int32_t kXShaperMode = 11;

struct XShaperCurveEditTest : ::testing::Test
{
    XShaperCurveEditTest()
    {
        // The controller's timer and the processor's answers run on the test's thread.
        effect.controller().attachEditorRunLoop(idleLoop.get());
        registerNorvaViewCreators();
        description.parse(page_test::curveEditorPageTemplate().write());
        pages = std::make_unique<page_test::EditorController>(
            [this](std::string_view name, IController* parent) -> IController* {
                if (name != "CurveEditorController")
                    return nullptr;
                editor =
                    new CurveEditorController(parent, &effect.controller(), &description, &harness.runLoop());
                return editor;
            });
        CView* view = description.createView("Page", pages.get());
        root = view ? view->asViewContainer() : nullptr;
        if (root)
            harness.add(root);
        forwarder.page = editor;
        effect.controller().addEditor(&forwarder);
    }
    ~XShaperCurveEditTest() override
    {
        effect.controller().removeEditor(&forwarder);
        if (root)
            harness.frame().removeView(root, true);
    }

    void poll()
    {
        effect.controller().messageSender().sendPollForMessages();
        idleLoop->fire();
    }

    // The sine into both inputs for 1.5 s; the left output of the last second.
    std::vector<float> playSine()
    {
        std::vector<float> output;
        const auto total = static_cast<int64_t>(1.5 * kShaperRate);
        vst3::HostProcessData* block = effect.block.get();
        for (int64_t at = 0; at < total; at += kShaperBlock) {
            block->beginBlock(kShaperBlock);
            for (vst3::int32 s = 0; s < kShaperBlock; ++s) {
                const double t = static_cast<double>(at + s) / kShaperRate;
                const auto x = static_cast<float>(kShaperInput * std::sin(2. * M_PI * kShaperToneHz * t));
                block->input(0, 0)[s] = x;
                block->input(0, 1)[s] = x;
            }
            EXPECT_EQ(effect.dsp->process(block->data()), vst3::kResultOk);
            if (at >= static_cast<int64_t>(0.5 * kShaperRate))
                output.insert(output.end(), block->output(0, 0), block->output(0, 0) + kShaperBlock);
        }
        output.resize(static_cast<size_t>(kShaperRate));
        return output;
    }

    // The level of harmonic h against the fundamental, in dB, over one second of output.
    static double harmonicOfOutput(const std::vector<float>& samples, int32_t h)
    {
        const auto amplitudeAt = [&samples](double hz) {
            std::complex<double> sum = 0.;
            for (size_t n = 0; n < samples.size(); ++n)
                sum += static_cast<double>(samples[n]) *
                       std::polar(1., -2. * M_PI * hz * static_cast<double>(n) /
                                          static_cast<double>(samples.size()));
            return std::abs(sum);
        };
        return 20. * std::log10(std::max(amplitudeAt(h * kShaperToneHz), 1e-12) / amplitudeAt(kShaperToneHz));
    }

    // The same for one cycle of the sine through the symmetric shaper of the display's curve table
    // (drive 0: curve A alone): y = sign(x) T(sqrt|x|)^2.
    static double harmonicOfCurve(const double* table, int32_t h)
    {
        constexpr int32_t kPoints = 4096;
        const auto shaped = [table](double x) {
            const double u = std::sqrt(std::min(std::fabs(x), 1.)) * (LFODisplay::kTableSize - 1);
            const auto i = std::min(static_cast<int32_t>(u), LFODisplay::kTableSize - 2);
            const double t = table[i] + (table[i + 1] - table[i]) * (u - i);
            return x > 0. ? t * t : x < 0. ? -t * t : 0.;
        };
        std::complex<double> first = 0., harmonic = 0.;
        for (int32_t n = 0; n < kPoints; ++n) {
            const double phase = 2. * M_PI * n / kPoints;
            const double y = shaped(kShaperPreGain * kShaperInput * std::sin(phase));
            first += y * std::polar(1., -phase);
            harmonic += y * std::polar(1., -h * phase);
        }
        return 20. * std::log10(std::max(std::abs(harmonic), 1e-12) / std::abs(first));
    }

    ConnectedEffectProcessor effect{kShaperBlock, kShaperRate};
    vst3::IPtr<testsupport::ManualRunLoop<>> idleLoop =
        vst3::IPtr<testsupport::ManualRunLoop<>>::adopt(new testsupport::ManualRunLoop<>);
    vgui::testing::FrameHarness harness{{600., 400.}};
    UIDescription description;
    std::unique_ptr<page_test::EditorController> pages;
    CurveEditorController* editor = nullptr;
    CViewContainer* root = nullptr;
    PageAnswerForwarder forwarder;
};

TEST_F(XShaperCurveEditTest, ADrawnCurveIsTheEffectsCurveAndShapesASineThroughIt)
{
    ASSERT_NE(editor, nullptr);
    NorvaController& controller = effect.controller();
    ASSERT_TRUE(controller.insertFXModule(0, 0, kFXDistortion, true, nullptr));
    poll();
    auto* distortion = dynamic_cast<VellDist*>(effect.dsp->fxRack(0).module(0));
    ASSERT_NE(distortion, nullptr);
    // The X-Shaper, all wet, at drive 0: curve A alone.
    distortion->setParamNormalized(VellDist::kParamMode, kXShaperMode / 17., 0);
    distortion->setParamNormalized(VellDist::kParamWet, 1., 0);
    distortion->setParamNormalized(VellDist::kParamDrive, 0., 0);
    ASSERT_EQ(distortion->param(VellDist::kParamMode).plain, kXShaperMode);

    // The straight default curve leaves the sine a sine.
    const std::vector<float> straight = playSine();
    for (const int32_t h : {3, 5})
        EXPECT_LT(harmonicOfOutput(straight, h), -60.) << h;

    editor->refreshDistortionParams();
    const std::vector<int32_t> distortions = controller.findFXModulesOfType(kFXDistortion);
    ASSERT_EQ(distortions.size(), 1u);
    controller.setParamNormalized(CurveEditorController::xShaperOpenID(distortions[0], 0), 1.);
    poll();
    EXPECT_EQ(editor->getTitle(), "X-Shaper A Edit (Drive at 0%)");
    LFODisplay* display = editor->getDisplay();
    ASSERT_NE(display, nullptr);

    // A point drawn at (0.5, 0.8) bends the curve up: the edit is taken once the processor's
    // curve has arrived, as one undo step.
    UndoManager& undo = controller.getUndoManager();
    undo.clear();
    const CRect size = display->getViewSize();
    editor->controlBeginEdit(display);
    display->insertPoint(1, CPoint(size.getWidth() * 0.5, size.getHeight() * 0.2));
    editor->valueChanged(display);
    editor->controlEndEdit(display);
    EXPECT_EQ(undo.position(), 1u);
    display->updateCurveTable(false);

    const DistortionCurves* curves = effect.dsp->fxRack(0).distortionCurves(0);
    ASSERT_NE(curves, nullptr);
    const LFOCurveData& curve = curves->curves[0];
    ASSERT_EQ(curve.numPoints, display->getNumPoints());
    for (int32_t i = 0; i <= curve.numPoints; ++i) {
        EXPECT_NEAR(curve.xVals[i], display->getPoint(i).x / size.getWidth(), 1e-4) << i;
        EXPECT_NEAR(curve.yVals[i], display->getPoint(i).y / size.getHeight(), 1e-4) << i;
    }
    const float* table = distortion->shaperTable(0);
    const double* drawn = display->getCurveTable();
    double worst = 0.;
    for (int32_t i = 0; i < LFODisplay::kTableSize; ++i)
        worst = std::max(worst, std::fabs(table[i] - drawn[i]));
    EXPECT_LT(worst, 1e-4) << "the effect's shaper table against the display's";
    ASSERT_GT(drawn[LFODisplay::kTableSize / 2], 0.75) << "the drawn curve is bent";

    // The sine's odd harmonics through the effect are those of the drawn curve.
    const std::vector<float> shaped = playSine();
    for (const int32_t h : {3, 5, 7}) {
        const double expected = harmonicOfCurve(drawn, h);
        EXPECT_NEAR(harmonicOfOutput(shaped, h), expected, 0.1) << "harmonic " << h;
        if (h == 3) {
            EXPECT_GT(expected, -40.) << "the bend is heard";
        }
    }
    EXPECT_LT(harmonicOfOutput(shaped, 2), -60.) << "a symmetric shaper adds no even harmonic";

    // Undone, the effect plays its straight curve again.
    undo.undo();
    const float* restored = distortion->shaperTable(0);
    EXPECT_NEAR(restored[LFODisplay::kTableSize / 2], 0.5, 1e-4);
    editor->closeAll();
}

}  // namespace xshaper_curve_edit_test
