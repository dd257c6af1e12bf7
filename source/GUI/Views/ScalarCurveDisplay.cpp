/*
 * Edits a curve held as points in view pixels plus one bend value per segment, and derives from
 * them a 128-entry output table, the bend handles and a cached picture. A mouse press picks the
 * active handle, moves reshape the point or bend behind it, and release ends the drag. Each edit
 * changes points or bends first, then reports the value change, re-renders the table and marks the
 * picture stale. The draw pass rebuilds the picture only when it is stale and paints the live
 * input marker over it, so a moving marker costs no curve rendering.
 */
#include "source/GUI/Views/ScalarCurveDisplay.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGradient.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Core/Math/CurveRamp.h"
#include "source/DSP/Modulation/ScalarCurve.h"
#include "source/GUI/Views/IVellControlListener.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

// Marks a segment that got no table entries. hitCurveHandle has to compare against it, because the
// grab margin would otherwise turn this rectangle into a live area at the view's top-left corner.
constexpr CRect kNoCurveHandle(-1., -1., -1., -1.);
constexpr int32_t kLastEntry = ScalarCurveDisplay::kTableSize - 1;

// Exactly the left button with the modifier (a double click may come with it).
bool leftWith(const CButtonState& buttons, int32_t modifier)
{
    return (buttons.getButtonState() | buttons.getModifierState()) == (kLButton | modifier);
}

// Snaps to the nearest quarter of the extent: 60 of 200 gives 1.2 quarters, rounded to 1, so 50.
// The extent must not be zero; dragPoint checks that first.
double roundToQuarter(double value, double extent)
{
    return std::round(value / extent * 4.) * extent / 4.;
}

// With a handle radius of 2.5 and a margin of 4, a position up to about 6.5 pixels from the
// centre, horizontally and vertically, still grabs.
bool grabs(const CRect& handle, const CPoint& local)
{
    CRect area = handle;
    area.extend(ScalarCurveDisplay::kGrabMargin, ScalarCurveDisplay::kGrabMargin);
    return area.pointInside(local);
}

}  // namespace

// Starts as a single straight segment from the bottom-left to the top-right corner. The points
// must be in place before renderTable, which reads them.
ScalarCurveDisplay::ScalarCurveDisplay(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellRockerSwitch(size, listener, tag), bounds_(0., 0., size.getWidth(), size.getHeight())
{
    curves_.fill(0.5);
    points_[0] = CPoint(0., getHeight());
    points_[1] = CPoint(getWidth(), 0.);
    for (int32_t i = 0; i < kMaxPoints; ++i)
        updatePointRect(i);
    polyline_.assign(static_cast<size_t>(std::max(0., getWidth())) + 3, CPoint());
    renderTable();
}

CColor ScalarCurveDisplay::skinColour(const char* name) const
{
    IVellControlListener* listener = getVellListener();
    return listener ? listener->getUIColor(name) : kWhiteCColor;
}

CRect ScalarCurveDisplay::handleRectAt(const CPoint& p) const
{
    return CRect(p.x - kHandleRadius, p.y - kHandleRadius, p.x + kHandleRadius, p.y + kHandleRadius);
}

void ScalarCurveDisplay::updatePointRect(int32_t index)
{
    pointRects_[static_cast<size_t>(index)] = handleRectAt(points_[static_cast<size_t>(index)]);
}

void ScalarCurveDisplay::loadCurve(const ScalarCurve& curve)
{
    // All 17 slots are filled, including those past the last point, so that no slot keeps
    // coordinates of the previous curve.
    const double w = getWidth();
    const double h = getHeight();
    const auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0., 1.) : 0.; };
    segmentCount_ = std::clamp(curve.numPoints, 1, kMaxSegments);
    for (size_t i = 0; i < points_.size(); ++i) {
        points_[i] = CPoint(unit(curve.xVals[i]) * w, unit(curve.yVals[i]) * h);
        curves_[i] = std::isfinite(curve.curveVals[i]) ? std::clamp(curve.curveVals[i], 0., 1.) : 0.5;
        updatePointRect(static_cast<int32_t>(i));
    }
    renderTable();
    markChanged();
}

