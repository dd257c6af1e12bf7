/*
 * Shows and edits a path of points joined by straight or bent segments. Points are stored as
 * fractions with y upwards; pixelOf and pixelAt turn them into view pixels. Edits go into path,
 * while the line, the handles and the play position follow shownPath, so both must be set. A press
 * picks an element through hitTest, moves write to the path and report it with changed(), and
 * release or exit closes the edit. Drags choose a target from the same hover state before the
 * listener gets the drop. Drawing keeps the line and the resting marks in cached layers.
 */
#include "source/GUI/Views/LFOPathDisplay.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "sdk/gui/draw/PixelRasterizer.h"
#include "sdk/gui/events/Events.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"

#include <algorithm>
#include <cmath>
#include <optional>

using namespace vgui;

namespace {

constexpr CDrawMode kSmoothPath = CDrawMode(kAntiAliasing | kNonIntegralMode);
constexpr int32_t kPaletteLast = 585;
// A bent segment is drawn in at most this many pieces.
constexpr double kMaxPieces = 4096.;

// Keeps NaN and infinities out of pixel coordinates and out of the layer keys, where a NaN would
// compare unequal even to itself.
double pathValueOrZero(double v)
{
    return std::isfinite(v) ? v : 0.;
}

// Left and top inclusive, right and bottom exclusive.
bool containsPoint(const CRect& r, const CPoint& p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Keeps the points of a polyline, leaving out the points that lie within a quarter pixel of
// the straight line drawn in their place: a bent segment sampled every pixel is mostly straight
// at that scale, and a stroke's cost grows with its pieces. Each point seen since the last one
// kept narrows the cone of directions, seen from that kept point, that passes within the
// tolerance of all of them; a point outside the cone, or nearer than the one before it, ends the
// straight run.
class ChordFlattener
{
public:
    // The start point is stored at once, so the list is never empty afterwards. The vector is held
    // by reference and must outlive the flattener.
    ChordFlattener(std::vector<CPoint>& points, const CPoint& start) : points_(points), anchor_(start)
    {
        points_.push_back(start);
    }
    // From (0,0), the point (1,0) sets a cone of about 14.5 degrees to either side and (2,0)
    // narrows it to 7.2. Then (3,1) lies at 18.4 degrees, outside the cone, so (2,0) is kept and
    // becomes the new anchor.
    void add(const CPoint& next)
    {
        const double dx = next.x - anchor_.x;
        const double dy = next.y - anchor_.y;
        const double distance = std::hypot(dx, dy);
        if (pending_) {
            // The angle is taken relative to the first direction and wrapped to plus or minus half
            // a turn, so a run heading left is not broken where atan2 jumps from pi to -pi.
            const double angle = std::remainder(std::atan2(dy, dx) - base_, 2. * kPi);
            if (distance >= pendingDistance_ && angle >= low_ && angle <= high_) {
                narrow(angle, distance);
                pending_ = next;
                pendingDistance_ = distance;
                return;
            }
            keep(*pending_);
            // This recursion goes one level deep, because keep() has just cleared pending_.
            add(next);
            return;
        }
        base_ = std::atan2(dy, dx);
        low_ = -kPi;
        high_ = kPi;
        narrow(0., distance);
        pending_ = next;
        pendingDistance_ = distance;
    }
    // Keeps the last point given.
    void finish()
    {
        if (pending_)
            keep(*pending_);
    }

private:
    static constexpr double kTolerance = 0.25;
    static constexpr double kPi = 3.141592653589793;

    void narrow(double angle, double distance)
    {
        // A point this close to the anchor fits a line in whatever direction, and below the
        // tolerance the asin argument would exceed 1.
        if (distance <= kTolerance)
            return;
        const double half = std::asin(kTolerance / distance);
        low_ = std::max(low_, angle - half);
        high_ = std::min(high_, angle + half);
    }
    void keep(const CPoint& p)
    {
        // The argument may refer to the value inside pending_, so it has to be copied out before
        // the reset.
        points_.push_back(p);
        anchor_ = p;
        pending_.reset();
    }

    std::vector<CPoint>& points_;
    CPoint anchor_;
    std::optional<CPoint> pending_;
    double pendingDistance_ = 0.;
    // Direction of the first point after the anchor; low_ and high_ are angles measured from it.
    double base_ = 0.;
    double low_ = 0.;
    double high_ = 0.;
};

CRect circle(const CPoint& centre, double radius)
{
    return CRect(centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius);
}

// The corners of a circle's outline, closed (the first corner again at the end), as fine as a
// stroke of it needs on the device.
std::vector<CPoint> circleOutline(const CPoint& centre, double radius)
{
    // A radius of 4 gives 32 corners and therefore 33 points; very small circles still get 12
    // corners, and large ones stop at 256.
    const auto corners = static_cast<int32_t>(std::clamp(std::ceil(radius * 8.), 12., 256.));
    std::vector<CPoint> points(static_cast<size_t>(corners) + 1);
    for (int32_t k = 0; k <= corners; ++k) {
        const double angle = 2. * 3.141592653589793 * k / corners;
        points[static_cast<size_t>(k)] =
            CPoint(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle));
    }
    return points;
}

void appendColour(std::vector<double>& key, const CColor& c)
{
    key.insert(key.end(), {double(c.red), double(c.green), double(c.blue), double(c.alpha)});
}

// Spacing of the major grid lines: 8 gives 4, 16 gives 4, 6 gives 3 and 1 gives 1. The result is
// at least 1, which drawGrid depends on for its remainder and its loop step.
int32_t pathMajorStep(int32_t count)
{
    if (count == 8)
        return 4;
    return std::max(1, count % 4 != 0 ? count / 2 : count / 4);
}

}  // namespace

