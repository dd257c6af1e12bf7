/*
 * Edits a curve of points joined by bendable segments. Points are kept in view pixels with y
 * growing downward, and numPoints_ counts the segments, so the end point has index numPoints_.
 * Loading and mouse gestures change points_ and curves_; updateCurveTable then renders them, or
 * their modulated copies, into curveTable_ and places the bend handles. A press picks an element,
 * onMouseMoved turns the drag into a selection, group move, single drag or painted column, and
 * onMouseUp closes the edit. Code that moves a point must refresh its rectangle too, or hit tests
 * use the old place.
 */
#include "source/GUI/Views/LFODisplay.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/draw/CGradient.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/DefaultValueGesture.h"
#include "source/Core/Math/CurveRamp.h"
#include "source/DSP/Tables/CurveTable.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace vgui;

namespace {

constexpr int32_t kKeyLeftShift = kLButton | kShift;
constexpr int32_t kKeyLeftAlt = kLButton | kAlt;
constexpr int32_t kKeyLeftShiftAlt = kLButton | kShift | kAlt;
constexpr int32_t kKeyLoopback = kLButton | kShift | kControl;
constexpr int32_t kKeyLoopbackOnly = kLButton | kShift | kControl | kAlt;
constexpr int32_t kMaxIndex = 480;

// Buttons and the four modifiers, without the double-click bit.
int32_t keyOf(const CButtonState& buttons)
{
    const int32_t b = buttons;
    // The two masks share no bit, so the sum equals an OR; a double-click therefore compares equal
    // to a plain click in the key tests.
    return (b & 0x30e) + (b & 0xf0);
}

bool leftOnly(const CButtonState& buttons)
{
    return buttons.getButtonState() == kLButton;
}

double finiteOr0(double v)
{
    return std::isfinite(v) ? v : 0.;
}

// Accepts corners in either order, as a rubber band dragged up and to the left delivers them.
CRect sortedRect(double l, double t, double r, double b)
{
    CRect rect(l, t, r, b);
    rect.normalize();
    return rect;
}

// Left and top inclusive, right and bottom exclusive.
bool inside(const CRect& r, const CPoint& p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Rounds v to the nearest of the grid lines that split the extent: 130 on 8 divisions of 400 gives
// 2.6, rounded to 3, hence 150. Fewer than one division counts as one, which leaves just the two
// edges.
double snapped(double v, int32_t divisions, double extent)
{
    const double d = std::max(1, divisions);
    return std::round(v * d / extent) * extent / d;
}

}  // namespace

LFODisplay::LFODisplay(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellRockerSwitch(size, listener, tag), curveTable_(kTableSize, 0.)
{
    width_ = size.getWidth();
    height_ = size.getHeight();
    intWidth_ = static_cast<int32_t>(width_);
    graphLeft_ = size.left + 4.;
    graphTop_ = size.top;
    // The start sits at the top left and the remaining slots wait at the right edge, so the end
    // point has its x whatever the segment count is.
    points_[0] = CPoint(0., 0.);
    for (int32_t i = 1; i < kSlots; ++i)
        points_[i] = CPoint(width_, 0.);
    curves_.fill(0.5);
    curves_[0] = 0.;
    refreshPointRects();
    smoothLineColor_ = skinColor("LFOSmoothLine");
    for (int32_t j = 0; j < kWeightColors; ++j)
        weightColors_[kWeightColors - 1 - j] = getPaletteColor(j);
    columnSamples_.reserve(static_cast<size_t>(std::max(0, intWidth_) + 3));
    selection_.reserve(kSlots);
    setAllowPopText(false);
    setViewFlag(kViewFlagNoDefaultReset, true);
    updateCurveTable(false);
}

LFODisplay::~LFODisplay()
{
    // The target is reference-counted and was given a pointer to this view, so it may outlive the
    // view and has to be cut loose here.
    if (dropTarget_)
        dropTarget_->detach();
}

CColor LFODisplay::skinColor(const char* name) const
{
    auto* listener = getVellListener();
    return listener ? listener->getUIColor(name) : kWhiteCColor;
}

CPoint LFODisplay::toView(const CPoint& where) const
{
    return CPoint(where.x - getViewSize().left, where.y - getViewSize().top);
}

void LFODisplay::setValue(float value)
{
    const float before = getValue();
    CControl::setValue(value);
    if (getValue() != before)
        setDirty();
}

// --- Loading and reading back --------------------------------------------------------------------

void LFODisplay::loadPoints(const LFOCurveData& data, int32_t last)
{
    for (int32_t i = 0; i <= last; ++i) {
        points_[i] = CPoint(std::clamp(finiteOr0(data.xVals[i]), 0., 1.) * width_,
                            std::clamp(finiteOr0(data.yVals[i]), 0., 1.) * height_);
        const double c = data.curveVals[i];
        curves_[i] = std::isfinite(c) ? std::clamp(c, 0., 1.) : 0.5;
    }
    refreshPointRects();
}

void LFODisplay::setCurveData(const LFOCurveData* data)
{
    if (!data)
        return;
    // The cap leaves room for the end point, which lies one past the segment count and is loaded
    // from the data here.
    numPoints_ = std::clamp(data->numPoints, 0, kMaxCurvePoints - 1);
    loadPoints(*data, numPoints_);
    updateCurveTable(true);
    graphDirty_ = true;
    setDirty();
}

// Loads a cyclic curve: the data supplies the points before the end, and the end point is made
// here at the right edge with the first point's height, so that the cycle closes. At least one
// segment is kept.
void LFODisplay::setLFOCurve(int32_t lfo, const LFOCurveData* data, int32_t lfoMode)
{
    if (!data)
        return;
    numPoints_ = std::clamp(data->numPoints, 1, kMaxCurvePoints - 1);
    loadPoints(*data, numPoints_ - 1);
    const int32_t loopback = data->loopbackPointNum;
    loopbackPoint_ = loopback >= 0 && loopback < kNoLoopback ? loopback : kNoLoopback;
    points_[numPoints_] = CPoint(width_, points_[0].y);
    updatePointRect(numPoints_);
    // For the curve on display the mode decides whether the marker is shown; for another one the
    // stored index stands as read.
    if (lfo == activeIndex)
        showLoopbackForMode(data, lfoMode);
    updateCurveTable(true);
    graphDirty_ = true;
    setDirty();
}

// Shows the loopback marker in mode 2 if the index is in range and hides it otherwise; an
// unchanged marker costs no redraw.
void LFODisplay::showLoopbackForMode(const LFOCurveData* data, int32_t lfoMode)
{
    if (!data)
        return;
    const int32_t loopback = data->loopbackPointNum;
    const int32_t wanted = lfoMode == 2 && loopback >= 0 && loopback < kNoLoopback ? loopback : kNoLoopback;
    if (wanted == loopbackPoint_)
        return;
    loopbackPoint_ = wanted;
    graphDirty_ = true;
    setDirty();
}

// Writes the unmodulated points back as fractions of the view. The end point is left out, since
// setLFOCurve rebuilds it from the first one. A view without width or height yields zeros instead
// of a division by zero.
void LFODisplay::getCurveData(LFOCurveData& out) const
{
    out.numPoints = numPoints_;
    out.loopbackPointNum = loopbackPoint_;
    for (int32_t i = 0; i < numPoints_; ++i) {
        out.xVals[i] = width_ > 0. ? points_[i].x / width_ : 0.;
        out.yVals[i] = height_ > 0. ? points_[i].y / height_ : 0.;
        out.curveVals[i] = curves_[i];
    }
}

// --- Points --------------------------------------------------------------------------------------

void LFODisplay::updatePointRect(int32_t k)
{
    if (k < 0 || k >= kMaxIndex)
        return;
    const double r = handleRadius;
    const CPoint p = points_[k];
    // One pixel more on the right and bottom: a radius of 3 around x = 100 spans 97 to 104.
    pointRects_[k] = sortedRect(p.x - r, p.y - r, p.x + r + 1., p.y + r + 1.);
}

void LFODisplay::refreshPointRects()
{
    for (int32_t k = 0; k < kMaxIndex; ++k)
        updatePointRect(k);
}

void LFODisplay::sendTag(int32_t tag, int32_t index)
{
    sendTagValue(getListener(), tag, static_cast<float>(index));
}

void LFODisplay::notifyListener()
{
    if (auto* listener = getListener())
        listener->valueChanged(this);
}

// Inserts p before point k and returns false when k is out of range or the segment limit is
// reached. k = numPoints_ goes just before the end point, which moves up one slot.
bool LFODisplay::insertPoint(int32_t k, CPoint p)
{
    if (k < 0 || k > numPoints_ || numPoints_ >= std::min(maxSegments, kMaxCurvePoints - 1))
        return false;
    // Runs from the end down so that no slot is overwritten before it is copied. Slot k keeps its
    // bend, so both halves of a split segment start with the old one.
    for (int32_t i = numPoints_; i >= k; --i) {
        points_[i + 1] = points_[i];
        curves_[i + 1] = curves_[i];
        updatePointRect(i + 1);
    }
    // Keeps x ascending: a point left of its predecessor lands 0.01 pixel to the right of it.
    if (k > 0 && points_[k - 1].x > p.x)
        p.x = points_[k - 1].x + 0.01;
    points_[k] = p;
    updatePointRect(k);
    ++numPoints_;
    sendTag(kInsertedTag, k);
    // The marker follows its point: with loopback at 3, an insertion at 2 moves it to 4.
    if (loopbackPoint_ != kNoLoopback && loopbackPoint_ >= k)
        ++loopbackPoint_;
    return true;
}

// Removes an inner point; the first and the end point are refused, so at least one segment
// remains.
bool LFODisplay::removePoint(int32_t k)
{
    if (k < 1 || k >= numPoints_ || numPoints_ <= 1)
        return false;
    for (int32_t i = k; i < numPoints_; ++i) {
        points_[i] = points_[i + 1];
        curves_[i] = curves_[i + 1];
        updatePointRect(i);
    }
    // The segment that now spans the gap replaces two with different bends, so it starts straight.
    curves_[k - 1] = 0.5;
    --numPoints_;
    sendTag(kRemovedTag, k);
    // Removing the loopback point itself passes the marker to the point before it. As k is at
    // least 1, the index cannot drop below 0.
    if (loopbackPoint_ != kNoLoopback && loopbackPoint_ >= k)
        --loopbackPoint_;
    return true;
}

void LFODisplay::removeSelectedPoints()
{
    // The selection is filled in ascending index order, so going backwards leaves the indices
    // still to be handled valid after each removal.
    for (auto it = selection_.rbegin(); it != selection_.rend(); ++it)
        if (it->index > 0 && it->index < numPoints_)
            removePoint(it->index);
    selection_.clear();
    rubberBand_ = selectionActive_ = groupMoved_ = false;
    valueChanged();
    updateCurveTable(true);
    graphDirty_ = true;
    setDirty();
}

bool LFODisplay::addSelection(double weight, int32_t index)
{
    if (static_cast<int32_t>(selection_.size()) >= kSlots)
        return false;
    // The position is stored with the weight because groupMove measures from where the point was
    // when selected, not from where the last move left it.
    selection_.push_back({weight, points_[index].x, points_[index].y, index});
    return true;
}

// --- Table ---------------------------------------------------------------------------------------

void LFODisplay::updateCurveTable(bool applyModulation)
{
    // Has to come first: it fills the modulated arrays and may set useModulated_, which picks the
    // source of the table below.
    if (applyModulation)
        applyPointModulation(nullptr);
    // An empty rectangle means that a segment has no handle, and elementAt skips it.
    handleRects_.fill(CRect());
    if (!hasArea()) {
        std::fill(curveTable_.begin(), curveTable_.end(), 0.);
        return;
    }
    const auto& p = useModulated_ ? modPoints_ : points_;
    const auto& c = useModulated_ ? modCurves_ : curves_;
    const int32_t n = numPoints_;
    for (int32_t i = 0; i <= n; ++i) {
        tableX_[i] = p[i].x / width_;
        tableY_[i] = p[i].y / height_;
    }
    renderCurveToTable(curveTable_.data(), kTableSize, tableX_.data(), tableY_.data(), c.data(), n);

    // The handles sit where the renderer gives each segment its steps.
    const double r = handleRadius;
    int32_t done = 0;
    for (int32_t j = 0; j < n; ++j) {
        // A segment gets steps in proportion to its width, so one from 0.25 to 0.5 takes a quarter
        // of them. The last segment takes whatever remains, which absorbs the rounding. A segment
        // too narrow for one step gets no handle.
        const int32_t steps =
            j == n - 1 ? kTableSize - 1 - done
                       : static_cast<int32_t>(std::round((tableX_[j + 1] - tableX_[j]) * (kTableSize - 1)));
        if (steps <= 0)
            continue;
        done += steps;
        const double y0 = p[j].y;
        const double y1 = p[j + 1].y;
        const double hx = (p[j].x + p[j + 1].x) / 2.;
        // The handle lies on the curve at the middle of the segment: from y 0 to y 100 a
        // middleFall of 0.8 puts it at 20, and a straight segment puts it at 50.
        const double hy = std::clamp(y0 + (y1 - y0) * (1. - middleFall(c[j])), 0., height_);
        CRect rect = sortedRect(hx - r, hy - r, hx + r, hy + r);
        if (y1 < y0)
            rect.top += 1.;
        handleRects_[j] = rect;
    }
}

// --- Point modulation ----------------------------------------------------------------------------

void LFODisplay::applyPointModulation(CDrawContext* context)
{
    const int32_t n = numPoints_;
    std::copy_n(points_.begin(), n + 1, modPoints_.begin());
    std::copy_n(curves_.begin(), n + 1, modCurves_.begin());
    if (!pointMods)
        return;
    for (const auto& stored : *pointMods) {
        const LFOPointModView a = pointModViewOf(stored);
        // Entries for another curve or type are passed over, and the ranges are checked before the
        // ids serve as array indices.
        if (a.lfoID != activeIndex || a.lfoType != 0 || a.busID < 0 || a.busID >= 16 || a.pointID < 0 ||
            a.pointID > n || a.target < 0 || a.target > 2)
            continue;
        useModulated_ = true;
        graphDirty_ = true;
        const double f = finiteOr0(busValues[static_cast<size_t>(a.busID)]);
        const int32_t p = a.pointID;
        const CPoint before = modPoints_[p];
        switch (a.target) {
        case 0:
            // Offsets start from the stored point, not the copy, so of two entries for the same
            // point and target the later one wins. The predecessor's modulated x is the lower
            // limit.
            modPoints_[p].x = points_[p].x + f * width_;
            if (p >= 1)
                modPoints_[p].x = std::max(modPoints_[p].x, modPoints_[p - 1].x);
            break;
        case 1:
            // Subtracted because y grows downward: a bus value of 0.25 on a height of 200 lifts a
            // point from 150 to 100.
            modPoints_[p].y = std::clamp(points_[p].y - f * height_, 0., height_);
            break;
        default:
            modCurves_[p] = std::clamp(curves_[p] + f, 0., 1.);
            break;
        }
        if (context)
            drawOverlay(*context, a, before, modCurves_[p]);
    }
    // Going from right to left, a point pushed past its successor is pulled back to it: if point 0
    // was moved to 300 and point 1 is at 200, point 0 ends at 200. The table needs x in ascending
    // order.
    for (int32_t i = n - 1; i >= 0; --i) {
        if (modPoints_[i].x > modPoints_[i + 1].x)
            modPoints_[i].x = modPoints_[i + 1].x;
        if (modPoints_[i].x < 0.)
            modPoints_[i].x = 0.;
    }
}

// --- Hit test and hover --------------------------------------------------------------------------

bool LFODisplay::pointHit(int32_t i, const CPoint& p) const
{
    if (i < 0 || i >= kMaxIndex)
        return false;
    CRect r = pointRects_[i];
    r.extend(hitMargin, hitMargin);
    return inside(r, p);
}

// Returns a point index, kHandleBase plus the segment for a handle, or -1. Points take precedence
// over handles, and among overlapping points the highest index wins.
int32_t LFODisplay::elementAt(const CPoint& p) const
{
    int32_t found = -1;
    for (int32_t i = 0; i <= numPoints_; ++i)
        if (pointHit(i, p))
            found = i;
    if (found >= 0)
        return found;
    for (int32_t j = 0; j < numPoints_; ++j) {
        if (handleRects_[j] == CRect())
            continue;
        CRect r = handleRects_[j];
        r.extend(hitMargin, hitMargin);
        if (inside(r, p))
            found = kHandleBase + j;
    }
    return found;
}

void LFODisplay::findClickedElement(const CPoint& p)
{
    clicked_ = elementAt(p);
    // Only a point sets the anchor, from which groupMove measures the pointer's travel.
    if (clicked_ >= 0 && clicked_ < kHandleBase)
        hitAnchor_ = p;
    updateHover(p);
}

void LFODisplay::updateHover(const CPoint& p)
{
    // While locked, the hovered element stays frozen until the pointer leaves the locked
    // rectangle; that first position outside releases it and is then tested as usual.
    if (hoverLock_) {
        if (inside(hoverLockRect_, p))
            return;
        hoverLock_ = false;
    }
    const int32_t before = hovered_;
    hovered_ = elementAt(p);
    if (hovered_ >= 0 && hovered_ < kHandleBase)
        lastHoveredPoint_ = hovered_;
    if (hovered_ != before) {
        graphDirty_ = true;
        setDirty();
    }
}

std::pair<std::vector<int32_t>, std::vector<int32_t>> LFODisplay::getModulationTargets()
{
    return modulationTargetsOf(selectionActive_ ? &selection_ : nullptr, hovered_, kHandleBase);
}

int32_t LFODisplay::getHoveredIndex()
{
    // Drops the handle offset, so handle 3 and point 3 both return 3; a caller that must tell them
    // apart needs another source.
    return hovered_ >= kHandleBase ? hovered_ - kHandleBase : hovered_;
}

// --- Mouse ---------------------------------------------------------------------------------------

bool LFODisplay::isResetGesture(const CButtonState& buttons) const
{
    // Depending on the user setting, a click with Control and no other modifier resets, or else a
    // double-click does.
    if (!leftOnly(buttons))
        return false;
    return default_value_gesture::controlClickResets() ? buttons.getModifierState() == kControl
                                                       : buttons.isDoubleClick();
}

LFODisplay::Tool LFODisplay::activeTool(const CButtonState& buttons) const
{
    if (!leftOnly(buttons))
        return kNoTool;
    // Shift inverts the tool choice: without a permanent tool it brings in shiftTool, and with one
    // it suspends painting so that points can be dragged.
    if (buttons.getModifierState() & kShift)
        return leftClickTool == kNoTool ? shiftTool : kNoTool;
    return leftClickTool;
}

CMouseEventResult LFODisplay::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!buttons.isLeftButton() && !buttons.isRightButton())
        return kMouseEventNotHandled;
    if (mode == kDisplayOnly || !hasArea())
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    // Kept before anything changes the value, since the moves of the drag switch to the opposite
    // of it.
    valueAtDown_ = getValue();
    const CPoint p = toView(where);
    if (p.x > width_)
        return kMouseEventNotHandled;
    findClickedElement(p);
    const int32_t key = keyOf(buttons);