bool ScalarCurveDisplay::setInputPosition(double position)
{
    // NaN and negative inputs all become -1. Without that, NaN would differ from itself in the
    // comparison below and cause a repaint on every call.
    position = std::isnan(position) || position < 0. ? -1. : std::min(position, 1.);
    if (position == inputPosition_)
        return false;
    inputPosition_ = position;
    // Only a repaint is requested; the cached picture stays valid because the marker is not part
    // of it.
    invalid();
    return true;
}

void ScalarCurveDisplay::seedHalo(uint32_t seed)
{
    // The generator multiplies its state, so a state of 0 would stay 0 forever; it is replaced by
    // 1.
    haloState_ = seed % 2147483647u;
    if (haloState_ == 0)
        haloState_ = 1;
}

// For changes that show in the cached picture, such as points, bends, hover and the active handle.
// A plain invalid() would only paint the old picture again.
void ScalarCurveDisplay::markChanged()
{
    imageDirty_ = true;
    invalid();
}

// --- The curve table -----------------------------------------------------------------------------

void ScalarCurveDisplay::renderTable()
{
    // Fills the table segment by segment, with k as the next entry to write. A segment ends before
    // the entry its right point falls on. With a width of 254 and an inner point at x 127, end is
    // 63: the first segment writes entries 0 to 62 and the last one 63 to 126. Must run after
    // every change of points, bends or size, since it also places the bend handles.
    const double w = getWidth();
    const double h = getHeight();
    // Pixel y counts downwards, so it is flipped: the top edge gives 1 and the bottom edge 0.
    const auto output = [h](double y) { return h > 0. ? 1. - std::clamp(y / h, 0., 1.) : 1.; };
    int32_t k = 0;
    for (int32_t i = 0; i < segmentCount_; ++i) {
        const CPoint& from = points_[static_cast<size_t>(i)];
        const CPoint& to = points_[static_cast<size_t>(i + 1)];
        const double curve = curves_[static_cast<size_t>(i)];
        const int32_t end = w > 0. ? static_cast<int32_t>(std::floor(kLastEntry * to.x / w)) : 0;
        // The last segment runs up to entry 127 whatever the x of its end point, so no gap is left
        // in the table.
        const int32_t count = (i == segmentCount_ - 1 ? kLastEntry : end) - k;
        CRect& handle = curveRects_[static_cast<size_t>(i)];
        // Two points within the same table step leave nothing to write. k stays where it is, and
        // the next segment carries on from there.
        if (count <= 0) {
            handle = kNoCurveHandle;
            continue;
        }
        for (int32_t m = 0; m < count && k + m <= kLastEntry; ++m) {
            const double f = evaluateSegmentCurve(curve, m, count + 1);
            // f is the share still to go: 1 gives the left point's height and 0 the right point's.
            curveTable_[static_cast<size_t>(k + m)] = output(from.y + (1. - f) * (to.y - from.y));
        }
        // The bend handle sits where the segment has covered the warped share of its rise.
        const double g = curveShapeWarp(curve);
        const double y = std::clamp(from.y + (1. - g) * (to.y - from.y), 0., std::max(h, 0.));
        handle = handleRectAt(CPoint((from.x + to.x) / 2. + 1., y));
        k += count;
    }
    // The segments stop at entry 126, so the final entry takes the exact height of the last point.
    const double last = output(points_[static_cast<size_t>(segmentCount_)].y);
    for (int32_t entry = k; entry <= kLastEntry; ++entry)
        curveTable_[static_cast<size_t>(entry)] = last;
}

// --- Mouse ---------------------------------------------------------------------------------------