LFOPathDisplay::LFOPathDisplay(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellControl(size, listener, tag)
{
    setViewFlag(kViewFlagNoDefaultReset, true);
    // A selection holds at most one entry per point, so refilling it on mouse moves does not have
    // to allocate.
    selection_.reserve(kMaxCurvePoints);
}

LFOPathDisplay::~LFOPathDisplay()
{
    // The target was created with a pointer to this view and is shared with its callers, so it may
    // live longer than the view and has to be cut loose here.
    if (dropTarget_)
        dropTarget_->detach();
}

bool LFOPathDisplay::usable() const
{
    return path && shownPath && getWidth() > 0. && getHeight() > 0.;
}

// Even a stored count of 0 is read as one point; zero comes back solely when there is no path.
int32_t LFOPathDisplay::pointCount() const
{
    return path ? std::clamp(path->numPoints, 1, kMaxCurvePoints) : 0;
}

// A closed path has one more segment, from the last point back to point 0. An open path with a
// single point has none, so callers must be ready for 0.
int32_t LFOPathDisplay::segmentCount() const
{
    const int32_t n = pointCount();
    return path && path->isOpen ? n - 1 : n;
}

CPoint LFOPathDisplay::toView(const CPoint& where) const
{
    return CPoint(where.x - getViewSize().left, where.y - getViewSize().top);
}

// In a view of 200 by 100, the point (0.25, 0.75) lands at (50, 25). The index is limited to the
// array, not to the number of points in use.
CPoint LFOPathDisplay::pixelOf(const LFOPathData& data, int32_t i) const
{
    const auto x = static_cast<float>(pathValueOrZero(data.xVals[std::clamp(i, 0, kMaxCurvePoints - 1)]));
    const auto y = static_cast<float>(pathValueOrZero(data.yVals[std::clamp(i, 0, kMaxCurvePoints - 1)]));
    return CPoint(x * getWidth(), (1. - y) * getHeight());
}

// Here t runs over the whole path with an equal share for each segment, so the middle of segment 1
// of 4 is at 0.375.
CPoint LFOPathDisplay::pixelAt(const LFOPathData& data, double t) const
{
    float x = 0.f;
    float y = 0.f;
    LFOPathData::pointAt(data, t, x, y);
    return CPoint(pathValueOrZero(x) * getWidth(), (1. - pathValueOrZero(y)) * getHeight());
}

// Hit area around the middle of segment j on the shown path. It reaches one pixel further right
// and down than left and up; code that wants the centre back has to subtract that pixel.
CRect LFOPathDisplay::handleSquare(int32_t j) const
{
    const int32_t segments = segmentCount();
    if (!shownPath || segments <= 0)
        return CRect();
    const CPoint at = pixelAt(*shownPath, (j + 0.5) / segments);
    const double reach = handleRadius + hitMargin;
    return CRect(at.x - reach, at.y - reach, at.x + reach + 1., at.y + reach + 1.);
}

// Returns a point index, kHandleBase plus a segment index, or -1. Points are tested first and so
// win over a handle at the same place, and among points the lower index wins. With radius 4 and
// margin 3, a point at x 50 is hit from 43 up to but not including 58.
int32_t LFOPathDisplay::hitTest(const CPoint& p) const
{
    if (!usable())
        return -1;
    const double r = handleRadius;
    const double m = hitMargin;
    for (int32_t i = 0; i < pointCount(); ++i) {
        const CPoint at = pixelOf(*path, i);
        if (p.x >= at.x - r - m && p.x < at.x + r + 1. + m && p.y >= at.y - r - m && p.y < at.y + r + 1. + m)
            return i;
    }
    // Handles are not drawn while there is a selection, so they cannot be hit either.
    if (!selection_.empty())
        return -1;
    for (int32_t j = 0; j < segmentCount(); ++j)
        if (containsPoint(handleSquare(j), p))
            return kHandleBase + j;
    return -1;
}

std::pair<std::vector<int32_t>, std::vector<int32_t>> LFOPathDisplay::getModulationTargets()
{
    return modulationTargetsOf(selection_.empty() ? nullptr : &selection_, hovered_, kHandleBase);
}

// Point 2 and the handle of segment 2 both give 2; the caller cannot tell them apart from this
// value.
int32_t LFOPathDisplay::getHoveredIndex()
{
    return hovered_ >= kHandleBase ? hovered_ - kHandleBase : hovered_;
}

void LFOPathDisplay::changed()
{
    valueChanged();
}

void LFOPathDisplay::setPlayPosition(double t, bool show)
{
    // Hiding stores -1, which draw() takes as no marker, and repaints just when a marker was
    // showing. Values that are not finite leave the stored position untouched.
    if (!show) {
        if (playPosition_ >= 0.) {
            playPosition_ = -1.;
            invalid();
        }
    } else if (t != playPosition_ && std::isfinite(t)) {
        playPosition_ = t;
        invalid();
    } else if (t > 0.999) {
        invalid();
    }
    setDirty();
}

void LFOPathDisplay::removePoint(int32_t k)
{
    if (!path || k < 0 || k >= pointCount())
        return;
    // References to the point are dropped before the count is checked, so they go even when the
    // last remaining point is kept.
    if (hovered_ == k)
        hovered_ = -1;
    if (clicked_ == k)
        clicked_ = -1;
    std::erase_if(selection_, [k](const SelectionEntry& e) { return e.index == k; });
    const int32_t n = pointCount();
    if (n <= 1)
        return;
    // Later points move down one place and the freed slot is reset: removing point 1 of 4 copies 2
    // to 1 and 3 to 2, then clears slot 3. A curve value of 0.5 stands for a straight segment.
    for (int32_t i = k; i < n - 1; ++i) {
        path->xVals[i] = path->xVals[i + 1];
        path->yVals[i] = path->yVals[i + 1];
        path->curveVals[i] = path->curveVals[i + 1];
    }
    path->numPoints = n - 1;
    path->xVals[n - 1] = 0.;
    path->yVals[n - 1] = 0.;
    path->curveVals[n - 1] = 0.5;
    // The removed index is sent ahead of the general change notice.
    sendTagValue(getListener(), kRemovedTag, static_cast<float>(k));
    changed();
    setDirty();
}

// --- Mouse ---------------------------------------------------------------------------------------

void LFOPathDisplay::onMouseDownEvent(MouseDownEvent& event)
{
    event.consumed = true;
    // The edit is opened before the early returns, so a press with another button opens one as
    // well; mouse up and mouse exit are where it is closed.
    beginEdit();
    const CPoint p = toView(event.mousePosition);
    pressAnchor_ = p;
    if (!event.buttonState.isLeft() || !usable())
        return;
    path->clampPointCount();
    clicked_ = hitTest(p);
    const int32_t n = pointCount();
    if (event.clickCount == 2) {
        // A double click on empty space adds a point, and one on a point removes it. With a single
        // point left it adds in either case, since the last point cannot be removed.
        if (clicked_ < 0 || n == 1) {
            if (n < kMaxCurvePoints) {
                const int32_t k = path->insertPoint(p.x / getWidth(), 1. - p.y / getHeight());
                sendTagValue(getListener(), kInsertedTag, static_cast<float>(k));
                changed();
                // The new point becomes the clicked one, so holding the button and moving drags it
                // straight away.
                clicked_ = k;
            }
        } else if (clicked_ < kHandleBase) {
            removePoint(clicked_);
        }
        return;
    }
    const bool controlAlone = event.modifiers.is(ModifierKey::Control);
    if (clicked_ >= kHandleBase) {
        const int32_t j = clicked_ - kHandleBase;
        // Control on a handle straightens the segment and lets go of it. Otherwise the present
        // bend is remembered, as the drag is computed from its starting value.
        if (controlAlone) {
            path->curveVals[j] = 0.5;
            hovered_ = clicked_ = -1;
            changed();
        } else {
            dragStartCurve_ = std::isfinite(path->curveVals[j]) ? path->curveVals[j] : 0.5;
        }
    }
    // Pressing a selected point keeps the selection so the drag can move the whole group. Pressing
    // elsewhere, empty space included, drops it.
    if (std::none_of(selection_.begin(), selection_.end(),
                     [this](const SelectionEntry& e) { return e.index == clicked_; })) {
        selection_.clear();
        dragMode_ = kNormal;
        selectRect_ = CRect();
    }
    // A soft selection starts with the pressed point alone; moving the mouse then widens its
    // radius.
    if (clicked_ >= 0 && clicked_ < kHandleBase && controlAlone) {
        dragMode_ = kSoftSelection;
        selection_.clear();
        const CPoint at = pixelOf(*path, clicked_);
        selection_.push_back({1., at.x, at.y, clicked_});
    }
}

// Expects clicked_ to name an existing point or handle. The snap flag has an effect on points
// alone.
void LFOPathDisplay::moveElement(const CPoint& target, bool snap)
{
    const double w = getWidth();
    const double h = getHeight();
    CPoint q = target;
    if (clicked_ < kHandleBase) {
        if (snap) {
            const double gx = std::max(1, gridX);
            const double gy = std::max(1, gridY);
            // With width 200 and 8 columns, x 60 is 2.4 columns, rounds to 2 and lands on 50.
            q.x = std::round(q.x * gx / w) * w / gx;
            q.y = std::round(q.y * gy / h) * h / gy;
        }
        path->xVals[clicked_] = std::clamp(q.x, 0., w) / w;
        path->yVals[clicked_] = 1. - std::clamp(q.y, 0., h) / h;
    } else {
        const int32_t j = clicked_ - kHandleBase;
        const int32_t n = pointCount();
        const CPoint a = pixelOf(*path, j);
        const CPoint b = pixelOf(*path, (j + 1) % n);
        const CPoint anchor = pressAnchor_;
        // The cross product measures the drag at right angles to the chord, so moving along the
        // segment changes nothing, and long segments react more. On a level chord 100 pixels wide
        // in a view 100 high, dragging up by 10 gives -1000 and raises the curve value by 0.1.
        // Working from the press position keeps rounding from piling up.
        const double cross = (b.y - a.y) * (anchor.x - q.x) - (anchor.y - q.y) * (b.x - a.x);
        path->curveVals[j] = std::clamp(dragStartCurve_ - cross * 0.01 / h, 0., 1.);
    }
    changed();
}

void LFOPathDisplay::onMouseMoveEvent(MouseMoveEvent& event)
{
    event.consumed = true;
    const CPoint p = toView(event.mousePosition);
    if (!usable()) {
        hovered_ = -1;
        return;
    }
    path->clampPointCount();
    const int32_t n = pointCount();
    if (!event.buttonState.isLeft()) {
        hovered_ = hitTest(p);
    } else if (dragMode_ == kRubberBand) {
        // The rectangle is built from a corner and a size, which is negative when dragging left or
        // up, hence the normalizing.
        selectRect_ = CRect(pressAnchor_, CPoint(p.x - pressAnchor_.x, p.y - pressAnchor_.y));
        selectRect_.normalize();
    } else if (dragMode_ == kSoftSelection) {
        if (clicked_ >= 0 && clicked_ < n) {
            const CPoint centre = pixelOf(*path, clicked_);
            const double radius = std::hypot(p.x - centre.x, p.y - centre.y);
            // The selection is rebuilt from scratch on each move. Weights fall evenly from 1 at
            // the centre to 0 at the radius: with radius 50, a point 20 away gets 0.6. A zero
            // radius is handled apart to avoid dividing by it.
            selection_.clear();
            for (int32_t i = 0; i < n; ++i) {
                const CPoint at = pixelOf(*path, i);
                const double d = std::hypot(at.x - centre.x, at.y - centre.y);
                if (radius == 0. ? i == clicked_ : d <= radius)
                    selection_.push_back({radius == 0. ? 1. : 1. - d / radius, at.x, at.y, i});
            }
        }
    } else if (selection_.empty()) {
        if (clicked_ < 0) {
            // A lone point jumps to the mouse when empty space is dragged, and being marked as
            // clicked it then follows through moveElement. With more points the same drag opens a
            // selection rectangle.
            if (n == 1) {
                path->xVals[0] = std::clamp(p.x, 0., getWidth()) / getWidth();
                path->yVals[0] = 1. - std::clamp(p.y, 0., getHeight()) / getHeight();
                clicked_ = 0;
                changed();
            } else {
                dragMode_ = kRubberBand;
                selectRect_ = CRect(pressAnchor_, CPoint());
                selection_.clear();
            }
        } else if (clicked_ < n || (clicked_ >= kHandleBase && clicked_ - kHandleBase < segmentCount())) {
            moveElement(p, event.modifiers.is(ModifierKey::Alt));
        }
    } else {
        for (const auto& e : selection_) {
            if (e.index < 0 || e.index >= n)
                continue;
            // Each point moves by its weight from the position stored in its entry, so 20 pixels
            // of mouse travel shift a point of weight 0.6 by 12. Starting from stored positions
            // means repeated moves do not add up.
            const double x = std::clamp(e.x + e.weight * (p.x - pressAnchor_.x), 0., getWidth());
            const double y = std::clamp(e.y + e.weight * (p.y - pressAnchor_.y), 0., getHeight());
            path->xVals[e.index] = x / getWidth();
            path->yVals[e.index] = 1. - y / getHeight();
        }
        selectionMoved_ = true;
        changed();
    }
    invalid();
    setDirty();
}

void LFOPathDisplay::onMouseUpEvent(MouseUpEvent& event)
{
    event.consumed = true;
    if (usable()) {
        const int32_t n = pointCount();
        if (dragMode_ == kRubberBand) {
            // The points are gathered once on release, with full weight and their present pixel
            // positions as the start of the next drag.
            selection_.clear();
            for (int32_t i = 0; i < n; ++i) {
                const CPoint at = pixelOf(*path, i);
                if (containsPoint(selectRect_, at))
                    selection_.push_back({1., at.x, at.y, i});
            }
        } else if (selectionMoved_) {
            // After a group drag the stored start positions are renewed. Otherwise the next drag
            // would begin from where the points were before this one.
            for (auto& e : selection_)
                if (e.index >= 0 && e.index < n) {
                    const CPoint at = pixelOf(*path, e.index);
                    e.x = at.x;
                    e.y = at.y;
                }
        }
    }
    selectionMoved_ = false;
    dragMode_ = kNormal;
    clicked_ = -1;
    // Leaving the view with the button held may already have closed the edit, so it is closed here
    // just if still open.
    if (isEditing())
        endEdit();
    setDirty();
}

void LFOPathDisplay::onMouseExitEvent(MouseExitEvent& event)
{
    hovered_ = clicked_ = -1;
    dragMode_ = kNormal;
    if (isEditing())
        endEdit();
    setDirty();
    event.consumed = true;
}

// --- Drag and drop -------------------------------------------------------------------------------

SharedPointer<IDropTarget> LFOPathDisplay::getDropTarget()
{
    if (!dropTarget_)
        dropTarget_ = makeOwned<ViewDropTarget<LFOPathDisplay>>(this);
    return dropTarget_;
}

// Places the two drop boxes beside a point, X to the left and Y below, each moved to the other
// side when space runs out. With radius 4, a point at x 40 puts the X box at 14; at x 20 its left
// edge of 12 is less than 18, so it goes right to 30.
void LFOPathDisplay::placeBoxes(const CPoint& at)
{
    const double w = getWidth();
    const double h = getHeight();
    const double r = handleRadius;
    const double x = at.x;
    const double y = at.y;
    CRect xBox(x - r - 4., y - r - 4., x + r + 5., y + r + 5.);
    if (xBox.bottom > h)
        xBox.offset(0., h - xBox.bottom);
    xBox.offset(x - r - 4. >= 18. ? -18. : 18., 0.);
    if (xBox.right > w)
        xBox.offset(w - xBox.right, 0.);
    CRect yBox(x - r - 4., y - r - 4., x + r + 5., y + r + 5.);
    if (yBox.right > w)
        yBox.offset(w - yBox.right, 0.);
    yBox.offset(0., y - r - 4. >= h - 18. ? -18. : 18.);
    if (yBox.bottom > h)
        yBox.offset(0., h - yBox.bottom);
    if (xBox != xBox_ || yBox != yBox_)
        setDirty();
    xBox_ = xBox;
    yBox_ = yBox;
}

DragOperation LFOPathDisplay::dragEnter(DragEventData data)
{
    return dragMove(data);
}

DragOperation LFOPathDisplay::dragMove(DragEventData data)
{
    const CPoint p = toView(data.pos);
    auto setKind = [this](int32_t kind) {
        if (kind != dropTargetKind_)
            setDirty();
        dropTargetKind_ = kind;
    };
    // A hovered handle keeps its hold while the mouse stays in its square. This comes before
    // hitTest, where a point close by would win.
    if (hovered_ >= kHandleBase && containsPoint(handleSquare(hovered_ - kHandleBase), p)) {
        setKind(kDropHandle);
        xBox_ = yBox_ = CRect();
        return DragOperation::Copy;
    }
    if (hovered_ >= 0 && hovered_ < kHandleBase) {
        if (containsPoint(xBox_, p) || containsPoint(yBox_, p)) {
            setKind(containsPoint(xBox_, p) ? kDropX : kDropY);
            return DragOperation::Copy;
        }
        // Between the boxes nothing can be dropped, but the hovered point and its boxes stay.
        // Without this the boxes would vanish on the way from the point to one of them.
        CRect both = xBox_;
        both.unite(yBox_);
        if (containsPoint(both, p)) {
            setKind(kDropNothing);
            return DragOperation::None;
        }
    }
    const int32_t hit = hitTest(p);
    if (hit != hovered_)
        setDirty();
    hovered_ = hit;
    if (hit < 0) {
        setKind(kDropNothing);
        xBox_ = yBox_ = CRect();
    } else if (hit < kHandleBase) {
        // Being over the point itself is not a target yet; the mouse has to move on into one of
        // the boxes placed here.
        setKind(kDropNothing);
        placeBoxes(pixelOf(*path, hit));
    }
    return dropTargetKind_ == kDropNothing ? DragOperation::None : DragOperation::Copy;
}

void LFOPathDisplay::dragLeave(DragEventData)
{
    dropTargetKind_ = kDropNothing;
    xBox_ = yBox_ = CRect();
    setDirty();
}

bool LFOPathDisplay::drop(DragEventData data)
{
    bool result = false;
    // The listener is called before the target kind and boxes are cleared, so they still describe
    // the drop while onDrop runs.
    if (dropTargetKind_ != kDropNothing)
        if (auto* listener = getVellListener())
            result = listener->onDrop(this, data);
    dropTargetKind_ = kDropNothing;
    xBox_ = yBox_ = CRect();
    setDirty();
    return result;
}

// --- Drawing -------------------------------------------------------------------------------------

void LFOPathDisplay::draw(CDrawContext* context)
{
    if (!context)
        return;
    const CRect view = getViewSize();
    if (CBitmap* background = getDrawBackground())
        background->draw(context, view);
    if (getWidth() <= 0. || getHeight() <= 0.) {
        setDirty(false);
        return;
    }
    // From here on everything is drawn relative to the view's corner; the shift ends when this
    // object goes out of scope.
    CDrawContext::Transform offset(*context, CGraphicsTransform().translate(view.left, view.top));
    context->setDrawMode(kSmoothPath);
    drawGrid(*context);
    if (usable()) {
        path->clampPointCount();
        shownPath->clampPointCount();
        drawPath(*context);
        drawModulation(*context);
        // The cached marks cover the resting state alone. Hovering or selecting changes single
        // dots, so those states are drawn element by element.
        if (hovered_ < 0 && selection_.empty() && PixelLayer::fits(*context)) {
            drawMarks(*context);
        } else {
            drawPoints(*context);
            if (selection_.empty())
                drawHandles(*context);
        }
        if (playPosition_ >= 0. && playbackPosBitmap_) {
            const CPoint at = pixelAt(*shownPath, playPosition_);
            const double bw = playbackPosBitmap_->getWidth();
            const double bh = playbackPosBitmap_->getHeight();
            playbackPosBitmap_->draw(context,
                                     CRect(at.x - bw / 2., at.y - bh / 2., at.x + bw / 2., at.y + bh / 2.));
        }
        if (startPosition >= 0.) {
            context->setFrameColor(startPositionColor);
            context->drawEllipse(circle(pixelAt(*shownPath, startPosition), handleRadius), kDrawStroked);
        }
        if (dragMode_ == kRubberBand) {
            context->setFillColor(selectionFillColor);
            context->setFrameColor(selectionFrameColor);
            context->drawRect(selectRect_, kDrawFilledAndStroked);
        }
    }
    setDirty(false);
}

void LFOPathDisplay::drawGrid(CDrawContext& context)
{
    const double w = getWidth();
    const double h = getHeight();
    const int32_t gx = std::max(1, gridX);
    const int32_t gy = std::max(1, gridY);
    const int32_t mx = pathMajorStep(gx);
    const int32_t my = pathMajorStep(gy);
    context.setLineWidth(gridLineWidth);
    auto vertical = [&](int32_t i) {
        const double x = i * w / gx + 1.;
        context.drawLine(CPoint(x, 1.), CPoint(x, h - 1.));
    };
    auto horizontal = [&](int32_t i) {
        const double y = i * h / gy + 1.;
        context.drawLine(CPoint(1., y), CPoint(w - 1., y));
    };
    context.setFrameColor(gridlineMinorColor);
    for (int32_t i = 1; i < gx; ++i)
        if (i % mx != 0)
            vertical(i);
    for (int32_t i = 1; i < gy; ++i)
        if (i % my != 0)
            horizontal(i);
    context.setFrameColor(gridlineMajorColor);
    for (int32_t i = mx; i < gx; i += mx)
        vertical(i);
    for (int32_t i = my; i < gy; i += my)
        horizontal(i);
}

std::vector<CPoint> LFOPathDisplay::shownLine() const
{
    const LFOPathData& shown = *shownPath;
    // The shown path carries its own count and openness, which are used here instead of those of
    // the edited path.
    const int32_t n = std::clamp(shown.numPoints, 1, kMaxCurvePoints);
    const int32_t segments = shown.isOpen ? n - 1 : n;
    std::vector<CPoint> line;
    ChordFlattener flattener(line, pixelOf(shown, 0));
    for (int32_t j = 0; j < segments; ++j) {
        const CPoint a = pixelOf(shown, j);
        const CPoint b = pixelOf(shown, (j + 1) % n);
        if (std::fabs(pathValueOrZero(shown.curveVals[j]) - 0.5) >= 0.0001) {
            // One piece per pixel along the longer axis. Coinciding end points give zero pieces,
            // so the loop is skipped and just the end point is added.
            const double pieces = std::min(kMaxPieces, std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y)));
            for (int32_t k = 0; k < pieces; ++k)
                flattener.add(pixelAt(shown, (j + k / pieces) / segments));
        }
        // A straight segment adds nothing but its end. For a bent one this puts the exact end
        // after the samples, which stop short of it.
        flattener.add(b);
    }
    flattener.finish();
    return line;
}