    if (clicked_ >= 0) {
        // Pressing on a point with this key makes it the loopback point; with Alt added, the value
        // is sent without choosing a new point. Both finish within the press and need no release.
        if (clicked_ < numPoints_ && key == kKeyLoopback) {
            loopbackPoint_ = clicked_;
            setValue(kLoopbackValue);
            valueChanged();
            graphDirty_ = true;
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
        if (key == kKeyLoopbackOnly) {
            setValue(kLoopbackValue);
            valueChanged();
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
        if (clicked_ >= kHandleBase) {
            const int32_t j = clicked_ - kHandleBase;
            if (isResetGesture(buttons)) {
                beginEdit();
                curves_[j] = 0.5;
                notifyListener();
                endEdit();
                clicked_ = hovered_ = -1;
                updateCurveTable(true);
                graphDirty_ = true;
                setDirty();
                return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
            }
            dragStartY_ = p.y;
            dragStartCurve_ = curves_[j];
        }
    } else {
        rubberBand_ = false;
        selectionActive_ = false;
        if (buttons.isDoubleClick() && !(leftOnly(buttons) && activeTool(buttons) != kNoTool)) {
            beginEdit();
            if (numPoints_ < maxSegments) {
                // Finds the first point at or right of the pointer, so the new one goes before it
                // and x stays ordered. Hit testing again then grabs the new point, and the same
                // press can drag it on.
                int32_t k = numPoints_;
                for (int32_t i = 0; i < numPoints_; ++i)
                    if (points_[i].x >= p.x) {
                        k = i;
                        break;
                    }
                insertPoint(k, p);
                findClickedElement(p);
            }
            return onMouseMoved(where, buttons);
        }
    }

    const bool rightAlone = buttons.getButtonState() == kRButton;
    if (rightAlone || (buttons.isDoubleClick() && clicked_ >= 0)) {
        // Inner points are removed, while a right click on a handle straightens its segment. On
        // the first or end point neither branch applies.
        if (clicked_ >= 1 && clicked_ < numPoints_ && numPoints_ > 1) {
            beginEdit();
            removePoint(clicked_);
            clicked_ = -1;
            updateCurveTable(true);
        } else if (rightAlone && clicked_ >= kHandleBase) {
            beginEdit();
            curves_[clicked_ - kHandleBase] = 0.5;
            updateCurveTable(true);
        }
        // The press ends here: the release that follows would tell the listener a second time.
        onMouseUp(where, buttons);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }

    if (clicked_ < 0) {
        groupMoved_ = false;
        pressAnchor_ = p;
    } else if (selectionActive_) {
        // Pressing on a member of the selection keeps the group for moving; pressing on another
        // element drops it and drags that element alone.
        selectionActive_ = clicked_ <= kMaxIndex &&
                           std::any_of(selection_.begin(), selection_.end(),
                                       [this](const SelectionEntry& e) { return e.index == clicked_; });
    }
    beginEdit();
    // The press itself counts as a move, so a tool paints its column without the pointer having to
    // travel.
    return onMouseMoved(where, buttons);
}

// Selects around the clicked point with weights that fade linearly to zero at the pointer's
// distance: with the point at 100 and the pointer at 180 the radius is 80, and a point at 140 gets
// 0.5.
void LFODisplay::softSelect(const CPoint& p)
{
    const double px = points_[clicked_].x;
    const double d = px - p.x;
    const double radius = std::fabs(d);
    // The hit test excludes the bottom edge, so the small extra height takes in points lying
    // exactly at the bottom.
    selectRect_ = CRect(px - radius, 0., px + radius, height_ + 1e-6);
    selection_.clear();
    for (int32_t i = 0; i <= numPoints_; ++i) {
        const double x = points_[i].x;
        // A radius of zero would divide by zero below, so just the points at the same x are taken,
        // at full weight.
        if (d == 0.) {
            if (x == px)
                addSelection(1., i);
        } else if (inside(selectRect_, points_[i])) {
            addSelection(1. - std::clamp(std::fabs(x - px) / radius, 0., 1.), i);
        }
    }
    selectionActive_ = !selection_.empty();
    graphDirty_ = true;
}

void LFODisplay::orderPoints()
{
    // From right to left, points that overtook their successor are set back to its x. The first
    // and the end point keep theirs.
    for (int32_t i = numPoints_ - 1; i >= 1; --i)
        if (points_[i + 1].x < points_[i].x) {
            points_[i].x = points_[i + 1].x;
            updatePointRect(i);
        }
}

// Moves the selected points from their stored positions by the pointer's travel times their
// weight: on a height of 200, a travel of 0.1 at weight 0.5 takes y from 60 to 70. Measuring from
// the stored positions keeps repeated moves from adding up.
void LFODisplay::groupMove(CPoint p, int32_t key)
{
    p.y = std::clamp(p.y, 0., height_);
    const double dx = (p.x - hitAnchor_.x) / width_;
    const double dy = (p.y - hitAnchor_.y) / height_;
    if (clicked_ < 0)
        return;
    const int32_t n = numPoints_;
    bool movedFirst = false;
    bool movedLast = false;
    // Ascending order matters, because the lower x limit of a point is its predecessor's position
    // after this move.
    for (int32_t i = 0; i <= n; ++i) {
        for (const auto& e : selection_) {
            if (e.index != i)
                continue;
            double ex = dx;
            double ey = dy;
            // Shift mirrors the vertical travel for points that began in the lower half; Shift
            // with Alt mirrors the horizontal travel for those that began in the right half.
            if (key == kKeyLeftShift && e.y > height_ / 2.)
                ey = -dy;
            if (key == kKeyLeftShiftAlt && e.x > width_ / 2.)
                ex = -dx;
            double x = e.x + e.weight * ex * width_;
            double y = std::clamp(e.y + e.weight * ey * height_, 0., height_);
            if (i == 0)
                x = 0.;
            else if (i == n)
                x = width_;
            else
                x = std::clamp(x, points_[i - 1].x, std::max(points_[i - 1].x, width_));
            // The first and the end point share one height. If both are selected the first one
            // decides; if one is, the other takes its height, here or after the loop.
            if (i == n) {
                if (movedFirst) {
                    y = points_[0].y;
                } else {
                    points_[0].y = y;
                    updatePointRect(0);
                }
                movedLast = true;
            }
            if (i == 0)
                movedFirst = true;
            points_[i] = CPoint(x, y);
            updatePointRect(i);
        }
    }
    if (movedFirst && !movedLast) {
        points_[n].y = points_[0].y;
        updatePointRect(n);
    }
    graphDirty_ = true;
    groupMoved_ = true;
    orderPoints();
}

void LFODisplay::dragElement(const CPoint& p, int32_t key)
{
    const int32_t n = numPoints_;
    const int32_t c = clicked_;
    if (c < 0)
        return;
    if (c >= kHandleBase) {
        const int32_t j = c - kHandleBase;
        if (j >= n)
            return;
        // Screen direction of the segment decides the sign, so the handle follows the pointer.
        // Dragging down 20 of 200 pixels from a bend of 0.5 gives 0.4, or 0.6 where the curve
        // climbs on screen.
        double dy = (p.y - dragStartY_) / height_;
        if (points_[j + 1].y < points_[j].y)
            dy = -dy;
        const double bend = std::clamp(dragStartCurve_ - dy, kMinBend, kMaxBend);
        // Alt bends the other segments along: those whose middle lies in the lower half get the
        // mirrored bend, and climbing ones are mirrored once more, so a climbing segment in the
        // lower half gets the bend unchanged.
        if (key == kKeyLeftAlt) {
            for (int32_t m = 0; m < n; ++m) {
                if (m == j) {
                    curves_[m] = bend;
                    continue;
                }
                double v = bend;
                if (points_[m].y + points_[m + 1].y > height_)
                    v = 1. - bend;
                if (points_[m + 1].y < points_[m].y)
                    v = 1. - v;
                curves_[m] = v;
            }
        } else {
            curves_[j] = bend;
        }
        return;
    }
    if (c > n)
        return;
    double y = std::clamp(p.y, 0., height_);
    if (key == kKeyLeftAlt)
        y = std::round(snapped(y, gridY, height_));
    if (c > 0 && c < n) {
        double x = p.x;
        if (key == kKeyLeftAlt)
            x = snapped(x, gridX, width_);
        // An inner point stays between its neighbours. The inner maximum keeps the upper limit
        // from falling below the lower one, which std::clamp requires.
        x = std::clamp(x, points_[c - 1].x, std::max(points_[c - 1].x, points_[c + 1].x));
        points_[c] = CPoint(x, std::clamp(y, 0., height_));
        updatePointRect(c);
        return;
    }
    // The ends move vertically only. Outside the curve editor they move together so that the cycle
    // stays closed.
    if (c == 0 || mode != kCurveEditor) {
        points_[0].y = y;
        updatePointRect(0);
    }
    if (c == n || mode != kCurveEditor) {
        points_[n].y = y;
        updatePointRect(n);
    }
}

// Sets one grid column to the pointer's height in the shape of the tool, replacing the points
// inside it and keeping the curve on both sides. It must run before the table is rendered again,
// because heightBefore reads the old curve from there.
void LFODisplay::paint(CPoint p, int32_t key, Tool tool)
{
    // Indices shift during the stroke, so no grabbed or hovered element may survive it.
    clicked_ = hovered_ = -1;
    if (key == kKeyLeftShiftAlt)
        p.y = std::round(snapped(std::clamp(p.y, 0., height_), gridY, height_));
    const double x = std::clamp(p.x, 0., width_);
    const double y = std::clamp(p.y, 0., height_);
    const int32_t columns = std::max(1, gridX);
    const double columnWidth = width_ / columns;
    // With width 400 and 8 columns, x = 130 falls in column 2, from 100 to 150. The upper limit
    // puts x = 400 in the last column instead of one beyond it.
    const double column = std::floor(std::clamp(x * columns / width_, 0., columns - 1.));
    const double x0 = column * columnWidth;
    const double x1 = x0 + columnWidth;
    // The height the curve had at xe before this stroke (the table is rendered after it).
    auto heightBefore = [this](double at) {
        const auto index = std::min<int64_t>(kTableSize - 1, static_cast<int64_t>(kTableSize * at / width_));
        // The table counts height from the bottom and points count from the top, hence the
        // inversion.
        return (1. - curveTable_[static_cast<size_t>(std::max<int64_t>(0, index))]) * height_;
    };

    int32_t i = numPoints_;
    for (int32_t k = 0; k < numPoints_; ++k)
        if (points_[k].x >= x0 - 1.) {
            i = k;
            break;
        }
    int32_t s = 0;
    if (i == 0) {
        points_[0].y = y;
        updatePointRect(0);
        const int32_t n = numPoints_;
        // Doubling the end point keeps the old height just before the edge when the end takes the
        // new one below. Once the double is there, the last segment is too narrow for another.
        if (n >= 1 && points_[n].x - points_[n - 1].x >= 3.)
            insertPoint(n, points_[n]);
        if (mode != kCurveEditor) {
            points_[numPoints_].y = y;
            updatePointRect(numPoints_);
        }
    } else {
        // The first point near the left edge stays as the foot of the step and further ones go, so
        // repeated strokes do not stack points there.
        if (i < numPoints_ && std::fabs(points_[i].x - x0) < 3.)
            ++i;
        while (i < numPoints_ && std::fabs(points_[i].x - x0) < 3.)
            if (!removePoint(i))
                break;
        if (!insertPoint(i, CPoint(x0, y)))
            return;
        s = i;
    }
    curves_[s] = 0.5;
    if (tool == kRampUp) {
        // The rising ramp starts at the bottom and reaches the pointer's height at the right edge;
        // the falling one starts at that height and ends at the bottom.
        points_[s].y = height_;
        updatePointRect(s);
        if (numPoints_ < 477 && insertPoint(s + 1, CPoint(x1, y)))
            ++s;
    } else if (tool == kRampDown) {
        if (numPoints_ < 477 && insertPoint(s + 1, CPoint(x1, height_)))
            ++s;
    }

    const double xe = std::min(width_, x1);
    // Continues behind the last point just written and clears the old points up to the right edge;
    // the loop after it leaves at most one of those crowding that edge.
    i = s == numPoints_ ? s : s + 1;
    while (i < numPoints_ && points_[i].x < xe)
        if (!removePoint(i))
            break;
    while (i < numPoints_ && std::fabs(points_[i].x - xe) < 3. && std::fabs(points_[i + 1].x - xe) < 3.)
        if (!removePoint(i))
            break;
    if (tool == kFlat && insertPoint(i, CPoint(xe, y)))
        ++i;
    // Without a point near the right edge the next segment would start from the new height, so the
    // old height is pinned there. A flat stroke from 100 to 150 thus ends in a vertical step at
    // 150.
    if (i <= numPoints_ && std::fabs(points_[i].x - xe) >= 3.)
        insertPoint(i, CPoint(xe, heightBefore(xe)));
    updateHover(p);
}

CMouseEventResult LFODisplay::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (mode == kDisplayOnly || !hasArea())
        return kMouseEventHandled;
    const CPoint p = toView(where);
    const int32_t key = keyOf(buttons);
    if (!buttons.isLeftButton()) {
        updateHover(p);
        updateCursor(buttons.getModifierState());
        return kMouseEventHandled;
    }

    // The end point and the handles are excluded, so with Control held they are still dragged
    // normally.
    if ((buttons & kControl) && clicked_ >= 0 && clicked_ < numPoints_) {
        softSelect(p);
    } else {
        // A rubber band starts after more than 10 pixels of travel on either axis from a press on
        // empty ground, so a slightly shaky click does not select. An active tool takes the drag
        // instead.
        if (!rubberBand_ && clicked_ < 0 &&
            (std::fabs(p.x - pressAnchor_.x) > 10. || std::fabs(p.y - pressAnchor_.y) > 10.) &&
            !(leftOnly(buttons) && activeTool(buttons) != kNoTool))
            rubberBand_ = true;
        if (rubberBand_) {
            selectRect_ = sortedRect(pressAnchor_.x, pressAnchor_.y, p.x, p.y);
            selection_.clear();
            for (int32_t i = 0; i <= numPoints_; ++i)
                if (inside(selectRect_, points_[i]))
                    addSelection(1., i);
            graphDirty_ = true;
        }
        if (selectionActive_)
            groupMove(p, key);
    }

    lastMouse_ = p;
    // The value carries no curve; it flips between 0 and 1 against the value at the press, and the
    // listener is told that something changed.
    setValue(valueAtDown_ == 0.f ? 1.f : 0.f);
    if (!selectionActive_) {
        dragElement(p, key);
        const Tool tool = activeTool(buttons);
        if (tool != kNoTool && clicked_ < kMaxIndex)
            paint(p, key, tool);
    }
    notifyListener();
    updateCurveTable(true);
    graphDirty_ = true;
    setDirty();
    updateCursor(buttons.getModifierState());
    return kMouseEventHandled;
}

CMouseEventResult LFODisplay::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    (void)buttons;
    if (mode == kDisplayOnly)
        return kMouseEventHandled;
    // A finished group move sends its own value and keeps the selection. The stored positions are
    // renewed so that the next move starts from where the points now are.
    if (selectionActive_ && clicked_ >= 0 && groupMoved_) {
        setValue(kSelectionMovedValue);
        valueChanged();
        if (isEditing())
            endEdit();
        groupMoved_ = false;
        for (auto& e : selection_) {
            e.x = points_[e.index].x;
            e.y = points_[e.index].y;
        }
        return kMouseEventHandled;
    }
    if (rubberBand_) {
        selection_.clear();
        for (int32_t i = 0; i <= numPoints_; ++i)
            if (inside(selectRect_, points_[i]))
                addSelection(1., i);
        // The group becomes movable at the release; until then the moves just redraw the band.
        selectionActive_ = !selection_.empty();
    }
    groupMoved_ = rubberBand_ = false;
    lastMouse_ = CPoint(512., 512.);
    setValue(0.f);
    notifyListener();
    // A right click on empty ground arrives here without a beginEdit, so the edit is closed only
    // if one is open.
    if (isEditing())
        endEdit();
    clicked_ = -1;
    graphDirty_ = true;
    setDirty();
    CButtonState none;
    // A move without buttons refreshes the hover and the cursor for the spot where the gesture
    // ended.
    return onMouseMoved(where, none);
}