int32_t ScalarCurveDisplay::hitPoint(const CPoint& local) const
{
    // Searches against the drawing order: of overlapping points the one painted last, and so
    // visible on top, is grabbed.
    for (int32_t i = segmentCount_; i >= 0; --i)
        if (grabs(pointRects_[static_cast<size_t>(i)], local))
            return i;
    return -1;
}

int32_t ScalarCurveDisplay::hitCurveHandle(const CPoint& local) const
{
    for (int32_t i = segmentCount_ - 1; i >= 0; --i) {
        const CRect& handle = curveRects_[static_cast<size_t>(i)];
        // The offset puts bend handles after the point numbers, so a single integer can hold
        // either kind: segment 2 is returned as 19.
        if (handle != kNoCurveHandle && grabs(handle, local))
            return kFirstCurveHandle + i;
    }
    return -1;
}

// Puts the point before the first one that is not left of it, and at the latest before the end
// point, which therefore stays last. With points at x 0, 50 and 100, a click at 60 gets index 2
// and the old end point moves to 3. The caller must ensure fewer than 16 segments, as the copy
// writes one slot past the current last point.
void ScalarCurveDisplay::insertPoint(const CPoint& local)
{
    int32_t index = 0;
    while (index < segmentCount_ && points_[static_cast<size_t>(index)].x < local.x)
        ++index;
    // Runs from the top down so that each slot is copied before it is overwritten.
    for (int32_t i = segmentCount_; i >= index; --i) {
        const auto from = static_cast<size_t>(i);
        points_[from + 1] = points_[from];
        pointRects_[from + 1] = pointRects_[from];
        curves_[from + 1] = curves_[from];
    }
    points_[static_cast<size_t>(index)] = local;
    updatePointRect(index);
    ++segmentCount_;
    activeHandle_ = index;
}

// End points fit neither branch and so stay. Removing point 1 of a three-segment curve moves
// points 2 and 3 down by one, and the segment that now bridges the gap gets the neutral bend 0.5.
// A handle of -1 changes nothing.
void ScalarCurveDisplay::deleteOrStraighten(int32_t handle, bool rightClick)
{
    if (handle > 0 && handle < segmentCount_ && segmentCount_ >= 2) {
        for (int32_t i = handle; i < segmentCount_; ++i) {
            const auto to = static_cast<size_t>(i);
            points_[to] = points_[to + 1];
            pointRects_[to] = pointRects_[to + 1];
            curves_[to] = curves_[to + 1];
        }
        curves_[static_cast<size_t>(handle - 1)] = 0.5;
        --segmentCount_;
    } else if (rightClick && handle >= kFirstCurveHandle) {
        curves_[static_cast<size_t>(handle - kFirstCurveHandle)] = 0.5;
    }
}