// Strokes and dots on the border extend past the view, so the layer is larger by that reach on all
// sides.
CRect LFOPathDisplay::layerArea(double reach) const
{
    return CRect(-reach, -reach, getWidth() + reach, getHeight() + reach);
}

// The line is rasterized into a layer kept while the shown path stays the same; a context that
// turns or mirrors its drawing gets a stroke of its own.
void LFOPathDisplay::drawPath(CDrawContext& context)
{
    context.setFrameColor(lineColor);
    context.setLineWidth(curveLineWidth);
    if (PixelLayer::fits(context)) {
        const LFOPathData& shown = *shownPath;
        const int32_t n = std::clamp(shown.numPoints, 1, kMaxCurvePoints);
        // The key lists what the line depends on: size, width, openness, colour and the values of
        // the points. A new input to the drawing must be added here too, or the old picture would
        // be kept.
        std::vector<double> key{getWidth(), getHeight(), curveLineWidth, double(n), shown.isOpen ? 1. : 0.};
        appendColour(key, lineColor);
        for (int32_t i = 0; i < n; ++i)
            key.insert(key.end(), {pathValueOrZero(shown.xVals[i]), pathValueOrZero(shown.yVals[i]),
                                   pathValueOrZero(shown.curveVals[i])});
        pathLayer_.draw(context, layerArea(curveLineWidth), std::move(key),
                        [this](PixelRasterizer& raster, const CGraphicsTransform& toPixels) {
                            std::vector<CPoint> line = shownLine();
                            for (CPoint& p : line)
                                toPixels.transform(p);
                            // A single point is doubled so that the stroke has one segment,
                            // matching the list of one colour per segment.
                            if (line.size() == 1)
                                line.push_back(line.front());
                            // The rasterizer works in device pixels, so the width is scaled along
                            // with the points.
                            raster.strokePolyline(line, std::vector<CColor>(line.size() - 1, lineColor),
                                                  curveLineWidth * toPixels.m11);
                        });
        return;
    }
    auto path = context.createGraphicsPath();
    const std::vector<CPoint> line = shownLine();
    path->beginSubpath(line.front());
    for (size_t i = 1; i < line.size(); ++i)
        path->addLine(line[i]);
    context.setLineStyle(CLineStyle(CLineStyle::kLineCapRound, CLineStyle::kLineJoinRound));
    context.drawGraphicsPath(*path, CDrawContext::kPathStroked);
    context.setLineStyle(kLineSolid);
}

