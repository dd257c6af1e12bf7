/*
 * Draws the grains of a granular oscillator together with its sample. The owner hands over a
 * borrowed array of grain records, a frame scale and a window shape, and the setters ask for a
 * redraw when the picture can change. draw() paints the upper half of the envelopes into an
 * offscreen image, lays it down twice, the second time upside down, and then adds the sample, the
 * grain lines and the cursor. Envelopes and lines turn positions into pixels through the same two
 * factors, so both follow the zoom.
 */
#include "source/GUI/Osc/GranularDisplay.h"

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGradient.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "source/DSP/Oscillators/GrainWindow.h"
#include "source/Modules/Wavetable/GranularOscState.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

GranularDisplay::GranularDisplay(const CRect& size, IVellControlListener* listener, int32_t tag)
    : XYSampleDisplay(size, listener, tag)
{}

void GranularDisplay::setGrains(int32_t count, const GrainDisplayRecord* records)
{
    // Null records count as no grains whatever the count says, so the drawing loops cannot index a
    // null array. A count of 300 becomes 256.
    const int32_t shown = records ? std::clamp(count, 0, kMaxGrains) : 0;
    // Nothing to draw before and after: no redraw while no voice plays.
    const bool redraw = shown > 0 || grainCount_ > 0;
    // The pointer is kept, not the records, so the array has to stay valid until the next call.
    // The same pointer may bring new contents, which is why it is not compared to save a redraw.
    grains_ = records;
    grainCount_ = shown;
    if (redraw)
        invalid();
}

void GranularDisplay::setFrameScale(double scale)
{
    // positionScale() divides by this value, so zero, negative, infinite and NaN scales are
    // dropped and the previous one stays.
    if (scale == frameScale_ || !std::isfinite(scale) || !(scale > 0.))
        return;
    frameScale_ = scale;
    invalid();
}

void GranularDisplay::setWindowShape(int32_t shape)
{
    if (shape == windowShape_)
        return;
    windowShape_ = shape;
    invalid();
}

double GranularDisplay::positionScale() const
{
    // With 48000 frames and a frame scale of 1/48000 the product is 1 and positions are plain
    // fractions of the sample; with a frame scale of 1 they would count frames.
    return 1. / (double(std::max(getFrameCount(), 1)) * frameScale_);
}

double GranularDisplay::pixelsPerFraction() const
{
    // A 400 pixel wide view with a zoom width of 0.5 has 800 pixels to the whole sample.
    return getViewSize().getWidth() / getZoomWidth();
}

namespace {

bool finiteGrain(const GrainDisplayRecord& r)
{
    return std::isfinite(r.position) && std::isfinite(r.length) && std::isfinite(r.windowDirection) &&
           std::isfinite(r.rate) && std::isfinite(r.level) && std::isfinite(r.windowAmount) &&
           std::isfinite(r.windowSkew) && std::isfinite(r.shownStart) && std::isfinite(r.shownLength) &&
           std::isfinite(r.windowOffset);
}

}  // namespace

