// The envelope display's curves and drawing: the cached background (bitmap, time grid, labels),
// the cached graph (envelopes and handles) and the live overlays drawn over them.
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGradient.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "source/Core/Math/CurveRamp.h"
#include "source/GUI/Views/EnvelopeDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace vgui;

namespace {

constexpr double kImageScale = 2.;
// Grid steps below this many pixels draw no lines (a beat grid at an extreme tempo).
constexpr double kMinGridStep = 1.;

double clamp01(double v)
{
    // std::clamp passes NaN through, so it is caught first.
    return std::isnan(v) ? 0. : std::clamp(v, 0., 1.);
}

// A whole count from a double that may be out of range: limited to 0 .. high.
int32_t countOf(double v, int32_t high)
{
    // Limited before the cast, because converting a double outside the int32_t range is undefined.
    // Fractions are cut off: 3.9 gives 3.
    return std::isnan(v) ? 0 : static_cast<int32_t>(std::clamp(v, 0., static_cast<double>(high)));
}

// The label of a main grid line k: whole seconds while c < 2, else milliseconds.
std::string gridLabel(int32_t k, int64_t c, double f)
{
    // Holds seven characters and the terminator; snprintf cuts anything longer.
    char number[8];
    if (c < 2) {
        // f is the number of seconds per main step: with f = 4 the second line reads 8 s.
        std::snprintf(number, sizeof(number), "%2i", static_cast<int>(std::lround(k * f)));
        return std::string(number) + " s";
    }
    // Here a main step is 1 / c seconds. With c = 4 the first line is 0.25 and reads 250 ms; with
    // c = 16 it is 0.0625 and the cast cuts it to 62 ms.
    const double part = static_cast<double>(k) / static_cast<double>(c);
    std::snprintf(number, sizeof(number), "%*i", part < 0.1 ? 2 : 1, static_cast<int>(part * 1000.));
    return std::string(number) + " ms";
}

void setAntiAliased(CDrawContext& context)
{
    // Non-integral mode keeps fractional coordinates, which nodes and handles usually have.
    context.setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
}

}  // namespace

void EnvelopeDisplay::draw(CDrawContext* context)
{
    // The background comes first because drawGraph paints it into the graph image. Only that image
    // is put on screen, so a new background shows once the graph is rendered too.
    if (!backgroundValid_)
        createBG();
    if (graphDirty) {
        drawGraph();
        graphDirty = false;
    }
    const CRect& size = getViewSize();
    if (graphCache_)
        context->drawBitmap(*graphCache_, size);
    {
        // The overlays work in view-local coordinates. The block ends the shift before anything
        // else uses the context.
        CDrawContext::Transform local(*context, CGraphicsTransform().translate(size.left, size.top));
        drawInfoText(context);
        drawPlayMarkers(context);
        drawModulationRanges(context);
        // No rectangle comes back while dropHandle is kNoHandle, so the highlight appears only
        // during a drag over a handle.
        if (const CRect* r = handleRect(dropHandle)) {
            setAntiAliased(*context);
            context->setFillColor(colours_[kLfoPointHoverBorderFill]);
            context->drawEllipse(CRect(*r).extend(hitMargin_, hitMargin_), kDrawFilled);
        }
    }
    setDirty(false);
}

void EnvelopeDisplay::createBG()
{
    CBitmap* bitmap = getDrawBackground();
    // Without a bitmap or a rendered image the flag stays false, so the next draw tries again and
    // any earlier cache is kept.
    if (!bitmap)
        return;
    auto image = renderBitmapOffscreen(getViewSize().getSize(), kImageScale, [&](CDrawContext& context) {
        context.drawBitmap(*bitmap, CRect(0., 0., getWidth(), getHeight()));
        drawGrid(context);
    });
    if (!image)
        return;
    backgroundCache_ = image;
    backgroundValid_ = true;
}