// Points take precedence over bend handles. A left press on a handle starts a drag, a double click
// away from the points adds one, and a double click on a point or a right press goes to
// deleteOrStraighten.
CMouseEventResult ScalarCurveDisplay::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!buttons.isLeftButton() && !buttons.isRightButton())
        return kMouseEventNotHandled;
    const CPoint local = where - getViewSize().getTopLeft();
    if (local.x > getWidth())
        return kMouseEventNotHandled;
    // Kept so that the control's own value can be put back after the gesture; value changes serve
    // here as the signal that the curve was edited.
    valueAtPress_ = getValue();
    activeHandle_ = hitPoint(local);
    if (activeHandle_ < 0) {
        // Away from the points, a shift press is consumed without effect: no handle is active, so
        // onMouseMoved returns at once.
        if (leftWith(buttons, kShift) || leftWith(buttons, kShift | kAlt)) {
            onMouseMoved(where, buttons);
            return kMouseEventHandled;
        }
        if (buttons.isDoubleClick()) {
            if (!buttons.isLeftButton() || segmentCount_ >= kMaxSegments)
                return kMouseEventNotHandled;
            insertPoint(local);
            // The new point is already the active handle, so this call places it as a drag would,
            // which also reports the edit and renders the table.
            onMouseMoved(where, buttons);
            return kMouseEventHandled;
        }
        activeHandle_ = hitCurveHandle(local);
        if (activeHandle_ >= 0) {
            // The bend drag is measured from the press, so grabbing a handle off its centre does
            // not make the curve jump.
            dragStartY_ = local.y;
            dragStartCurve_ = curves_[static_cast<size_t>(activeHandle_ - kFirstCurveHandle)];
        }
    }
    const bool rightAlone = buttons.isRightButton() && !buttons.isLeftButton();
    if (!rightAlone && (activeHandle_ < 0 || !buttons.isDoubleClick())) {
        if (activeHandle_ < 0)
            downPosition_ = local;
        onMouseMoved(where, buttons);
        return kMouseEventHandled;
    }
    deleteOrStraighten(activeHandle_, rightAlone);
    activeHandle_ = -1;
    setValue(valueAtPress_);
    valueChanged();
    renderTable();
    markChanged();
    // The handles may have moved under a resting mouse. A move without buttons takes the hover
    // path and looks up what lies there now.
    CButtonState none;
    onMouseMoved(where, none);
    // No move or release follows this result, which is why the value, the table and the active
    // handle are all settled above.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void ScalarCurveDisplay::dragPoint(const CPoint& local, bool snapToQuarters)
{
    const double w = getWidth();
    const double h = getHeight();
    CPoint target = local;
    // Snapping comes before the limits below. At a width of 200, x 190 snaps to 200, but a right
    // neighbour at 120 still holds the point at 120.
    if (snapToQuarters && w > 0. && h > 0.)
        target = CPoint(roundToQuarter(target.x, w), roundToQuarter(target.y, h));
    CPoint& p = points_[static_cast<size_t>(activeHandle_)];
    p.y = std::clamp(target.y, 0., std::max(h, 0.));
    if (activeHandle_ > 0 && activeHandle_ < segmentCount_) {
        const double left = points_[static_cast<size_t>(activeHandle_ - 1)].x;
        const double right = points_[static_cast<size_t>(activeHandle_ + 1)].x;
        // Keeps the points ordered by x, which renderTable and insertPoint build on. The min and
        // max give std::clamp the ordered bounds it requires.
        p.x = std::clamp(std::clamp(target.x, 0., std::max(w, 0.)), std::min(left, right),
                         std::max(left, right));
    }
    updatePointRect(activeHandle_);
}

// Turns vertical mouse travel, as a share of the height, into a bend change. At a height of 100,
// dragging 20 pixels down from 0.5 gives 0.7 on a rising segment and 0.3 on a level or falling
// one.
void ScalarCurveDisplay::dragCurve(const CPoint& local, bool bendAll)
{
    const double h = getHeight();
    const int32_t segment = activeHandle_ - kFirstCurveHandle;
    const auto y = [this](int32_t i) { return points_[static_cast<size_t>(i)].y; };
    double delta = h > 0. ? (local.y - dragStartY_) / h : 0.;
    if (y(segment + 1) >= y(segment))
        delta = -delta;
    // Keeps the bend strictly between 0 and 1, so neither extreme is reached by dragging.
    const double c = std::clamp(dragStartCurve_ + delta, 1e-12, 1. - 1e-12);
    if (!bendAll) {
        curves_[static_cast<size_t>(segment)] = c;
        return;
    }
    // Mirrors the bend for segments whose middle is in the lower half, then again for rising ones.
    // With height 100 and c 0.7, a segment from y 100 to 60 is mirrored twice and gets 0.7, while
    // one from 40 to 0 is mirrored once and gets 0.3.
    for (int32_t j = 0; j < segmentCount_; ++j) {
        double value = y(j) + y(j + 1) > h ? 1. - c : c;
        if (y(j + 1) < y(j))
            value = 1. - value;
        curves_[static_cast<size_t>(j)] = value;
    }
}

