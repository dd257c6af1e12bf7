/*
 * Turns two damping amounts into a pair of second-order shelf filters and draws their combined
 * gain over a logarithmic frequency axis. The shelf functions produce coefficients,
 * reverbBiquadPower evaluates a set of them at one frequency, and draw multiplies the two results
 * for each pixel column. The amounts are plain fields read at draw time, so whoever changes them
 * must also invalidate the view.
 */
#include "source/GUI/FX/FXReverbFreqDisplay.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGradient.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "sdk/gui/uidesc/UIDescription.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

using namespace vgui;

namespace {

constexpr double kReverbDesignRate = 44100.;
// Weight of the middle term in both shelves; being above 2 it keeps their roots real, so they do
// not resonate.
constexpr double kReverbShelfDamping = 3.3333333;

double reverbBiquadPower(const FXReverbFreqDisplay::Biquad& c, double omega)
{
    const std::complex<double> z1 = std::polar(1., -omega);
    const std::complex<double> z2 = z1 * z1;
    return std::norm((c[0] + c[1] * z1 + c[2] * z2) / (1. + c[3] * z1 + c[4] * z2));
}

}  // namespace

FXReverbFreqDisplay::Biquad FXReverbFreqDisplay::lowShelf(double a)
{
    // A is 10^(−0.6a²) and the gain at 0 Hz works out as A²: a = 0.5 cuts 6 dB, a = 1 cuts 24 dB.
    const double A = std::exp(-1.3815511 * a * a);
    // Dividing by √A sets the pole corner above and the zero corner below the frequency inside tan
    // by the same ratio, so half of the cut in dB is reached there.
    const double d = std::tan(std::numbers::pi * (90. + 270. * a) / kReverbDesignRate) / std::sqrt(A);
    const double k = kReverbShelfDamping;
    const double n = 1. / (d * d + k * d + 1.);
    return {(1. + k * A * d + A * A * d * d) * n, 2. * (A * A * d * d - 1.) * n,
            (1. - k * A * d + A * A * d * d) * n, 2. * (d * d - 1.) * n, (d * d - k * d + 1.) * n};
}

FXReverbFreqDisplay::Biquad FXReverbFreqDisplay::highShelf(double b)
{
    const double B = std::exp(-1.3815511 * b * b);
    // √B multiplies here because the zeros must lie above the poles; B² becomes the gain at the
    // Nyquist frequency while 0 Hz stays at unity.
    const double m = std::tan(std::numbers::pi * (3330. - 1000. * b * b) / kReverbDesignRate) * std::sqrt(B);
    const double k = kReverbShelfDamping;
    const double n = 1. / (m * m + k * m + 1.);
    return {(B * B + k * B * m + m * m) * n, 2. * (m * m - B * B) * n, (B * B - k * B * m + m * m) * n,
            2. * (m * m - 1.) * n, (m * m - k * m + 1.) * n};
}

double FXReverbFreqDisplay::powerResponse(double lowAmount, double highAmount, double hz)
{
    const double omega = 2. * std::numbers::pi * hz / kReverbDesignRate;
    return reverbBiquadPower(lowShelf(lowAmount), omega) * reverbBiquadPower(highShelf(highAmount), omega);
}

FXReverbFreqDisplay::FXReverbFreqDisplay(const CRect& size, const UIDescription* description)
    : CView(size), description_(description)
{}

CColor FXReverbFreqDisplay::colour(const char* name) const
{
    CColor c = kWhiteCColor;
    if (description_)
        description_->getColor(name, c);
    return c;
}

void FXReverbFreqDisplay::draw(CDrawContext* context)
{
    const CRect r = getViewSize();
    const double w = r.getWidth();
    const double h = r.getHeight();
    // An amount that is not finite draws as 0, a flat shelf, so no NaN coefficient reaches the
    // path.
    const Biquad low = lowShelf(std::isfinite(lowAmount) ? lowAmount : 0.);
    const Biquad high = highShelf(std::isfinite(highAmount) ? highAmount : 0.);
    std::vector<CPoint> points;
    for (int32_t x = 0; x <= w; ++x) {
        const double hz = 21.533201 * std::pow(928.79828, x / w);
        const double omega = 2. * std::numbers::pi * hz / kReverbDesignRate;
        const double db = 10. * std::log10(reverbBiquadPower(low, omega) * reverbBiquadPower(high, omega));
        // The 0.75 inset is half the line width: 0 dB lies at top + 0.75 and −25 dB at bottom −
        // 0.75, which keeps the stroke inside the view.
        points.emplace_back(r.left + x, r.top + 0.75 - db * (h - 1.5) * 0.04);
    }
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    context->setLineStyle(kLineSolid);

    auto area = context->createGraphicsPath();
    area->beginSubpath(CPoint(r.left, r.top));
    for (const auto& p : points)
        area->addLine(p);
    area->addLine(CPoint(r.left + w, r.top));
    auto gradient =
        CGradient::create(0., 1., colour("_OscSpectralFilterGradA"), colour("_OscSpectralFilterGradB"));
    const double centre = r.left + w / 2.;
    context->fillLinearGradient(*area, *gradient, CPoint(centre, r.top), CPoint(centre, r.top + h / 2.));

    auto curve = context->createGraphicsPath();
    curve->beginSubpath(points.front());
    for (size_t i = 1; i < points.size(); ++i)
        curve->addLine(points[i]);
    context->setFrameColor(colour("_FXReverb"));
    context->setLineWidth(1.5);
    context->drawGraphicsPath(*curve, CDrawContext::kPathStroked);
    setDirty(false);
}