void EnvelopeDisplay::drawGrid(CDrawContext& context)
{
    // Seconds across the graph: 8 at zoom 4, and also 8 when fitting a length of 0.25, since
    // lengths count in units of 32 seconds.
    const double across = fitToWidth ? envelopeLength_[selected()] * 32. : 32. / zoom();
    if (!(across > 0.) || !std::isfinite(across))
        return;
    int64_t c = 1;
    double f = 1.;
    double g = across;
    // Doubles or halves the number of main steps until it lies between 2 and 8; at most one of the
    // two loops runs. For 20 s, g goes 20, 10, 5 and f becomes 4: five steps of 4 s. For 0.5 s, g
    // goes 0.5, 1, 2 and c becomes 4: two steps of 250 ms. Sixty rounds keep c within int64_t.
    for (int i = 0; g < 2. && i < 60; ++i) {
        g *= 2.;
        c *= 2;
    }
    for (int i = 0; g > 8. && i < 60; ++i) {
        g /= 2.;
        f *= 2.;
        c /= 2;
    }
    const double w = graphWidth;
    const double h = graphHeight;
    double step = w / g;
    if (beatGrid)
        step = 60. * w / (across * tempo_);
    // The fine lines are a quarter step apart, so they set the limit. This also stops a tempo of
    // 0, whose step is infinite, and a negative one.
    if (!std::isfinite(step) || !(step / 4. >= kMinGridStep))
        return;
    setAntiAliased(context);
    context.setLineWidth(1.);
    auto lines = [&](double spacing) {
        for (int32_t k = 1; k * spacing < w; ++k) {
            const double x = std::round(k * spacing) + originX_ + 0.25;
            context.drawLine(CPoint(x, 0.), CPoint(x, h));
        }
    };
    context.setFrameColor(colours_[kBgLinesDark]);
    // Fine lines go first so that the bright main lines cover every fourth of them.
    lines(step / 4.);
    context.setFrameColor(colours_[kBgLinesBright]);
    lines(step);
    if (beatGrid) {
        context.setLineWidth(5.);
        // Every fourth beat gets a thick line. Labels are left out because they count seconds, not
        // beats.
        lines(4. * step);
        return;
    }
    if (fontB_)
        context.setFont(fontB_);
    context.setFontColor(colours_[kBasicFontColor]);
    for (int32_t k = 1; k * step < w; ++k) {
        const double p = k * step;
        labelRect_ = CRect(p - 8., h - 18., p, h);
        context.drawString(gridLabel(k, c, f), labelRect_, kLeftText, true);
    }
}

void EnvelopeDisplay::computePointCount(int32_t envelope)
{
    const int32_t sel = selected();
    // The number of one-pixel columns from the origin to the last node. The limit leaves room for
    // the closing point that buildPolygon writes at index count.
    const double a = std::floor(std::min(nodes_[envelope][4].x + 1. - originX_, kMaxPoints - 1.));
    if (envelope == sel) {
        // pointCount_ is shared by all envelopes, so this method has to run for an envelope right
        // before its count is read.
        pointCount_ = countOf(a, kMaxPoints - 1);
    } else if (fitToWidth) {
        pointCount_ =
            countOf(std::floor(envelopeLength_[envelope] / envelopeLength_[sel] * a), kMaxPoints - 1);
    } else {
        pointCount_ = countOf(std::floor(nodes_[envelope][4].x + 1. - originX_), kMaxPoints - 1);
    }
}

void EnvelopeDisplay::sampleEnvelope(int32_t j)
{
    const int32_t sel = selected();
    const auto& n = nodes_[j];
    const int32_t spanFrom = fitToWidth || j == sel ? sel : j;
    // At least one pixel, so that an envelope with no duration does not divide by zero.
    const double span = std::max(nodes_[spanFrom][4].x - originX_, 1.);
    const double perPixel = (kSamples - 1.) / span;
    const double h = graphHeight;
    int32_t steps[4];
    int32_t taken = 0;
    for (int32_t k = 0; k < 3; ++k) {
        // Stage widths become sample counts. With a span of 400 pixels, a 100-pixel attack gets
        // 100 * 65535 / 400, rounded to 16384.
        steps[k] = countOf(std::round((n[k + 1].x - n[k].x) * perPixel), kSamples);
        taken += steps[k];
    }
    // The last stage takes whatever rounding left over, so the counts add up to kSamples. It can
    // be zero or less, which the count test in the loop skips.
    steps[3] = kSamples - taken;
    double* out = samples_.data() + static_cast<size_t>(j) * kSamples;
    int32_t index = 1;
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t count = steps[k];
        if (count < 1)
            continue;
        double ya = n[k].y;
        double yb = n[k + 1].y;
        double shape = curves[j][k];
        // The selected envelope is drawn as modulated. Records 0 to 2 are the attack, decay and
        // release curves, 3 the start level and 4 the end level, in the order of kModRangeHandles.
        // Shapes are flipped to 1 - value to match the stored ones.
        if (j == sel) {
            if (k == 0) {
                ya = h * clamp01(1. - modRanges_[3].current);
                shape = 1. - modRanges_[0].current;
            } else if (k == 2) {
                shape = 1. - modRanges_[1].current;
            } else if (k == 3) {
                yb = h * clamp01(1. - modRanges_[4].current);
                shape = 1. - modRanges_[2].current;
            }
        }
        CurveSegment ramp;
        ramp.init(shape, count);
        const double rise = yb - ya;
        // Writing starts at index 1 while the counts add up to kSamples, so the index test is
        // needed to stop the last stage at the end of this envelope's block.
        for (int32_t i = 1; i <= count && index < kSamples; ++i) {
            const double fall = ramp.fallAfterStep();
            // From pixel y back to a level. With h = 200, a rise from y 200 to 1 and a fall of
            // 0.25, y is 50.75 and the level about 0.746.
            out[index++] = 1. - clamp01((ya + rise * (1. - fall)) / h);
        }
        // The handle sits at half the stage's time on the unmodulated curve, so it marks the set
        // shape even while modulation bends the line. The hold has no handle.
        if (k != 1) {
            const double centreX = (n[k].x + n[k + 1].x) / 2.;
            const double centreY =
                std::clamp(n[k].y + (n[k + 1].y - n[k].y) * (1. - envelopeShapeMiddle(curves[j][k])), 0., h);
            const double r = handleRadius_;
            curveRects_[j][k] = CRect(centreX - r, centreY - r, centreX + r, centreY + r);
        }
    }
}