// Without the left button this only tracks hovering. During a drag, Alt alone snaps a point to
// quarters, or bends all segments when a bend handle is held.
CMouseEventResult ScalarCurveDisplay::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    const CPoint local = where - getViewSize().getTopLeft();
    if (!buttons.isLeftButton()) {
        updateHover(local);
        return kMouseEventHandled;
    }
    if (activeHandle_ < 0)
        return kMouseEventHandled;
    const bool alt = leftWith(buttons, kAlt);
    if (activeHandle_ < kFirstCurveHandle)
        dragPoint(local, alt);
    else
        dragCurve(local, alt);
    // Reported after the points or bends have changed, because the listener reads them back.
    valueChanged();
    renderTable();
    markChanged();
    return kMouseEventHandled;
}

CMouseEventResult ScalarCurveDisplay::onMouseUp(CPoint&, const CButtonState&)
{
    // Cleared before the repaint, so that the redraw drops the active highlight and updateCursor
    // restores the default cursor.
    activeHandle_ = -1;
    setValue(valueAtPress_);
    valueChanged();
    renderTable();
    markChanged();
    return kMouseEventHandled;
}

CMouseEventResult ScalarCurveDisplay::onMouseExited(CPoint&, const CButtonState&)
{
    if (hoverHandle_ >= 0) {
        hoverHandle_ = -1;
        markChanged();
    }
    return kMouseEventHandled;
}

// Uses the same precedence as a press, so the highlighted handle is the one a plain click would
// take. The picture is rendered again only when the handle changes.
void ScalarCurveDisplay::updateHover(const CPoint& local)
{
    int32_t hovered = hitPoint(local);
    if (hovered < 0)
        hovered = hitCurveHandle(local);
    if (hovered != hoverHandle_) {
        hoverHandle_ = hovered;
        markChanged();
    }
}

// --- Size ----------------------------------------------------------------------------------------

void ScalarCurveDisplay::setViewSize(const CRect& rect, bool doInvalid)
{
    // Read before the base class applies the new rectangle, since the ratio below needs both
    // widths.
    const double oldWidth = getWidth();
    VellRockerSwitch::setViewSize(rect, doInvalid);
    bounds_ = CRect(0., 0., getWidth(), getHeight());
    if (getWidth() != oldWidth) {
        polyline_.assign(static_cast<size_t>(std::max(0., getWidth())) + 3, CPoint());
        // Points are stored in pixels, so x has to follow the width: 50 in a 200 pixel view
        // becomes 75 at 300. An old width of 0 has no ratio, and x is left alone.
        const double ratio = oldWidth > 0. ? getWidth() / oldWidth : 1.;
        for (int32_t i = 0; i < kMaxPoints; ++i) {
            points_[static_cast<size_t>(i)].x *= ratio;
            updatePointRect(i);
        }
    }
    renderTable();
    imageDirty_ = true;
}

// --- Drawing -------------------------------------------------------------------------------------

void ScalarCurveDisplay::buildPolyline()
{
    // Gives each pixel column the table value at its position, interpolated between neighbouring
    // entries. At a width of 254, column 1 falls on 0.5 and gets the mean of entries 0 and 1.
    const double w = getWidth();
    const double h = getHeight();
    const auto columns = static_cast<size_t>(std::max(0., w));
    polyline_.resize(columns + 3);
    for (size_t x = 0; x < columns; ++x) {
        const double at = kLastEntry * static_cast<double>(x) / w;
        const auto low = static_cast<size_t>(at);
        double value = curveTable_[std::min<size_t>(low, kLastEntry)];
        if (low < kLastEntry)
            value += (at - static_cast<double>(low)) * (curveTable_[low + 1] - value);
        polyline_[x] = CPoint(static_cast<double>(x), (1. - value) * h);
    }
}

