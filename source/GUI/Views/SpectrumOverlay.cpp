/*
 * Turns dB spectra into polylines and strokes them over a plot. drawFFTOverlay checks the pair,
 * then asks spectrumCurve for a fresh path for each channel that has data. spectrumCurve scales dB
 * to pixels by the rectangle's height and sends the values it plots through boundedDb first, so a
 * NaN or infinite level cannot reach a coordinate.
 */
#include "source/GUI/Views/SpectrumOverlay.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "source/GUI/Views/IVellControlListener.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

constexpr double kTopLevel = 33.01596;   // dB one pixel below the top edge
// At a height of 200 one dB is 1.425 pixels, so 0 dB lies about 48 pixels below the top edge.
constexpr double kShareOfDb = 0.007125;  // of the height, per dB
constexpr double kLimitDb = 10000.;

double boundedDb(double value)
{
    // std::clamp hands a NaN back unchanged, so it is caught first.
    return std::isnan(value) ? -kLimitDb : std::clamp(value, -kLimitDb, kLimitDb);
}

}  // namespace

SharedPointer<CGraphicsPath> spectrumCurve(const CRect& rect, const std::vector<float>& spectrum)
{
    auto path = makeOwned<CGraphicsPath>();
    const size_t n = spectrum.size();
    if (n < 2)
        return path;
    const double step = rect.getWidth() / static_cast<double>(n);
    const double perDb = kShareOfDb * rect.getHeight();
    const double top = rect.top + 1.;
    path->beginSubpath(CPoint(rect.left, top + (kTopLevel - boundedDb(spectrum[1])) * perDb));
    // With 8 values the pairs are (1,2), (3,4) and (5,6); value 7 has no partner and is left out.
    for (size_t j = 1; j + 1 < n; j += 2) {
        const double pair = (boundedDb(spectrum[j]) + boundedDb(spectrum[j + 1])) / 2.;
        path->addLine(CPoint(rect.left + static_cast<double>(j) * step, top + (kTopLevel - pair) * perDb));
    }
    return path;
}

void drawFFTOverlay(CDrawContext* context, const CRect& rect, IVellControlListener* colours,
                    const SpectrumPair& spectra)
{
    // The curve starts at the second value: a single value has no curve.
    const size_t n = spectra[0].size();
    if (n < 2 || spectra[1].size() != n)
        return;
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    context->setLineWidth(1.);
    const char* names[2] = {"WVF_WavePlotColorA", "WVF_WavePlotColorB"};
    for (const int channel : {1, 0}) {
        const std::vector<float>& spectrum = spectra[static_cast<size_t>(channel)];
        // Written as a negation so that a NaN first value also counts as no data.
        if (!(spectrum[0] > kNoSpectrumData))
            continue;
        CColor colour = colours ? colours->getUIColor(names[channel]) : kWhiteCColor;
        colour.alpha = static_cast<uint8_t>(colour.alpha / 2);
        context->setFrameColor(colour);
        context->drawGraphicsPath(*spectrumCurve(rect, spectrum), CDrawContext::kPathStroked);
    }
}
