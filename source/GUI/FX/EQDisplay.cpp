/*
 * Draws the combined response of two filter bands and lets a left click toggle the spectrum behind
 * it. setBandValue writes one normalised setting, computeCoefficients turns the band's settings
 * into six coefficients and a peak frequency, and magnitudeSquared evaluates the coefficients for
 * draw and responseDb. The coefficients are cached, so a direct change to a band's settings
 * doesn't reach the curve until computeCoefficients runs again.
 */
#include "source/GUI/FX/EQDisplay.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGradient.h"
#include "sdk/gui/draw/CGraphicsPath.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

void EQDisplayBand::computeCoefficients()
{
    const double f =
        EQDisplay::kLowestHz * std::pow(EQDisplay::kRangeRatio, std::clamp(double(frequency), 0., 1.));
    // A is the square root of the band's linear gain: gain 0.5 gives 1, which makes shelf and bell
    // flat, and gain 1 gives 3.98, whose square is 24 dB.
    const double A = std::pow(10., (48. * gain - 24.) * 0.025);
    const double q = resonance;
    double u, t, r, d = 1., o, e = 1.;
    peakFrequency = 0.;
    // The branches fill the transfer function (u s² + t s + r) / (d s² + o s + e), with s relative
    // to f. In the low shelf r / e gives A² at 0 Hz and u / d gives 1 far above f; the high shelf
    // swaps the two.
    if (type <= 0.33333f) {
        if (high)
            e = A;
        else
            d = A;
        o = std::sqrt(A) / (1.74159 * q * q * q + 0.4);
        u = e * A;
        t = o * A;
        r = d * A;
    } else if (type <= 0.66666f) {
        // The bell's height at f is t / o = A². Resonance narrows it, as o0 falls from 10 at 0 to
        // about 0.05 at 1.
        const double o0 = 1. / (18.9 * q * q * q * q + 0.1);
        u = 1.;
        t = o0 * A;
        o = o0 / A;
        r = 1.;
        peakFrequency = f;
    } else {
        o = 1. / (18.9 * q * q * q * q + 0.1);
        t = 0.;
        u = high ? 0. : 1.;
        r = high ? 1. : 0.;
        // The test keeps the root real; resonance 0 gives o = 10 and so no peak.
        peakFrequency = o < 2. ? f * std::sqrt(4. - o * o) / 2. : 0.;
    }
    // Dividing by f here lets magnitudeSquared take plain hertz.
    const double v = 1. / f;
    c = {(u * v * v) * (u * v * v), (t * v) * (t * v) - 2. * u * v * v * r, r * r,
         (d * v * v) * (d * v * v), (o * v) * (o * v) - 2. * d * v * v * e, e * e};
}

double EQDisplayBand::magnitudeSquared(double hz) const
{
    const double W = hz * hz;
    return ((c[0] * W + c[1]) * W + c[2]) / ((c[3] * W + c[4]) * W + c[5]);
}

EQDisplay::EQDisplay(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellControl(size, listener, tag)
{
    // The flag picks the shelf or cut side, so it has to be set before the coefficients are
    // computed. Without the loop the zeroed c would give 0 / 0.
    bands_[1].high = true;
    for (auto& b : bands_)
        b.computeCoefficients();
}

void EQDisplay::setBandValue(int32_t index, float value)
{
    if (index < 1 || index > 8 || !std::isfinite(value))
        return;
    // Odd indices address the first band and even ones the second: index 6 gives 5 % 2 = 1 and 5 /
    // 2 = 2, the second band's gain.
    EQDisplayBand& b = bands_[size_t((index - 1) % 2)];
    float* fields[] = {&b.frequency, &b.resonance, &b.gain, &b.type};
    float& field = *fields[(index - 1) / 2];
    if (field == value)
        return;
    field = value;
    b.computeCoefficients();
    setDirty(true);
}

double EQDisplay::responseDb(double hz) const
{
    // The magnitudes are already squared, hence 10 and not 20. Adding the logs multiplies the two
    // responses.
    return 10. * (std::log10(bands_[0].magnitudeSquared(hz)) + std::log10(bands_[1].magnitudeSquared(hz)));
}

void EQDisplay::draw(CDrawContext* context)
{
    const CRect r = getViewSize();
    if (showSpectrum)
        drawFFTOverlay(context, r, getVellListener(), spectra);
    context->setFrameColor(uiColour("_EQDisplayLine"));
    context->setLineStyle(kLineSolid);
    context->setLineWidth(1.6);
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));

    auto local = context->createGraphicsPath();
    local->beginSubpath(CPoint(0., 0.));
    const double width = r.getWidth();
    double previous = kLowestHz;
    for (int32_t x = 0; x < width; ++x) {
        const double hz = kLowestHz * std::pow(kRangeRatio, x / width);
        double sum = 0.;
        for (const auto& b : bands_) {
            // A narrow peak could fall between two columns, so the column whose range holds it
            // samples the peak itself. A peak frequency of 0 never matches, since previous starts
            // at kLowestHz.
            const bool peakHere = b.peakFrequency >= previous && b.peakFrequency < hz;
            sum += std::log10(b.magnitudeSquared(peakHere ? b.peakFrequency : previous));
        }
        // The sum is a tenth of the dB value: 24 dB gives 2.4, g 0.6 and an offset of 0.498 of the
        // height, just inside the edge. The clamp stops at 44 dB and keeps infinities out of the
        // path.
        const double g = std::isnan(sum) ? 0. : std::clamp(0.25 * sum, -1.1, 1.1);
        local->addLine(CPoint(x, -0.83 * r.getHeight() * g));
        previous = hz;
    }
    // With its end so far out, the line runs on almost level past the right edge and returns to
    // zero beyond the view.
    local->addLine(CPoint(width + 2000., 0.));
    CGraphicsTransform place;
    // Puts 0 dB on the view's middle and the path's vertical first stroke one unit left of the
    // view.
    place.translate(r.left - 1., r.top + r.getHeight() / 2.);
    auto path = context->createGraphicsPath();
    path->addPath(*local, &place);

    auto gradient = CGradient::create(0., 1., uiColour("_EQDisplayGradA"), uiColour("_EQDisplayGradB"));
    const CPoint middle(r.left + width / 2., r.top + r.getHeight() / 2.);
    context->fillLinearGradient(*path, *gradient, middle, CPoint(middle.x, r.top));
    context->fillLinearGradient(*path, *gradient, middle, CPoint(middle.x, r.bottom));
    context->drawGraphicsPath(*path, CDrawContext::kPathStroked);
    setDirty(false);
}

CMouseEventResult EQDisplay::onMouseDown(CPoint&, const CButtonState& buttons)
{
    if (buttons.getButtonState() != kLButton)
        return kMouseEventNotHandled;
    showSpectrum = !showSpectrum;
    invalid();
    // The click is complete on the press, so no move or release is asked for.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}
