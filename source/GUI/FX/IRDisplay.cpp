/*
 * Draws an impulse as a filled shape by taking one peak per pixel column of the zoomed range. The
 * path is built with sample values as heights and moved into the view by a single transform, so
 * the column loop knows nothing of the view's position.
 */
#include "source/GUI/FX/IRDisplay.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGraphicsPath.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

void IRDisplay::draw(CDrawContext* context)
{
    if (getFrameCount() > 0 && getAudio().channel0)
        drawImpulse(context);
    setDirty(false);
}

void IRDisplay::drawImpulse(CDrawContext* context)
{
    const CRect r = getViewSize();
    const double width = r.getWidth();
    const int32_t count = getFrameCount();
    const float* samples = getAudio().channel0;
    // Frames per column: 48000 frames at a zoom width of 0.5 over 240 pixels give 100.
    const double perPixel = count * getZoomWidth() / width;
    const double first = count * getZoomStart();

    auto local = context->createGraphicsPath();
    local->beginSubpath(CPoint(0., 0.));
    local->addLine(CPoint(0., 0.));
    for (int32_t x = 0; x < width; ++x) {
        const double a = x * perPixel + first;
        const auto i0 = int64_t(std::floor(a));
        const auto i1 = std::min(int64_t(std::floor(a + perPixel)), int64_t(count) - 1);
        float peak = 0.f;
        if (i0 >= 0 && i0 < count) {
            // Starting below any sample lets a wholly negative column keep its negative peak.
            // Columns outside the audio stay at 0.
            peak = -INFINITY;
            for (int64_t i = i0; i <= std::max(i0, i1); ++i)
                peak = std::max(peak, std::isfinite(samples[i]) ? samples[i] : 0.f);
        }
        local->addLine(CPoint(x, peak));
    }
    local->addLine(CPoint(width + 2., 0.));
    local->addLine(CPoint(0., 0.));
    CGraphicsTransform place;
    // The negative factor turns the axis upward: in a view 100 high, a peak of 1 becomes −98 and
    // lands at top + 1.
    place.scale(1., 2. - r.getHeight()).translate(r.left, r.bottom - 1.);
    auto path = context->createGraphicsPath();
    path->addPath(*local, &place);
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    context->setFillColor(uiColor("_FXReverb"));
    context->drawGraphicsPath(*path, CDrawContext::kPathFilled);
}