CMouseEventResult LFODisplay::onMouseExited(CPoint&, const CButtonState&)
{
    if (cursorShown_ != kCursorDefault) {
        if (auto* frame = getFrame())
            frame->setCursor(kCursorDefault);
        cursorShown_ = kCursorDefault;
    }
    if (hovered_ >= 0) {
        hovered_ = -1;
        graphDirty_ = true;
        setDirty();
    }
    return kMouseEventHandled;
}

void LFODisplay::updateCursor(int32_t modifiers)
{
    // The grabbed element goes before the hovered one, so the cursor holds while a drag runs past
    // other elements. Inner points show movement both ways, the ends and handles vertical
    // movement.
    const int32_t e = clicked_ >= 0 ? clicked_ : hovered_;
    CCursorType cursor = kCursorDefault;
    if (modifiers == kShift)
        cursor = kCursorHand;
    else if (e > 0 && e < numPoints_)
        cursor = kCursorSizeAll;
    else if (e >= 0 && (e == 0 || e == numPoints_ || e >= kHandleBase))
        cursor = kCursorVSize;
    if (cursor == cursorShown_)
        return;
    if (auto* frame = getFrame())
        frame->setCursor(cursor);
    cursorShown_ = cursor;
}

// --- Drag and drop -------------------------------------------------------------------------------