void LFOPathDisplay::drawModulation(CDrawContext& context)
{
    if (!pointMods)
        return;
    const int32_t n = pointCount();
    const int32_t segments = segmentCount();
    const double w = getWidth();
    const double h = getHeight();
    CColor band = modulatorColor;
    band.alpha = 64;
    for (const auto& stored : *pointMods) {
        const LFOPointModView a = pointModViewOf(stored);
        // Entries with another lfoType, or with a point or target out of range, are passed over
        // before their index is used to read the arrays.
        if (a.lfoType != 1 || a.pointID < 0 || a.pointID >= n || a.target < 0 || a.target > 2)
            continue;
        const double range = pathValueOrZero(a.range);
        const double below = pathValueOrZero(a.below);
        const CPoint at = pixelOf(*path, a.pointID);
        CPoint from;
        CPoint to;
        CPoint dot;
        if (a.target == 0) {
            from = CPoint(at.x - range * w * below, at.y);
            to = CPoint(at.x + range * w * (1. - below), at.y);
            dot = CPoint(pixelOf(*shownPath, a.pointID).x, at.y);
        } else if (a.target == 1) {
            from = CPoint(at.x, at.y - range * h * (1. - below));
            to = CPoint(at.x, at.y + range * h * below);
            dot = CPoint(at.x, pixelOf(*shownPath, a.pointID).y);
        } else {
            // A bend belongs to the segment starting at the point, so the last point of an open
            // path has nothing to show.
            if (segments <= 0 || a.pointID >= segments)
                continue;
            // The reach is found by bending a copy, so the edited path stays as it is. A curve
            // value of 0.5 with range 0.4 and below 0.25 gives end positions for 0.4 and 0.8,
            // limited to 0 and 1.
            LFOPathData bent = *path;
            const double c = pathValueOrZero(path->curveVals[a.pointID]);
            const double t = (a.pointID + 0.5) / segments;
            bent.curveVals[a.pointID] = std::max(c - below * range, 0.);
            from = pixelAt(bent, t);
            bent.curveVals[a.pointID] = std::min(c + (1. - below) * range, 1.);
            to = pixelAt(bent, t);
            dot = pixelOf(*shownPath, a.pointID);
        }
        context.setFrameColor(band);
        // The band is as thick as the hit margin on both sides of its centre line, and the round
        // caps extend it past its ends.
        context.setLineWidth(2. * hitMargin);
        context.setLineStyle(CLineStyle(CLineStyle::kLineCapRound, CLineStyle::kLineJoinRound));
        context.drawLine(from, to);
        context.setLineStyle(kLineSolid);
        context.setFillColor(modulatorColor);
        context.drawEllipse(circle(dot, handleRadius), kDrawFilled);
    }
}