void EnvelopeDisplay::buildPolygon(int32_t j)
{
    computePointCount(j);
    int32_t count = pointCount_;
    if (count < 1)
        return;
    // Worked out from the full count, before it is cut to the visible width. Doing it afterwards
    // would squeeze the whole envelope into the view.
    const double d = (kSamples - 1.) / count;
    const auto columnWidth = static_cast<int32_t>(d);
    count = std::min(count, countOf(graphWidth, kMaxPoints - 1));
    const double* levels = samples(j);
    CPoint* points = points_.data() + static_cast<size_t>(j) * kMaxPoints;
    const double h = graphHeight;
    points[0] = CPoint(originX_, h);
    for (int32_t c = 1; c < count; ++c) {
        const auto s = static_cast<int32_t>(std::min(std::round(d * c), kSamples - 1.));
        double v = levels[s];
        const int32_t end = std::min(s + columnWidth, kSamples);
        // Each column shows the highest level among its samples, so a peak narrower than a pixel
        // is not lost. With 1000 columns d is 65.535, and column 10 covers samples 655 to 719.
        for (int32_t i = s + 1; i < end; ++i)
            v = std::max(v, levels[i]);
        points[c] = CPoint(originX_ + c, (1. - v) * h);
    }
    // Closes the shape on the base line below the last column, as points[0] opens it there.
    points[count] = CPoint(originX_ + count - 1., h);
}

void EnvelopeDisplay::buildCurves()
{
    const int32_t sel = selected();
    for (int32_t j = 0; j < kEnvelopes; ++j) {
        // The selected envelope is built even when not marked as shown. drawPlayMarkers uses the
        // same test, so it reads points of envelopes built here.
        if (!shownEnvelopes[j] && j != sel)
            continue;
        sampleEnvelope(j);
        buildPolygon(j);
    }
}

void EnvelopeDisplay::drawGraph()
{
    // drawCurves only reads the points, so they must be built before rendering. If no image
    // results, the former one stays.
    buildCurves();
    auto image = renderBitmapOffscreen(getViewSize().getSize(), kImageScale, [&](CDrawContext& context) {
        if (backgroundCache_)
            context.drawBitmap(*backgroundCache_, CRect(0., 0., getWidth(), getHeight()));
        drawCurves(context);
    });
    if (image)
        graphCache_ = image;
}

void EnvelopeDisplay::drawCurves(CDrawContext& context)
{
    setAntiAliased(context);
    context.setLineStyle(CLineStyle(CLineStyle::kLineCapRound, CLineStyle::kLineJoinRound));
    const int32_t sel = selected();
    const CPoint top(getWidth() / 2., 0.);
    const CPoint bottom(getWidth() / 2., getHeight());
    for (int32_t i = 0; i < kEnvelopes; ++i) {
        // Starts after the selected envelope so that it comes last and lies on top: with 1
        // selected the order is 2, 3, 0, 1.
        const int32_t e = (sel + 1 + i) % kEnvelopes;
        computePointCount(e);
        // Must match the count buildPolygon used, since points[count] is taken as the closing
        // point.
        const int32_t count = std::min(pointCount_, countOf(graphWidth, kMaxPoints - 1));
        if (count < 1)
            continue;
        if (e == sel) {
            drawSelectedEnvelope(context, e, count);
            continue;
        }
        if (!shownEnvelopes[e])
            continue;
        const CPoint* points = curvePoints(e);
        auto path = context.createGraphicsPath();
        path->beginSubpath(points[0]);
        for (int32_t c = 1; c <= count; ++c)
            path->addLine(points[c]);
        context.setLineWidth(1.5);
        context.setFrameColor(colours_[kInactiveBorderColor]);
        auto gradient =
            CGradient::create(0., 1., colours_[kInactiveFillColorsA], colours_[kInactiveFillColorsB]);
        context.fillLinearGradient(*path, *gradient, bottom, top);
        context.drawGraphicsPath(*path, CDrawContext::kPathStroked);
    }
    drawHandles(&context);
}