// Runs while the picture is drawn, so a cursor change depends on markChanged having been called.
// End points and bend handles move only vertically, inner points both ways.
void ScalarCurveDisplay::updateCursor()
{
    CFrame* frame = getFrame();
    if (activeHandle_ < 0) {
        // Resets only a cursor that a drag has set; a mere hover redraw leaves the frame's cursor
        // alone.
        if (cursorSet_ && frame)
            frame->setCursor(kCursorDefault);
        cursorSet_ = false;
        return;
    }
    const bool endPoint = activeHandle_ == 0 || activeHandle_ == segmentCount_;
    const bool vertical = endPoint || activeHandle_ >= kFirstCurveHandle;
    if (frame)
        frame->setCursor(vertical ? kCursorVSize : kCursorSizeAll);
    cursorSet_ = true;
}

void ScalarCurveDisplay::drawGraph(CDrawContext* context)
{
    const double w = getWidth();
    const double h = getHeight();
    imageDirty_ = false;
    // Written as negations so that NaN sizes are refused too. At least one column is needed, as
    // polyline_[0] is read below.
    if (!(w >= 1.) || !(h > 0.))
        return;
    context->setDrawMode(kAntiAliasing | kNonIntegralMode);
    context->setLineStyle(kLineSolid);
    if (CBitmap* background = getDrawBackground())
        background->draw(context, bounds_);

    buildPolyline();
    const auto columns = static_cast<size_t>(w);
    auto path = context->createGraphicsPath();
    path->beginSubpath(polyline_[0]);
    for (size_t x = 1; x < columns; ++x)
        path->addLine(polyline_[x]);
    const CPoint& lastColumn = polyline_[columns - 1];
    // The outline is closed beyond the right and bottom edges, so those sides of the 1.5 pixel
    // stroke stay out of sight: at h + 1 it starts a quarter pixel below the view.
    path->addLine(CPoint(w + 3., points_[static_cast<size_t>(segmentCount_)].y));
    path->addLine(CPoint(lastColumn.x + 3., lastColumn.y));
    path->addLine(CPoint(lastColumn.x + 3., h + 1.));
    path->addLine(CPoint(0., h + 1.));
    path->closeSubpath();
    auto gradient = CGradient::create(0., 1., skinColour("LFO_BG_G1"), skinColour("LFO_BG_G2"));
    context->fillLinearGradient(*path, *gradient, CPoint(0., 0.), CPoint(0., h));
    context->setLineWidth(1.5);
    context->setFrameColor(skinColour("LFOLineColor"));
    context->drawGraphicsPath(*path, CDrawContext::kPathStroked);

    // Point handles.
    context->setLineWidth(1.);
    context->setFrameColor(skinColour("LFOBgLinesBright"));
    const CColor pointFill = skinColour("LFOPointsFillColor");
    const CColor white = skinColour("kMyWhiteCColor");
    for (int32_t i = 0; i <= segmentCount_; ++i) {
        const CRect& handle = pointRects_[static_cast<size_t>(i)];
        const bool hovered = i == hoverHandle_;
        if (hovered) {
            CRect halo = handle;
            halo.extend(kHaloRadius, kHaloRadius);
            context->setFillColor(skinColour("LFOPointHoverBorderFill"));
            context->drawEllipse(halo, i == activeHandle_ ? kDrawFilledAndStroked : kDrawFilled);
        }
        context->setFillColor(hovered ? white : pointFill);
        context->drawEllipse(handle, kDrawFilled);
    }
    updateCursor();

    // Curve handles of the segments with room for one.
    context->setFrameColor(skinColour("LFOLineColor"));
    for (int32_t i = 0; i < segmentCount_; ++i) {
        const CPoint& from = points_[static_cast<size_t>(i)];
        const CPoint& to = points_[static_cast<size_t>(i + 1)];
        // Nearly vertical or nearly level segments get no handle drawn.
        if (std::fabs(to.x - from.x) < 3. || std::fabs(to.y - from.y) < 3.)
            continue;
        const CRect& handle = curveRects_[static_cast<size_t>(i)];
        const int32_t number = kFirstCurveHandle + i;
        if (number == activeHandle_) {
            context->setFillColor(skinColour("kMyGreenCColor"));
            context->drawEllipse(handle, kDrawFilledAndStroked);
        } else if (number == hoverHandle_) {
            // Advances once per drawing of the hovered handle, so the grey varies between 128 and
            // 159. The product needs 64 bits before the remainder. From state 1 it becomes 48271,
            // whose remainder by 32 is 15, giving grey 143.
            haloState_ = static_cast<uint32_t>((static_cast<uint64_t>(haloState_) * 48271u) % 2147483647u);
            const auto grey = static_cast<uint8_t>(128 + haloState_ % 32);
            CRect halo = handle;
            halo.extend(kHaloRadius, kHaloRadius);
            context->setFillColor(CColor(grey, grey, grey, 128));
            context->drawEllipse(halo, kDrawFilledAndStroked);
            context->setFillColor(skinColour("YellowHilight"));
            context->drawEllipse(handle, kDrawFilledAndStroked);
        } else {
            context->drawEllipse(handle, kDrawStroked);
        }
    }
}

