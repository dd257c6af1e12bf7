// How the curve display draws itself: a background image with the grid and a graph image with the
// filled curve, its handles and the loopback flag, both rendered at scale 2 and reused until
// something changes; the overlays are drawn over them at every frame.
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/draw/CGradient.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "source/GUI/Views/LFODisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace vgui;

namespace {

// Non-integral mode matters here as much as anti-aliasing: grid lines and handles sit at
// fractional coordinates that must not be snapped to whole pixels.
constexpr CDrawMode kSmooth = CDrawMode(kAntiAliasing | kNonIntegralMode);

// NaN fails both comparisons, so a marker holding NaN counts as absent, just like a negative one.
bool inUnitRange(double v)
{
    return v >= 0. && v <= 1.;
}

// Left and top edges belong to the rectangle, right and bottom do not, so two boxes that touch
// cannot both claim the same mouse position.
bool contains(const CRect& r, const CPoint& p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The box's shorter side grown to the longer one (right or bottom edge).
void makeSquare(CRect& r)
{
    const double side = std::max(r.getWidth(), r.getHeight());
    r.right = r.left + side;
    r.bottom = r.top + side;
}

}  // namespace

// Two coordinate spaces meet here. The offscreen images are rendered with the view's corner at
// 0,0, while the overlays go straight to the context and need the view's left and top added. The
// images must be brought up to date first, because drawing the graph also refreshes
// columnSamples_, which drawSmoothedCurve reads.
void LFODisplay::draw(CDrawContext* context)
{
    if (!context)
        return;
    if (!hasArea()) {
        setDirty(false);
        return;
    }
    const CColor transFill = skinColor("TransFillColor");
    const CColor positionBar = skinColor("LFOPositionBar");
    const CColor phaseLine = skinColor("LFOPhaseLine");
    const CPoint size(width_, height_);

    // The background never goes to the screen by itself. drawGraphImage paints it beneath the
    // curve, so a rebuilt background becomes visible once the graph image is rendered again.
    if (!backgroundReady_) {
        backgroundImage_ =
            renderBitmapOffscreen(size, 2., [this](CDrawContext& c) { drawBackgroundImage(c); });
        backgroundReady_ = true;
    }
    // The flag of the previous frame is kept so that the first frame without modulation also
    // rebuilds the table and the graph. Without it the last modulated curve would stay on screen
    // after the modulation ended.
    const bool wasModulated = useModulated_;
    useModulated_ = false;
    applyPointModulation(nullptr);
    if (useModulated_ || wasModulated) {
        updateCurveTable(false);
        graphDirty_ = true;
    }
    // A missing image is retried at each frame, whereas the background is rendered once per reset
    // of backgroundReady_, whatever the result was.
    if (graphDirty_ || !graphImage_) {
        graphImage_ = renderBitmapOffscreen(size, 2., [this](CDrawContext& c) { drawGraphImage(c); });
        graphDirty_ = false;
    }
    const CRect view = getViewSize();
    if (graphImage_)
        context->drawBitmap(*graphImage_, view);

    // With the second marker in range the shading runs between the two; with the first alone it
    // runs from the left edge. For a width of 200, markers 0.25 and 0.75 shade 50 to 150, and 0.25
    // alone shades 0 to 50.
    if (inUnitRange(inputMarkerB)) {
        context->setFillColor(transFill);
        context->drawRect(CRect(view.left + width_ * inputMarkerA, view.top,
                                view.left + width_ * inputMarkerB, view.bottom),
                          kDrawFilled);
    } else if (inUnitRange(inputMarkerA)) {
        context->setFillColor(transFill);
        context->drawRect(CRect(view.left, view.top, view.left + width_ * inputMarkerA, view.bottom),
                          kDrawFilled);
    }
    if (rubberBand_) {
        CRect band = selectRect_;
        band.offset(view.left, view.top);
        context->setFillColor(transFill);
        context->setFrameColor(phaseLine);
        context->drawRect(band, kDrawFilledAndStroked);
    }
    // The second call passes the context, and it comes after the graph bitmap is placed so that
    // whatever it draws is not covered by the bitmap.
    applyPointModulation(context);
    if (playPhase_ >= 0.) {
        // The phase is cut down to a whole pixel, so the bar moves in pixel steps: at width 200,
        // phase 0.503 gives 100.6 and the bar stands at 100. The minimum stops it just past the
        // right edge.
        const double x = graphLeft_ + std::min(static_cast<double>(static_cast<int64_t>(playPhase_ * width_)),
                                               intWidth_ + 2.);
        context->setFrameColor(positionBar);
        context->setLineWidth(1.);
        context->drawLine(CPoint(x, graphTop_), CPoint(x, graphTop_ + height_));
    }
    if (phaseMarker >= 0.) {
        CDrawContext::Transform inView(*context, CGraphicsTransform().translate(view.left, view.top));
        // Scaling by the width less one keeps phase 1 on the last column, for example 199 in a
        // view 200 wide.
        const double x = (width_ - 1.) * phaseMarker;
        context->setFrameColor(phaseLine);
        context->setLineWidth(1.);
        context->drawLine(CPoint(x, 0.), CPoint(x, height_));
    }
    // At a smoothing of 1 the filter would reproduce the curve exactly, so there is nothing extra
    // to show.
    if (smoothing < 1.)
        drawSmoothedCurve(*context);
    if (inUnitRange(inputMarkerA))
        drawInputMarker(*context, inputMarkerA);
    if (inUnitRange(inputMarkerB))
        drawInputMarker(*context, inputMarkerB);
    setDirty(false);
}

void LFODisplay::drawBackgroundImage(CDrawContext& context)
{
    if (CBitmap* background = getDrawBackground())
        background->draw(&context, CRect(0., 0., width_, height_));
    if (thumbnail)
        return;
    context.setDrawMode(kSmooth);
    context.setLineWidth(gridLineWidth);
    // A grid count of zero or less becomes 1, which keeps the divisions below valid and draws no
    // inner line.
    const int32_t gx = std::max(1, gridX);
    const int32_t gy = std::max(1, gridY);
    const int32_t mx = majorSpacing(gx);
    const int32_t my = majorSpacing(gy);
    auto vertical = [&](int32_t i) {
        const double x = std::round(i * width_ / gx) + 0.25;
        context.drawLine(CPoint(x, 1.), CPoint(x, height_ - 1.));
    };
    auto horizontal = [&](int32_t i) {
        const double y = std::round(i * height_ / gy) + 0.25;
        context.drawLine(CPoint(1., y), CPoint(width_ - 1., y));
    };
    context.setFrameColor(skinColor("BgLinesDark"));
    for (int32_t i = 0; i < gx; ++i)
        if (i % mx != 0)
            vertical(i);
    for (int32_t i = 0; i < gy; ++i)
        if (i % my != 0)
            horizontal(i);
    context.setFrameColor(skinColor("LFOBgLinesBright"));
    for (int32_t i = mx; i < gx; i += mx)
        vertical(i);
    for (int32_t i = my; i < gy; i += my)
        horizontal(i);
}

void LFODisplay::drawGraphImage(CDrawContext& context)
{
    const auto& p = useModulated_ ? modPoints_ : points_;
    // This is the index of the closing point rather than the number of entries: p[n] is valid and
    // is read below, so the point arrays hold n + 1 points.
    const int32_t n = numPoints_;
    if (backgroundImage_)
        backgroundImage_->draw(&context, CRect(0., 0., width_, height_));

    // One sample per pixel column; points that share a column add samples of their own.
    columnSamples_.clear();
    const size_t capacity = static_cast<size_t>(std::max(0, intWidth_) + 3);
    int32_t k = 0;
    for (int32_t c = 0; c <= intWidth_ && columnSamples_.size() < capacity; ++c) {
        while (k < n && std::round(p[k].x) < c)
            ++k;
        if (k < n && std::round(p[k].x) == c) {
            // Each further point of the column draws at the column and takes the next one's place.
            const int32_t column = c;
            // The column counter advances together with the samples, so a sample's position in the
            // list stays equal to c. Points at x 49.8 and 50.3 both round to 50: samples 50 and 51
            // then both have x 50 with different heights, which draws a vertical step, and the
            // curve table is read again from column 52.
            columnSamples_.emplace_back(column, p[k].y);
            while (k + 1 < n && std::round(p[k + 1].x) == column && columnSamples_.size() < capacity) {
                ++k;
                ++c;
                columnSamples_.emplace_back(column, p[k].y);
            }
            ++k;
        } else {
            // The table spans the whole width, and the clamp catches the column at the right edge,
            // which would index one past the end. Table values grow upwards and pixels downwards,
            // so 0.25 at height 100 gives y 75.
            const auto index =
                std::min<int64_t>(kTableSize - 1, std::llround(c * double(kTableSize) / width_));
            columnSamples_.emplace_back(c, (1. - curveTable_[static_cast<size_t>(index)]) * height_);
        }
    }
    if (columnSamples_.empty())
        return;

    const auto last = static_cast<int32_t>(columnSamples_.size()) - 1;
    // The last columns are left out of the loop below and replaced by explicit points, so the
    // curve ends exactly at the height of the closing point.
    const CPoint& end = columnSamples_[static_cast<size_t>(std::min(intWidth_, last))];
    auto path = context.createGraphicsPath();
    path->beginSubpath(columnSamples_[0]);
    for (int32_t i = 1; i <= std::min(intWidth_ - 2, last); ++i)
        path->addLine(columnSamples_[static_cast<size_t>(i)]);
    // An inner point lying on the right edge gets its own vertical step before the closing point's
    // height is reached.
    if (n >= 1 && p[n - 1].x >= intWidth_)
        path->addLine(CPoint(end.x, p[n - 1].y));
    path->addLine(CPoint(end.x, p[n].y));
    // The outline continues 4 pixels to the right and 3 below the image, so the stroke along those
    // closing edges falls outside and the curve's own line is what remains visible. The path is
    // left open at the lower left: filling closes it there, stroking does not.
    path->addLine(CPoint(end.x - 1. + 5., p[n].y));
    path->addLine(CPoint(end.x - 1. + 5., height_ + 3.));
    path->addLine(CPoint(0., height_ + 3.));

    context.setDrawMode(kSmooth);
    context.setLineWidth(curveLineWidth);
    context.setFrameColor(skinColor("LFOLineColor"));
    auto gradient = CGradient::create(0., 1., skinColor("LFO_BG_G1"), skinColor("LFO_BG_G2"));
    context.fillLinearGradient(*path, *gradient, CPoint(width_ / 2., 0.), CPoint(width_ / 2., height_));
    context.drawGraphicsPath(*path, CDrawContext::kPathStroked);

    if (thumbnail)
        return;
    drawPoints(context);
    // A loopback index equal to n, the closing point, means no flag is drawn.
    if (loopbackPoint_ < n) {
        const double x = points_[loopbackPoint_].x;
        const double y = points_[loopbackPoint_].y;
        // The flag sits 10 pixels above its point unless its upper half would leave the image. At
        // y 20 it is centred on 10; at y 12 the result would be 2, so it goes below to 22.
        const double flagY = y - 10. < 4. ? y + 10. : y - 10.;
        context.setFillColor(skinColor("LFO_LoopPointColor"));
        context.drawPolygon({CPoint(x, flagY), CPoint(x, flagY - 4.), CPoint(x + 8., flagY - 4.),
                             CPoint(x + 12., flagY), CPoint(x + 8., flagY + 4.), CPoint(x, flagY + 4.)},
                            kDrawFilled);
        context.setFrameColor(skinColor("kMyBlackCColor"));
        context.setLineWidth(1.);
        context.drawLine(CPoint(x + 2., flagY - 2.), CPoint(x + 2., flagY + 2.));
        context.drawLine(CPoint(x + 2., flagY + 2.), CPoint(x + 5., flagY + 2.));
    }
}

// Runs as part of the cached graph image, so a change to the hovered, clicked or selected element
// shows up after graphDirty_ is set. Besides drawing, it settles the drop target: dropTargetKind_
// and hoverLockRect_ are outcomes of what is found under the mouse here.
void LFODisplay::drawPoints(CDrawContext& context)
{
    const int32_t n = numPoints_;
    const CColor pointsFill = skinColor("LFOPointsFillColor");
    const CColor bright = skinColor("LFOBgLinesBright");
    const CColor hoverFill = skinColor("LFOPointHoverBorderFill");
    const CColor white = skinColor("kMyWhiteCColor");
    context.setDrawMode(kSmooth);
    context.setFillColor(white);
    context.setFrameColor(bright);
    context.setLineWidth(handleLineWidth);
    bool boxUnderMouse = false;
    for (int32_t i = 0; i <= n && i < kMaxCurvePoints; ++i) {
        CColor fill = pointsFill;
        bool pressed = clicked_ == i;
        if (selectionActive_)
            for (const auto& e : selection_)
                if (e.index == i) {
                    // The selection weight picks the colour, weight 1 taking the last entry of
                    // weightColors_ and weight 0 the first. The clamp keeps rounding and odd
                    // weights inside the table.
                    const auto index =
                        std::clamp<long>(std::lround(e.weight * (kWeightColors - 1)), 0, kWeightColors - 1);
                    fill = weightColors_[static_cast<size_t>(index)];
                    context.setFrameColor(fill);
                    pressed = true;
                }
        const CRect square = getPointRect(i);
        if (i == hovered_) {
            CRect halo = square;
            halo.extend(hitMargin, hitMargin);
            context.setFillColor(hoverFill);
            context.drawEllipse(halo, pressed ? kDrawFilledAndStroked : kDrawFilled);
            context.setFillColor(white);
            context.drawEllipse(square, kDrawFilled);
            // The first and the closing point offer no X and Y boxes, so during a drag they are
            // highlighted but cannot become a target.
            if (dropHover_ && i != 0 && i != n)
                boxUnderMouse = drawDropBoxes(context, i);
        } else {
            context.setFillColor(fill);
            context.drawEllipse(square, kDrawFilled);
        }
    }
    // This reset has to come before the handle loop, which may still choose a handle as the
    // target.
    if (!boxUnderMouse)
        dropTargetKind_ = kDropNothing;

    // Bend handles need at least one segment and no active selection. A curve with a single
    // segment shows its handle in curve editor mode alone.
    if (!((n > 1 || mode == kCurveEditor) && !selectionActive_ && n >= 1))
        return;
    const CColor lineColor = skinColor("LFOLineColor");
    const auto& ends = mode == kCurveEditor ? points_ : modPoints_;
    for (int32_t j = 0; j < n; ++j) {
        const CRect square = handleRects_[j];
        if (square == CRect())
            continue;
        // Segments less than 3 pixels wide or high get no handle, as bending them would hardly
        // show. Two points 40 pixels apart but 2 in height are skipped.
        if (std::fabs(ends[j + 1].x - ends[j].x) < 3. || std::fabs(ends[j + 1].y - ends[j].y) < 3.)
            continue;
        context.setFrameColor(lineColor);
        // Points and handles share hovered_ and clicked_: values from kHandleBase upwards mean the
        // handle of segment j.
        if (clicked_ == kHandleBase + j) {
            context.setFillColor(skinColor("kMyGreenCColor"));
            context.drawEllipse(square, kDrawFilledAndStroked);
        } else if (hovered_ == kHandleBase + j) {
            CRect halo = square;
            halo.extend(hitMargin, hitMargin);
            context.setFillColor(hoverFill);
            if (hoverLock_)
                context.setFrameColor(skinColor("kMyYellowCColor"));
            context.drawEllipse(halo, hoverLock_ ? kDrawFilledAndStroked : kDrawFilled);
            context.setFrameColor(white);
            context.drawEllipse(square, kDrawStroked);
            if (dropHover_) {
                dropTargetKind_ = kDropHandle;
                if (!hoverLock_) {
                    hoverLockRect_ = square;
                    hoverLockRect_.extend(4., 4.);
                    hoverLock_ = true;
                }
            }
        } else {
            context.drawEllipse(square, kDrawStroked);
        }
    }
    context.setFrameColor(lineColor);
}

bool LFODisplay::drawDropBoxes(CDrawContext& context, int32_t i)
{
    CRect base = getPointRect(i);
    base.extend(4., 4.);
    CRect xBox = base;
    // The X box goes left of the point, or right when there is no room: a left edge of 30 moves to
    // 12, one of 10 moves to 46. The Y box goes below, or above near the bottom.
    xBox.offset(xBox.left < 22. ? 36. : -18., 0.);
    CRect yBox = base;
    yBox.offset(0., yBox.top <= height_ - 18. ? 18. : -18.);
    for (CRect* box : {&xBox, &yBox}) {
        CRect& b = *box;
        if (b.top < 0.)
            b.offset(0., -b.top);
        if (b.bottom > height_)
            b.offset(0., height_ - b.bottom);
        if (b.right > width_)
            b.offset(width_ - b.right, 0.);
        if (b.left < 0.)
            b.offset(-b.left, 0.);
        makeSquare(b);
    }
    const CColor hoverFill = skinColor("LFOPointHoverBorderFill");
    const CColor black = skinColor("kMyBlackCColor");
    bool under = false;
    const char* labels[] = {"X", "Y"};
    const CRect boxes[] = {xBox, yBox};
    for (int32_t k = 0; k < 2; ++k) {
        // The loop index is stored as the drop kind, so labels and boxes must stay in the order X,
        // Y. Where the boxes overlap, Y wins because it is tested last.
        const bool here = contains(boxes[k], lastMouse_);
        if (here) {
            dropTargetKind_ = k;
            under = true;
        }
        context.setFillColor(here ? hoverFill : black);
        context.setFrameColor(skinColor("kMyYellowCColor"));
        context.drawRect(boxes[k], kDrawFilledAndStroked);
        drawBoxLabel(context, boxes[k], labels[k]);
    }
    // The lock area is taken once and then kept until hoverLock_ is cleared elsewhere. It spans
    // both boxes and the gap between them, so the mouse can cross from one to the other.
    if (!hoverLock_) {
        hoverLockRect_ = xBox;
        hoverLockRect_.unite(yBox);
        hoverLockRect_.extend(4., 4.);
        hoverLock_ = true;
    }
    return under;
}

void LFODisplay::drawBoxLabel(CDrawContext& context, const CRect& rect, const char* text)
{
    // A copy is made because the size and style are changed below, and kNormalFontSmaller is
    // shared.
    auto font = makeOwned<CFontDesc>(*kNormalFontSmaller);
    font->setSize(10.);
    font->setStyle(kBoldFace);
    context.setDrawMode(kSmooth);
    CRect shadow = rect;
    shadow.offset(0., 1.);
    context.setFont(font);
    context.setFontColor(skinColor("kMyBlackCColor"));
    context.drawString(text, shadow, kCenterText, true);
    font->setStyle(kNormalFace);
    context.setFont(font);
    context.setFontColor(skinColor("kBasicFontCColor"));
    context.drawString(text, rect, kCenterText, true);
    context.drawString(text, rect, kCenterText, true);
}

// Draws one modulation as a translucent band for its reach and a small solid marker for the
// present value. Positions are computed relative to the view and shifted by its corner just before
// drawing. Target 0 moves the point sideways, 1 moves it vertically, and other values bend the
// segment that starts at it.
void LFODisplay::drawOverlay(CDrawContext& context, const LFOPointModView& a, CPoint before,
                             double modulatedCurve)
{
    const CRect view = getViewSize();
    const int32_t p = a.pointID;
    const int32_t n = numPoints_;
    const double span = std::isfinite(a.range) ? a.range : 0.;
    const double below = std::isfinite(a.below) ? a.below : 0.;
    const double x = before.x;
    const double y = before.y;
    CColor modulator = skinColor("ModulatorCColor");
    const int32_t next = std::min(p + 1, n);
    const double midX = (points_[p].x + points_[next].x) / 2.;
    const double dy = points_[next].y - points_[p].y;
    CRect band;
    // The range is a fraction of the view, and below is the share of it on the lower side. At x
    // 100, width 200, range 0.4 and below 0.25, the band reaches from 80 to 160. For the vertical
    // target the larger part is subtracted, since y grows downwards.
    if (a.target == 0)
        band =
            CRect(x - width_ * span * below, y - hitMargin, x + width_ * span * (1. - below), y + hitMargin);
    else if (a.target == 1)
        band = CRect(x - hitMargin, y - height_ * span * (1. - below), x + hitMargin,
                     y + height_ * span * below);
    else {
        // A fall of 1 gives the height of the segment's start, 0 that of its end. The marker below
        // uses the same formula, so modulatedCurve has to be on the scale of middleFall.
        const double h = points_[p].y + dy * (1. - middleFall(curves_[p]));
        const double ady = std::fabs(dy);
        band =
            CRect(midX - hitMargin, h - (1. - below) * span * ady, midX + hitMargin, h + below * span * ady);
    }
    // A negative range swaps the band's edges, so they are put in order before the band is cut to
    // the view.
    band.normalize();
    band.offset(view.left, view.top);
    band.bound(view);
    CColor translucent = modulator;
    translucent.alpha = 64;
    context.setFillColor(translucent);
    context.drawRect(band, kDrawFilled);

    const bool pointHovered = hovered_ == p;
    const bool handleHovered = hovered_ == kHandleBase + p;
    if (pointHovered || handleHovered || selectionActive_) {
        CRect label;
        bool show = true;
        if (a.target == 0)
            label = CRect(x + 14. - 2., y - 4., x + 14. + 2., y + 4.);
        else if (a.target == 1)
            label = CRect(x - 2., y + 18. - 4., x + 2., y + 18. + 4.);
        else if (!pointHovered) {
            const CRect handle = handleRects_[p];
            label = CRect(handle.getCenter().x - 2., handle.getCenter().y + 18. - 4.,
                          handle.getCenter().x + 2., handle.getCenter().y + 18. + 4.);
        } else {
            show = false;
        }
        if (show) {
            // Near the right edge the label moves to the other side of the point: with width 200
            // and x 185 its left edge would be 197, beyond 194, so it becomes 167.
            if (label.left > width_ - 6.)
                label.offset(x - 18. - label.left, 0.);
            if (label.top < 0.)
                label.offset(0., -label.top);
            if (label.top > height_ - 6.)
                label.offset(0., y - 18. - label.top);
            label.offset(view.left, view.top);
            char text[16];
            std::snprintf(text, sizeof(text), "%i", a.busID + 1);
            drawBoxLabel(context, label, text);
        }
    }

    context.setFillColor(modulator);
    CRect marker;
    if (a.target == 0)
        marker = CRect(modPoints_[p].x - 1.5, y - 2.5, modPoints_[p].x + 1.5, y + 2.5);
    else if (a.target == 1)
        marker = CRect(x - 2.5, modPoints_[p].y - 1.5, x + 2.5, modPoints_[p].y + 1.5);
    else {
        const double my = points_[p].y + dy * (1. - modulatedCurve);
        marker = CRect(midX - 2.5, my - 2.5, midX + 2.5, my + 2.5);
    }
    marker.offset(view.left, view.top);
    context.drawRect(marker, kDrawFilled);
}

void LFODisplay::drawInputMarker(CDrawContext& context, double v)
{
    const CRect view = getViewSize();
    // The rounding maps v 0 to the first table entry and v 1 to the last one.
    const auto index =
        static_cast<size_t>(std::clamp<long>(std::lround(v * (kTableSize - 1)), 0, kTableSize - 1));
    double px = view.left + v * width_;
    double py = view.top + (1. - curveTable_[index]) * height_;
    if (!std::isfinite(px))
        px = view.left;
    if (!std::isfinite(py))
        py = view.top;
    context.setLineWidth(1.);
    context.setFillColor(skinColor("VeloHiliterTrans"));
    context.setDrawMode(kSmooth);
    context.setLineStyle(kLineSolid);
    context.setFrameColor(skinColor("VeloHiliter"));
    context.drawLine(CPoint(px, view.bottom - 9.), CPoint(px, view.bottom));
    context.drawLine(CPoint(view.right - 9., py), CPoint(view.right, py));
    context.setLineStyle(kLineOnOffDash);
    context.setFrameColor(skinColor("VeloHiliterDark"));
    // The dashed guides start 11 pixels from the edge and stop 3 from the dot, which leaves the
    // solid ticks and the dot clear. The line style is set back to solid afterwards for whatever
    // is drawn next.
    context.drawLine(CPoint(view.right - 11., py), CPoint(px + 3., py));
    context.drawLine(CPoint(px, py + 3.), CPoint(px, view.bottom - 11.));
    context.setLineStyle(kLineSolid);
    context.drawEllipse(CRect(px - 3., py - 3., px + 3., py + 3.), kDrawFilled);
}

void LFODisplay::drawSmoothedCurve(CDrawContext& context)
{
    const auto count = std::min<int64_t>(intWidth_, static_cast<int64_t>(columnSamples_.size()));
    if (count <= 0)
        return;
    const double k = smoothing;
    double s = columnSamples_[0].y;
    // The curve is run through the filter 100 times before drawing, as if it had been repeating,
    // so the line starts where a full cycle would leave it. With 200 columns and a smoothing of
    // 0.001, about two billionths of the starting value remains.
    for (int32_t round = 0; round < 100; ++round)
        for (int64_t i = 0; i < count; ++i)
            s += (columnSamples_[static_cast<size_t>(i)].y - s) * k;
    auto path = context.createGraphicsPath();
    path->beginSubpath(CPoint(0., s));
    for (int64_t i = 0; i < count; ++i) {
        // A step moves the value by the smoothing share of the remaining distance: from 50 towards
        // 100 with 0.1 gives 55.
        s += (columnSamples_[static_cast<size_t>(i)].y - s) * k;
        path->addLine(CPoint(static_cast<double>(i), s));
    }
    const CRect view = getViewSize();
    CDrawContext::Transform inView(context, CGraphicsTransform().translate(view.left, view.top));
    const CDrawMode previous = context.getDrawMode();
    context.setFrameColor(smoothLineColor_);
    context.setLineStyle(kLineSolid);
    context.setLineWidth(curveLineWidth);
    context.setDrawMode(kSmooth);
    context.drawGraphicsPath(*path, CDrawContext::kPathStroked);
    context.setDrawMode(previous);
}