SharedPointer<IDropTarget> LFODisplay::getDropTarget()
{
    if (!dropTarget_)
        dropTarget_ = makeOwned<ViewDropTarget<LFODisplay>>(this);
    return dropTarget_;
}

DragOperation LFODisplay::dragEnter(DragEventData data)
{
    if (mode == kCurveEditor)
        return DragOperation::None;
    dragOperation_ = DragOperation::None;
    dropHover_ = false;
    dropTargetKind_ = kDropNothing;
    // A dragged file is answered with Copy and does not track elements; a modulation source sets
    // dropHover_, which makes dragMove follow the points and handles.
    if (!getDropFilePath(data.drag, 0).empty()) {
        dragOperation_ = DragOperation::Copy;
    } else if (getDraggedModSource(data.drag) != -1) {
        hoverLock_ = false;
        dropHover_ = true;
        dragOperation_ = DragOperation::Move;
    }
    setDirty();
    return dragOperation_;
}

DragOperation LFODisplay::dragMove(DragEventData data)
{
    if (mode == kCurveEditor)
        return DragOperation::None;
    if (!dropHover_)
        return dragOperation_;
    const CPoint p = toView(data.pos);
    updateHover(p);
    // Copy tells that an element lies under the pointer, Move that none does.
    if (hovered_ >= 0) {
        dragOperation_ = DragOperation::Copy;
        lastMouse_ = p;
    } else {
        dragOperation_ = DragOperation::Move;
    }
    if (data.pos != lastDragPos_) {
        lastDragPos_ = data.pos;
        graphDirty_ = true;
        setDirty();
    }
    return dragOperation_;
}

