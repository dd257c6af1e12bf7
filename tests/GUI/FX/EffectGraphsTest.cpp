// The effect pages' response graphs: the equaliser's shapes and drawing, the reverb's damping curve
// against its two shelves, and the graphs' drawing at their edges.
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "source/DSP/Effects/ShelfFilter.h"
#include "source/GUI/FX/EQDisplay.h"
#include "source/GUI/FX/FXReverbFreqDisplay.h"
#include "tests/GUI/Views/LogListener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <vector>

namespace effect_graphs_test {

using namespace vgui;
using vgui::testing::DrawRecord;
using vgui::testing::RecordingDrawContext;

// The gain in dB of an impulse response at a frequency.
double impulseGainDb(const std::vector<float>& response, double rate, double hz)
{
    std::complex<double> sum;
    const std::complex<double> step = std::polar(1., -2. * std::numbers::pi * hz / rate);
    std::complex<double> turn = 1.;
    for (const float x : response) {
        sum += double(x) * turn;
        turn *= step;
    }
    return 20. * std::log10(std::abs(sum));
}

// --- The equaliser -------------------------------------------------------------------------------

// The curve against the equaliser as the processor plays it: EffectPagesOnProcessorTest.

struct EQDisplayTest : ::testing::Test
{
    // The drawn curve's box (the stroked path).
    CRect curveBox()
    {
        RecordingDrawContext context(CRect(0, 0, 400, 200));
        display->draw(&context);
        for (const auto& record : context.recordsOf(DrawRecord::Op::Path))
            if (record.pathMode == CDrawContext::kPathStroked)
                return record.rect;
        return {};
    }
    static constexpr double kMiddle = 10. + 43.;