void EnvelopeDisplay::drawSelectedEnvelope(CDrawContext& context, int32_t e, int32_t count)
{
    CPoint* points = points_.data() + static_cast<size_t>(e) * kMaxPoints;
    const double w = graphWidth;
    const double h = graphHeight;
    // Limits the stored points themselves, so the play markers drawn later follow the limited
    // curve too.
    for (int32_t c = 0; c <= count; ++c)
        points[c] = CPoint(std::clamp(points[c].x, 0., w), std::clamp(points[c].y, 0., h));
    const CPoint top(getWidth() / 2., 0.);
    const CPoint bottom(getWidth() / 2., getHeight());
    auto fill = context.createGraphicsPath();
    fill->beginSubpath(points[0]);
    for (int32_t c = 1; c <= count; ++c)
        fill->addLine(points[c]);
    auto gradient = CGradient::create(0., 1., colours_[kBgColorG1], colours_[kBgColorG2]);
    context.fillLinearGradient(*fill, *gradient, bottom, top);

    const double ys = h * clamp01(1. - modRanges_[3].current);
    const double ye = h * clamp01(1. - modRanges_[4].current);
    // The outline ends at the modulated end level in the last column, not at the closing point on
    // the base line that the fill uses.
    const CPoint end(originX_ + count - 1., ye);
    auto outline = context.createGraphicsPath();
    // With a start level of 0 the line begins at the corner on the base line. Otherwise it begins
    // at the first column, which avoids a vertical stroke at the left edge.
    outline->beginSubpath(points[ys != h ? 1 : 0]);
    for (int32_t c = 1; c < count; ++c)
        outline->addLine(points[c]);
    outline->addLine(end);
    context.setFrameColor(colours_[kLfoLineColor]);
    context.setLineWidth(1.5);
    context.drawGraphicsPath(*outline, CDrawContext::kPathStroked);
    // An end level above zero gets a separate line down to the base: at level 0.5 and height 200
    // it runs from y 100 to 200.
    if (ye != h) {
        context.setFrameColor(colours_[kEndLineColor]);
        context.drawLine(end, CPoint(end.x, h));
    }
}

void EnvelopeDisplay::drawHandles(CDrawContext* context)
{
    setAntiAliased(*context);
    context->setFrameColor(colours_[kLfoBgLinesBright]);
    const int32_t sel = selected();
    for (int32_t i = 0; i < kNodes; ++i) {
        CColor fill = colours_[kLfoPointsFillColor];
        if (i == hoverHandle) {
            context->setFillColor(colours_[kLfoPointHoverBorderFill]);
            // The halo reaches as far as the hit area in hitTestNode. The rectangle is copied
            // because extend changes the one it is called on.
            context->drawEllipse(CRect(nodeRects_[sel][i]).extend(hitMargin_, hitMargin_),
                                 i == dragHandle ? kDrawFilledAndStroked : kDrawFilled);
            fill = colours_[kWhiteColor];
        }
        context->setFillColor(fill);
        context->drawEllipse(nodeRects_[sel][i], kDrawFilled);
    }
    if (dragHandle == kNoHandle && hoverHandle == kNoHandle)
        dragHandle = -2;
    context->setFrameColor(colours_[kLfoLineColor]);
    context->setLineWidth(1.);
    if (!showCurveHandles)
        return;
    const auto& n = nodes_[sel];
    for (int32_t segment : {0, 2, 3}) {
        const int32_t handle = 6 + segment;
        const CRect& r = curveRects_[sel][segment];
        // No handle is drawn for a segment under 2 pixels wide or high, where its shape could not
        // be seen, nor for a rectangle still at its default position.
        if (r.getCenter().x <= 0. || std::fabs(n[segment + 1].x - n[segment].x) < 2. ||
            std::fabs(n[segment + 1].y - n[segment].y) < 2.)
            continue;
        if (handle == dragHandle) {
            context->setFillColor(colours_[kGreenColor]);
            context->drawEllipse(r, kDrawFilledAndStroked);
        } else if (handle == hoverHandle) {
            context->setFillColor(colours_[kLfoPointHoverBorderFill]);
            context->drawEllipse(CRect(r).extend(hitMargin_, hitMargin_), kDrawFilled);
            context->setFrameColor(colours_[kWhiteColor]);
            context->drawEllipse(r, kDrawStroked);
        } else {
            context->drawEllipse(r, kDrawStroked);
        }
        // The hover branch changes the frame colour to white; the next handle needs the line
        // colour back.
        context->setFrameColor(colours_[kLfoLineColor]);
    }
}