void ScalarCurveDisplay::drawInputMarker(CDrawContext* context)
{
    // Skips the marker for -1, and for NaN as well, since that comparison is false too.
    if (!(inputPosition_ >= 0.))
        return;
    const double w = getWidth();
    const double h = getHeight();
    // The height comes from the nearest table entry while x stays exact: input 0.5 is drawn at
    // half the width with the output of entry 64.
    const double entry = std::clamp(std::round(inputPosition_ * kLastEntry), 0., double(kLastEntry));
    double x = inputPosition_ * w;
    double y = (1. - curveTable_[static_cast<size_t>(entry)]) * h;
    if (std::isnan(x))
        x = 0.;
    if (std::isnan(y))
        y = 0.;
    context->setDrawMode(kAntiAliasing | kNonIntegralMode);
    context->setLineWidth(1.);
    context->setLineStyle(kLineSolid);
    context->setFrameColor(skinColour("VeloHiliter"));
    // Solid ticks of 9 pixels mark input and output on the bottom and right edges; dashed lines
    // then lead to the rim of the dot, 3 pixels from its centre.
    context->drawLine(CPoint(x, h), CPoint(x, h - 9.));
    context->drawLine(CPoint(w, y), CPoint(w - 9., y));
    context->setLineStyle(kLineOnOffDash);
    context->setFrameColor(skinColour("VeloHiliterDark"));
    context->drawLine(CPoint(w - 11., y), CPoint(x + 3., y));
    context->drawLine(CPoint(x, h - 11.), CPoint(x, y + 3.));
    context->setLineStyle(kLineSolid);
    context->setFillColor(skinColour("VeloHiliterTrans"));
    context->drawEllipse(CRect(x - 3., y - 3., x + 3., y + 3.), kDrawFilled);
}

void ScalarCurveDisplay::draw(CDrawContext* context)
{
    const CRect r = getViewSize();
    if (!(r.getWidth() >= 1.) || !(r.getHeight() > 0.)) {
        setDirty(false);
        return;
    }
    // A missing picture is also retried here on the next draw, even if nothing was marked as
    // changed.
    if (imageDirty_ || !image_) {
        image_ = renderBitmapOffscreen(CPoint(r.getWidth(), r.getHeight()), kImageScale,
                                       [this](CDrawContext& offscreen) { drawGraph(&offscreen); });
        imageDirty_ = false;
    }
    if (image_)
        context->drawBitmap(*image_, r);
    // Set only after the bitmap, which is placed with the view's own rectangle; the marker uses
    // coordinates from the top-left corner and needs the shift.
    CDrawContext::Transform origin(*context, CGraphicsTransform().translate(r.left, r.top));
    drawInputMarker(context);
    setDirty(false);
}