void LFODisplay::dragLeave(DragEventData)
{
    resetDragState();
}

bool LFODisplay::drop(DragEventData data)
{
    if (mode == kCurveEditor)
        return false;
    bool result = false;
    const CPoint p = toView(data.pos);
    bool refused = false;
    // Inside the locked rectangle updateHover leaves the element frozen, and a drop there is
    // refused while no target kind has been chosen for a point or for none.
    if (getDraggedModSource(data.drag) != -1 && hoverLock_ && inside(hoverLockRect_, p)) {
        updateHover(p);
        refused = hovered_ >= -1 && hovered_ < numPoints_ && dropTargetKind_ == kDropNothing;
    }
    if (!refused)
        if (auto* listener = getVellListener())
            result = listener->onDrop(this, data);
    // Runs after the listener, which still finds the hover and target state of the drag.
    resetDragState();
    return result;
}

void LFODisplay::resetDragState()
{
    dragOperation_ = DragOperation::None;
    graphDirty_ = true;
    dropTargetKind_ = kDropNothing;
    dropHover_ = false;
    hoverLock_ = false;
    hoverLockRect_ = CRect();
    setDirty();
}

// --- Size ----------------------------------------------------------------------------------------

void LFODisplay::setViewSize(const CRect& rect, bool invalid)
{
    const double oldWidth = width_;
    const double oldHeight = height_;
    VellRockerSwitch::setViewSize(rect, invalid);
    const CRect& size = getViewSize();
    graphLeft_ = size.left + 4.;
    graphTop_ = size.top;
    // Points are relative to the view, so a pure move needs no more than the new graph origin set
    // above.
    if (size.getWidth() == oldWidth && size.getHeight() == oldHeight)
        return;
    width_ = size.getWidth();
    height_ = size.getHeight();
    intWidth_ = static_cast<int32_t>(width_);
    columnSamples_.clear();
    columnSamples_.reserve(static_cast<size_t>(std::max(0, intWidth_) + 3));
    const double sx = oldWidth > 0. ? width_ / oldWidth : 1.;
    const double sy = oldHeight > 0. ? height_ / oldHeight : 1.;
    // Unused slots are scaled along. Going from a width of 400 to 600 takes x = 100 to 150.
    for (auto& p : points_) {
        p.x *= sx;
        p.y *= sy;
    }
    // Scaling cannot spread points that were placed on a width of zero, so the end point is set to
    // the right edge directly.
    if (oldWidth <= 0.)
        points_[numPoints_].x = width_;
    refreshPointRects();
    // Images of the old size are of no use.
    backgroundImage_ = nullptr;
    graphImage_ = nullptr;
    backgroundReady_ = false;
    graphDirty_ = true;
}