    view_test::LogListener listener;
    SharedPointer<EQDisplay> display = makeOwned<EQDisplay>(CRect(370, 10, 555, 96), &listener, 0);
};

TEST_F(EQDisplayTest, ShapesAndTheirEdges)
{
    // Both bands as made: a flat line on the middle.
    CRect box = curveBox();
    EXPECT_NEAR(box.top, kMiddle, 1e-9);
    EXPECT_NEAR(box.bottom, kMiddle, 1e-9);

    struct Case
    {
        float type;
        bool peaks;
    };
    display->setBandValue(3, 1.f);
    // The shape changes where the effect's does: above a third a bell, above two thirds a cut.
    for (const Case c : {Case{0.f, false}, Case{0.25f, false}, Case{0.33f, false}, Case{0.34f, true},
                         Case{0.5f, true}, Case{0.75f, true}}) {
        display->setBandValue(7, c.type);
        EXPECT_EQ(display->band(0).peakFrequency > 0., c.peaks) << c.type;
    }
    display->setBandValue(7, 0.5f);
    EXPECT_GT(display->band(0).peakFrequency, 0.);

    // Gain 1 is +24 dB, 0 is −24 dB at a bell's peak; a cut ignores the gain.
    const double f = display->band(0).peakFrequency;
    display->setBandValue(5, 1.f);
    EXPECT_NEAR(display->responseDb(f), 24., 1e-6);
    display->setBandValue(5, 0.f);
    EXPECT_NEAR(display->responseDb(f), -24., 1e-6);
    display->setBandValue(7, 1.f);
    const double cut = display->responseDb(1000.);
    display->setBandValue(5, 1.f);
    EXPECT_EQ(display->responseDb(1000.), cut);
}

TEST_F(EQDisplayTest, PeaksReachTheirHeightAndBoostsStayInside)
{
    // A bell +24 dB between two columns: the column after it is drawn at the peak.
    const double width = 185.;
    const double column = 20.5 / width;
    display->setBandValue(1, float(column));
    display->setBandValue(3, 1.f);
    display->setBandValue(5, 1.f);
    display->setBandValue(7, 0.5f);
    CRect box = curveBox();
    EXPECT_NEAR(box.top, kMiddle - 0.83 * 86. * 0.6, 1e-6);

    // Both bands boosted at one frequency sum to 48 dB, clipped at 1.1 of the scale.
    display->setBandValue(2, float(column));
    display->setBandValue(4, 1.f);
    display->setBandValue(6, 1.f);
    display->setBandValue(8, 0.5f);
    box = curveBox();
    EXPECT_NEAR(box.top, kMiddle - 1.1 * 0.83 * 86., 1e-6);
    EXPECT_TRUE(std::isfinite(box.bottom));
}

TEST_F(EQDisplayTest, EqualValuesDoNotRedrawAndClicksSwitchTheSpectrum)
{
    display->setDirty(false);
    display->setBandValue(5, 0.5f);
    display->setBandValue(0, 0.9f);
    display->setBandValue(9, 0.9f);
    display->setBandValue(5, NAN);
    EXPECT_FALSE(display->isDirty());
    display->setBandValue(5, 0.6f);
    EXPECT_TRUE(display->isDirty());

    CPoint where(400, 50);
    EXPECT_EQ(display->onMouseDown(where, CButtonState(kRButton)), kMouseEventNotHandled);
    EXPECT_FALSE(display->showSpectrum);
    EXPECT_EQ(display->onMouseDown(where, CButtonState(kLButton | kShift)),
              kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_TRUE(display->showSpectrum);

    // With the switch on the spectra are drawn behind the curve.
    display->spectra = {std::vector<float>(64, -20.f), std::vector<float>(64, -30.f)};
    RecordingDrawContext context(CRect(0, 0, 600, 200));
    display->draw(&context);
    EXPECT_GE(context.recordsOf(DrawRecord::Op::Path).size(), 3u);
    EXPECT_FALSE(display->isDirty());
}

// --- The reverb's damping ------------------------------------------------------------------------

TEST(FXReverbFreqDisplayCurve, IsTheReverbsShelves)
{
    for (const double low : {0., 0.4, 1.})
        for (const double high : {0., 0.6, 1.}) {
            SCOPED_TRACE(::testing::Message() << "low " << low << ", high " << high);
            const auto lowShelf = ShelfFilter::Coefficients::lowShelf(low, 44100.);
            const auto highShelf = ShelfFilter::Coefficients::highShelf(high, 44100.);
            ShelfFilter first, second;
            std::vector<float> response(32768, 0.f);
            response[0] = 1.f;
            for (float& x : response)
                x = second.process(first.process(x, highShelf), lowShelf);
            for (const double hz : {25., 90., 200., 500., 1000., 2500., 5000., 10000., 19000.})
                EXPECT_NEAR(10. * std::log10(FXReverbFreqDisplay::powerResponse(low, high, hz)),
                            impulseGainDb(response, 44100., hz), 0.1)
                    << hz << " Hz";
        }
    // The low amount at 1 cuts towards 24 dB at the left edge; at 90 Hz the shelf (its corner at
    // 360 Hz, Q 0.3) is still rising.
    EXPECT_NEAR(10. * std::log10(FXReverbFreqDisplay::powerResponse(1., 0., 21.533201)), -24., 1.);
    EXPECT_NEAR(10. * std::log10(FXReverbFreqDisplay::powerResponse(1., 0., 90.)), -19.4, 0.1);
}

TEST(FXReverbFreqDisplayCurve, DrawsFlatAtZeroDecibelsWithoutDamping)
{
    UIDescription description;
    auto display = makeOwned<FXReverbFreqDisplay>(CRect(10, 20, 110, 60), &description);
    display->lowAmount = 0.;
    display->highAmount = 0.;
    RecordingDrawContext context(CRect(0, 0, 200, 100));
    display->draw(&context);
    const auto paths = context.recordsOf(DrawRecord::Op::Path);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_NEAR(paths[0].rect.top, 20.75, 1e-6);
    EXPECT_NEAR(paths[0].rect.bottom, 20.75, 1e-6);
    EXPECT_EQ(paths[0].lineWidth, 1.5);
    EXPECT_FALSE(display->isDirty());

    // Full damping both ways: 24 dB down at both ends, and amounts that are no number draw flat.
    display->lowAmount = 1.;
    display->highAmount = 1.;
    context.clear();
    display->draw(&context);
    EXPECT_NEAR(context.recordsOf(DrawRecord::Op::Path)[0].rect.bottom, 20.75 + 24. * 38.5 * 0.04, 0.5);
    display->lowAmount = NAN;
    display->highAmount = NAN;
    context.clear();
    display->draw(&context);
    EXPECT_NEAR(context.recordsOf(DrawRecord::Op::Path)[0].rect.bottom, 20.75, 1e-6);
}

}  // namespace effect_graphs_test