void GranularDisplay::drawEnvelopes(CDrawContext& context)
{
    const CRect v = getViewSize();
    const double w = v.getWidth();
    const double d = v.getHeight() * 0.5;
    const double g = positionScale();
    const double c = pixelsPerFraction();
    const double viewStart = getZoomStart();
    auto gradient = CGradient::create(
        {{0., uiColour("_OscGranularGradientBottom")}, {1., uiColour("_OscGranularGradientTop")}});
    context.setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    for (int32_t i = 0; i < grainCount_; ++i) {
        const GrainDisplayRecord& r = grains_[i];
        if (r.done || !finiteGrain(r) || !(r.position >= 0. && r.position < 1.))
            continue;
        const double x0 = (r.shownStart * g - viewStart) * c;
        const double s = r.rate < 0. ? -1. : 1.;
        const double p = r.shownLength * g * c;
        const double x1 = x0 + s * p;
        // Window phase per pixel: a grain of length 0.2 that shows 0.1 over 50 pixels gets 0.01,
        // so its outline stops at phase 0.5. A zero length or extent gives no finite value and the
        // grain is skipped below.
        const double q = r.shownLength / (p * r.length);
        if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(q))
            continue;
        const bool mirrored = r.windowDirection < 0.;
        const auto windowAmount = float(r.windowAmount);
        const auto windowSkew = float(r.windowSkew);
        const auto height = [&](double phase) {
            const double f = std::min(phase, 1.);
            const float value =
                grainWindowValue(windowShape_, float(mirrored ? 1. - f : f), windowAmount, windowSkew);
            return (1. - value) * d;
        };
        auto path = context.createGraphicsPath();
        const double firstHeight = height(r.windowOffset);
        path->beginSubpath(CPoint(x0, firstHeight));
        // One point per pixel; pixels outside the view are skipped, the path's edges there lie
        // outside it anyway.
        const double first =
            s > 0. ? std::max(1., std::ceil(-1. - x0)) : std::max(1., std::ceil(x0 - w - 1.));
        // k counts pixels from the grain's start in its direction of play. With x0 = -300.5 going
        // forward it starts at 300, which is x = -0.5; the phase is computed from k, so skipping
        // pixels does not shift the window.
        for (double k = first;; ++k) {
            const double x = x0 + s * k;
            if (s > 0. ? (x >= x1 || x > w + 1.) : (x <= x1 || x < -1.))
                break;
            path->addLine(CPoint(x, height(r.windowOffset + k * q)));
        }
        const double lastHeight = height(r.windowOffset + q * p);
        path->addLine(CPoint(x1, lastHeight));
        if (lastHeight != d) {
            path->addLine(CPoint(x1, d));
            if (firstHeight != d)
                path->addLine(CPoint(x0, d));
        }
        path->closeSubpath();
        context.fillLinearGradient(*path, *gradient, CPoint(w / 2., d), CPoint(w / 2., 0.));
    }
}

void GranularDisplay::drawGrainLines(CDrawContext* context)
{
    const CRect v = getViewSize();
    const double d = v.getHeight() * 0.5;
    const double g = positionScale();
    const double c = pixelsPerFraction();
    const CColor line = uiColour("_OscGranularGrainLine");
    context->setFrameColor(line);
    context->setFillColor(line);
    for (int32_t i = 0; i < grainCount_; ++i) {
        const GrainDisplayRecord& r = grains_[i];
        if (r.done || !std::isfinite(r.position) || !std::isfinite(r.level) || !(r.position < 2.))
            continue;
        // These lines go straight to the view's context and need v.left and v.top, unlike the
        // envelopes, whose image starts at 0, 0.
        const double x = v.left + (r.position * g - getZoomStart()) * c;
        if (!std::isfinite(x))
            continue;
        context->drawLine(CPoint(x, v.top + d + d * r.level), CPoint(x, v.top + d - d * r.level));
    }
}

void GranularDisplay::draw(CDrawContext* context)
{
    const CRect v = getViewSize();
    if (grainCount_ > 0 && v.getWidth() > 0. && v.getHeight() > 0.) {
        auto image = renderBitmapOffscreen(v.getSize(), 2.,
                                           [this](CDrawContext& offscreen) { drawEnvelopes(offscreen); });
        if (image) {
            const double d = v.getHeight() * 0.5;
            const CRect upper(v.left, v.top, v.right, v.top + d);
            image->draw(context, upper, {}, kEnvelopeAlpha);
            // The same half turned over about the centre line.
            CGraphicsTransform mirror;
            // The steps apply in the order written: with the top at 10 and d = 100, y = 10 becomes
            // -100, then 100, then 210, the bottom edge.
            mirror.translate(0., -(v.top + d)).scale(1., -1.).translate(0., v.top + d);
            CDrawContext::Transform turned(*context, mirror);
            image->draw(context, upper, {}, kEnvelopeAlpha);
        }
    }
    // The order is the layering: sample over envelopes, grain lines over the sample, cursor on
    // top.
    SampleDisplay::draw(context);
    if (grainCount_ > 0)
        drawGrainLines(context);
    drawCursor(context);
}