void LFOPathDisplay::drawPoints(CDrawContext& context)
{
    const int32_t n = pointCount();
    const double r = handleRadius;
    for (int32_t i = 0; i < n; ++i) {
        const CPoint at = pixelOf(*path, i);
        if (i == hovered_) {
            context.setFillColor(pointHoverBorderFillColor);
            context.setFrameColor(pointHoverBorderFillColor);
            context.drawEllipse(circle(at, r + hitMargin),
                                i == clicked_ ? kDrawFilledAndStroked : kDrawFilled);
        }
        CColor fill = pointColor;
        // The palette runs backwards: weight 1 takes entry 0, weight 0 takes entry 585 and weight
        // 0.5 takes entry 292.
        for (const auto& e : selection_)
            if (e.index == i)
                fill = getPaletteColor(kPaletteLast -
                                       static_cast<int32_t>(std::lround(e.weight * kPaletteLast)));
        context.setFillColor(fill);
        context.drawEllipse(circle(at, r), kDrawFilled);
    }
    if (hovered_ < 0 || hovered_ >= kHandleBase)
        return;
    auto font = makeOwned<CFontDesc>(*kNormalFontSmaller);
    font->setSize(10.);
    const char* labels[] = {"X", "Y"};
    const CRect boxes[] = {xBox_, yBox_};
    for (int32_t k = 0; k < 2; ++k) {
        if (boxes[k].isEmpty())
            continue;
        context.setFrameColor(dragTargetFrameColor);
        // The drop kind is compared with the loop index, so the kinds for X and Y must be 0 and 1,
        // in the order of the labels.
        context.setFillColor(dropTargetKind_ == k ? pointHoverBorderFillColor : CColor(0, 0, 0, 255));
        context.drawRect(boxes[k], kDrawFilledAndStroked);
        context.setFont(font);
        CRect shadow = boxes[k];
        shadow.offset(0., 1.);
        context.setFontColor(textShadowColor);
        context.drawString(labels[k], shadow, kCenterText, true);
        context.setFontColor(textColor);
        context.drawString(labels[k], boxes[k], kCenterText, true);
    }
}