void LFODisplay::hitTestAt(CPoint framePosition)
{
    frameToLocal(framePosition);
    findClickedElement(toView(framePosition));
}

void LFODisplay::gridChanged()
{
    backgroundReady_ = false;
    graphDirty_ = true;
    invalid();
}

// --- Play position -------------------------------------------------------------------------------

void LFODisplay::setPlayPosition(double phase, bool show)
{
    if (!show) {
        if (playPhase_ > -0.5) {
            playPhase_ = -1.;
            setDirty();
        }
        return;
    }
    if (!std::isfinite(phase) || phase == playPhase_)
        return;
    const int32_t d = intWidth_ + 2;
    auto column = [this, d](double at) {
        const double c = width_ * at;
        return c < d ? static_cast<int32_t>(c) : d;
    };
    const int32_t o = column(playPhase_);
    const int32_t n = column(phase);
    playPhase_ = phase;
    // Forward motion repaints just the strip between the two columns with a pixel of margin: on a
    // width of 400, going from 0.25 to 0.375 covers 99 to 151. A jump back, the very end of the
    // cycle or a step within one column redraws the view.
    if (o < n && phase <= 0.999) {
        if (isAttached() && isVisible())
            invalidRect(CRect(graphLeft_ + o - 1, graphTop_, graphLeft_ + n + 1, graphTop_ + height_));
        return;
    }
    setDirty();
}

// Number of grid lines from one major line to the next: 16 gives 4, 12 gives 3, 6 gives 3. Eight
// is set apart because the rule would give 2, and a single division is raised from 0 to 1.
int32_t LFODisplay::majorSpacing(int32_t divisions)
{
    if (divisions == 8)
        return 4;
    const int32_t spacing = divisions % 4 == 0 ? divisions / 4 : divisions / 2;
    return std::max(1, spacing);
}

// Share of a segment's height change still to come at its middle. A bend next to 0.5 is answered
// directly as a straight line; otherwise a warp of 0.8 gives g = 4 and a result of 0.8.
double LFODisplay::middleFall(double bend)
{
    if (std::fabs(bend - 0.5) < 2e-6)
        return 0.5;
    const double s = curveShapeWarp(bend);
    const double g = s / (1. - s);
    return g / (1. + g);
}