double EnvelopeDisplay::modulationY(int32_t handle, double value) const
{
    // Level handles map directly: a value of 0.75 on a height of 200 gives y 50.
    if (handle == 0 || handle == 4)
        return clamp01(1. - value) * graphHeight;
    if (!isCurveHandle(handle))
        return 0.;
    const auto& n = nodes_[selected()];
    const int32_t k = handle - 6;
    // The value is on the parameter scale, while stored shapes are 1 minus it. That is why the
    // middle is used directly here and as 1 - middle in sampleEnvelope. A value of 0.5 lands
    // halfway between the two nodes.
    return n[k].y + (n[k + 1].y - n[k].y) * envelopeShapeMiddle(value);
}

void EnvelopeDisplay::drawInfoText(CDrawContext* context)
{
    // The countdown is only read here; the text shows for as long as the field is positive.
    if (infoCountdown <= 0)
        return;
    if (fontA_)
        context->setFont(fontA_);
    context->setFontColor(colours_[kBasicFontColor]);
    const double w = getWidth();
    context->drawString(infoText, CRect(w - 140., 0., w - 4., 20.), kRightText, true);
}

void EnvelopeDisplay::drawPlayMarkers(CDrawContext* context)
{
    const int32_t sel = selected();
    const double length = envelopeLength_[sel];
    const double scale = fitToWidth ? graphWidth / length : graphWidth * zoom();
    for (int32_t i = 0; i < kEnvelopes; ++i) {
        // Written as a negated comparison so that a NaN position is skipped as well.
        if ((!shownEnvelopes[i] && i != sel) || !(playPositions[i] > 0.001))
            continue;
        // All markers use the selected envelope's length and span, so they share its time scale.
        // With a length of 0.25, a span of 1, zoom 4 and a graph width of 400, position 0.25 gives
        // 0.25 * 0.25 * 1600 = 100 pixels.
        const double x = length / timeSpan[sel] * playPositions[i] * scale;
        // x becomes an index into the points below, so NaN, an infinite result from a zero span
        // and anything beyond the graph must be stopped here.
        if (!(x >= 0. && x < graphWidth) || x >= kMaxPoints)
            continue;
        CBitmap* bitmap = cursorBitmaps_[i == sel ? 0 : 1].get();
        if (!bitmap)
            continue;
        // There is one point per pixel column, so the whole part of x picks the height of the
        // curve at the marker.
        const double y = curvePoints(i)[static_cast<int32_t>(x)].y;
        const double left = originX_ + x;
        context->drawBitmap(*bitmap, CRect(left - 8.5, y - 8.5, left + 8.5, y + 8.5));
    }
}

void EnvelopeDisplay::drawModulationRanges(CDrawContext* context)
{
    setAntiAliased(*context);
    for (size_t r = 0; r < modRanges_.size(); ++r) {
        const ModRange& range = modRanges_[r];
        // Equal ends mean there is no range to show, so the current value gets no marker either.
        if (range.from == range.to)
            continue;
        const int32_t handle = kModRangeHandles[r];
        // The pointer needs no null test because the entries of kModRangeHandles are all valid
        // handles.
        const double cx = handleRect(handle)->getCenter().x;
        CColor band = colours_[kModulatorColor];
        band.alpha = 64;
        context->setFrameColor(band);
        // As wide as the 11 pixels that the margin spans on both sides, with low alpha so that the
        // curve shows through.
        context->setLineWidth(2. * hitMargin_);
        context->setLineStyle(CLineStyle(CLineStyle::kLineCapSquare, CLineStyle::kLineJoinMiter));
        context->drawLine(CPoint(cx, modulationY(handle, range.from)),
                          CPoint(cx, modulationY(handle, range.to)));
        const double yc = modulationY(handle, range.current);
        const double rad = handleRadius_;
        context->setFillColor(colours_[kModulatorColor]);
        // A solid square, the size of a handle, marks the current value within the band.
        context->drawRect(CRect(cx - rad, yc - rad, cx + rad, yc + rad), kDrawFilled);
    }
}