void LFOPathDisplay::drawHandles(CDrawContext& context)
{
    const double r = handleRadius;
    // The rings are outlined as the path is, whatever the modulation bands left set.
    context.setLineWidth(curveLineWidth);
    for (int32_t j = 0; j < segmentCount(); ++j) {
        const CRect square = handleSquare(j);
        // Takes back the extra pixel of handleSquare: edges 43 and 58 give (43 + 58 - 1) / 2 = 50.
        const CPoint centre((square.left + square.right - 1.) / 2., (square.top + square.bottom - 1.) / 2.);
        if (hovered_ == kHandleBase + j) {
            context.setFillColor(pointHoverBorderFillColor);
            context.drawEllipse(circle(centre, r + hitMargin), kDrawFilled);
            if (dropTargetKind_ == kDropHandle) {
                context.setFrameColor(CColor(255, 255, 0, 255));
                context.drawEllipse(circle(centre, r + hitMargin), kDrawStroked);
            }
        }
        context.setFrameColor(lineColor);
        context.drawEllipse(circle(centre, r), kDrawStroked);
    }
}

// The points' dots and the handles' rings as drawPoints and drawHandles draw them at rest (nothing
// hovered or selected), rasterized into a layer kept while they stay where they are.
void LFOPathDisplay::drawMarks(CDrawContext& context)
{
    const double r = handleRadius;
    const double ringWidth = curveLineWidth;
    // The start position ring that draw() strokes later sets no width of its own and takes this
    // one.
    context.setLineWidth(curveLineWidth);
    const int32_t n = pointCount();
    const int32_t segments = segmentCount();
    // The counts stand in the key because 3 dots with 1 ring and 2 dots with 2 rings would
    // otherwise give lists of the same length. The pixel positions added below also cover changes
    // of view size.
    std::vector<double> key{r, ringWidth, double(n), double(segments)};
    appendColour(key, pointColor);
    appendColour(key, lineColor);
    std::vector<CPoint> dots(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        dots[static_cast<size_t>(i)] = pixelOf(*path, i);
        key.insert(key.end(), {dots[static_cast<size_t>(i)].x, dots[static_cast<size_t>(i)].y});
    }
    std::vector<CPoint> rings(static_cast<size_t>(std::max(segments, 0)));
    for (int32_t j = 0; j < segments; ++j) {
        const CRect square = handleSquare(j);
        rings[static_cast<size_t>(j)] =
            CPoint((square.left + square.right - 1.) / 2., (square.top + square.bottom - 1.) / 2.);
        key.insert(key.end(), {rings[static_cast<size_t>(j)].x, rings[static_cast<size_t>(j)].y});
    }
    marksLayer_.draw(
        context, layerArea(r + ringWidth), std::move(key),
        [&](PixelRasterizer& raster, const CGraphicsTransform& toPixels) {
            const double scale = toPixels.m11;
            // Both ends of the gradient have the same colour, which makes it a flat fill.
            const PixelRasterizer::VerticalGradient dotPaint{0., pointColor, 1., pointColor};
            for (const CPoint& dot : dots)
                raster.fillPolygon(circleOutline(toPixels.transformed(dot), r * scale), dotPaint);
            for (const CPoint& ring : rings) {
                const auto outline = circleOutline(toPixels.transformed(ring), r * scale);
                raster.strokePolyline(outline, std::vector<CColor>(outline.size() - 1, lineColor),
                                      ringWidth * scale);
            }
        });
}
