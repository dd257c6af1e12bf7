/*
 * Puts a draggable cursor over the sample waveform and offers drop boxes around it to a dragged
 * modulation source. Cursor and modulation values are pushed in as fractions, and xOf and yOf turn
 * them into pixels for drawing, hit testing and box layout. A press on the cursor opens an edit,
 * moves recompute the values from the press, and release closes it. dragEnter prepares what
 * dragMove lays out and tracks, until drop or dragLeave clears it.
 */
#include "source/GUI/Osc/XYSampleDisplay.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "source/GUI/Views/FilterDisplay.h"
#include "source/GUI/Views/VellControlBase.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace xy_sample_display {

// The box square of the cursor point moved by (dx, dy), kept inside the view.
CRect boxInside(const CPoint& p, double dx, double dy, const CRect& view)
{
    const double r = XYSampleDisplay::kHitReach;
    CRect box(p.x - r + dx, p.y - r + dy, p.x + r + dx, p.y + r + dy);
    // In a view smaller than the box the later correction wins, so the bottom edge beats the top
    // and the left beats the right.
    if (box.top < view.top)
        box.offset(0.0, view.top - box.top);
    if (box.bottom > view.bottom)
        box.offset(0.0, view.bottom - box.bottom);
    if (box.right > view.right)
        box.offset(view.right - box.right, 0.0);
    if (box.left < view.left)
        box.offset(view.left - box.left, 0.0);
    return CRect(std::round(box.left), std::round(box.top), std::round(box.right), std::round(box.bottom));
}

}  // namespace xy_sample_display

XYSampleDisplay::XYSampleDisplay(const CRect& size, IVellControlListener* listener, int32_t tag)
    : SampleDisplay(size, listener, tag)
{}

XYSampleDisplay::~XYSampleDisplay() = default;

void XYSampleDisplay::setAxesEnabled(bool x, bool y)
{
    if (x == xEnabled_ && y == yEnabled_)
        return;
    xEnabled_ = x;
    yEnabled_ = y;
    invalid();
}

void XYSampleDisplay::setCursor(double x, double y)
{
    if (x == cursorX_ && y == cursorY_)
        return;
    cursorX_ = x;
    cursorY_ = y;
    invalid();
}

void XYSampleDisplay::setBoxesOffered(bool x, bool y)
{
    xBoxOffered_ = x;
    yBoxOffered_ = y;
}

void XYSampleDisplay::setModulation(double xLow, double xHigh, double xCurrent, double yLow, double yHigh,
                                    double yCurrent)
{
    const AxisModulation x{xLow, xHigh, xCurrent}, y{yLow, yHigh, yCurrent};
    if (x == xModulation_ && y == yModulation_)
        return;
    xModulation_ = x;
    yModulation_ = y;
    invalid();
}

// --- Geometry ------------------------------------------------------------------------------------

double XYSampleDisplay::xOf(double position) const
{
    // With a zoom start of 0.25 and width of 0.5, position 0.5 lands halfway across the plot.
    // Positions outside the zoom window are not clamped and fall outside the plot.
    const CRect r = getPlotRect();
    return r.left + (position - getZoomStart()) * r.getWidth() / getZoomWidth();
}

double XYSampleDisplay::yOf(double value) const
{
    const CRect r = getPlotRect();
    return r.bottom - value * r.getHeight();
}

CPoint XYSampleDisplay::cursorPoint() const
{
    return CPoint(xOf(cursorX_), yOf(cursorY_));
}

bool XYSampleDisplay::inHitZone(const CPoint& where) const
{
    const CPoint p = cursorPoint();
    return CRect(p.x - kHitReach, p.y - kHitReach, p.x + kHitReach, p.y + kHitReach).pointInside(where);
}

// --- Drawing -------------------------------------------------------------------------------------

void XYSampleDisplay::draw(CDrawContext* context)
{
    SampleDisplay::draw(context);
    drawCursor(context);
}

void XYSampleDisplay::drawCursor(CDrawContext* context)
{
    if (!anyAxisEnabled())
        return;
    const CPoint p = cursorPoint();
    const CColor modulator = uiColor("ModulatorCColor");
    context->setFillColor(modulator);
    context->setFrameColor(uiColor("ModulatorCColor", 64));
    context->setLineStyle(CLineStyle(CLineStyle::kLineCapRound, CLineStyle::kLineJoinMiter));
    context->setLineWidth(11.0);
    const auto dot = [context](const CPoint& at, double radius) {
        context->drawEllipse(CRect(at.x - radius, at.y - radius, at.x + radius, at.y + radius), kDrawFilled);
    };
    // Equal ends mean no modulation, so the axis gets neither bar nor dot. The bars come before
    // the cursor dot, which stays on top.
    if (xModulation_.low != xModulation_.high) {
        context->drawLine(CPoint(xOf(xModulation_.low), p.y), CPoint(xOf(xModulation_.high), p.y));
        dot(CPoint(xOf(xModulation_.current), p.y), 2.5);
    }
    if (yModulation_.low != yModulation_.high) {
        context->drawLine(CPoint(p.x, yOf(yModulation_.low)), CPoint(p.x, yOf(yModulation_.high)));
        dot(CPoint(p.x, yOf(yModulation_.current)), 2.5);
    }
    context->setDrawMode(kAntiAliasing | kNonIntegralMode);
    context->setLineWidth(1.0);
    // The halo stays for the whole cursor drag even when the pointer leaves the hit zone, but
    // hovering alone does not show it while another edit is running.
    if ((cursorHovered_ && !isEditing()) || cursorDragging_) {
        context->setFillColor(CColor(255, 255, 255, 64));
        dot(p, kHitReach);
    }
    context->setFillColor(cursorColor_);
    dot(p, 2.5);
    context->setFrameColor(uiColor("kMyYellowCColor"));
    IVellControlListener* colours = getVellListener();
    drawDisplayLabel(context, colours, xyBox_, "XY", hoveredDropBox_ == kBoxXY);
    drawDisplayLabel(context, colours, yBox_, "Y", hoveredDropBox_ == kBoxY);
    drawDisplayLabel(context, colours, xBox_, "X", hoveredDropBox_ == kBoxX);
}

// --- Mouse ---------------------------------------------------------------------------------------

CMouseEventResult XYSampleDisplay::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (anyAxisEnabled() && inHitZone(where)) {
        cursorHovered_ = true;
        cursorDragging_ = true;
        // The drag is measured from this press point and these starting values, so grabbing the
        // cursor off centre does not make it jump to the pointer.
        pressPoint_ = where;
        cursorXAtPress_ = cursorX_;
        cursorYAtPress_ = cursorY_;
        beginEdit();
        invalid();
        return kMouseEventHandled;
    }
    if (anyAxisEnabled())
        cursorHovered_ = false;
    return SampleDisplay::onMouseDown(where, buttons);
}

CMouseEventResult XYSampleDisplay::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (!anyAxisEnabled())
        return SampleDisplay::onMouseMoved(where, buttons);
    const bool hovered = inHitZone(where);
    if (hovered != cursorHovered_) {
        cursorHovered_ = hovered;
        invalid();
    }
    if (!cursorDragging_)
        return SampleDisplay::onMouseMoved(where, buttons);
    const CRect r = getPlotRect();
    const double dx = where.x - pressPoint_.x, dy = where.y - pressPoint_.y;
    // With a zoom width of 0.5 on a 400 pixel plot, a 40 pixel drag moves X by 0.05. Offsets count
    // from the press, so an overshoot past 0 or 1 must be travelled back before the value moves
    // again. A disabled axis is pinned to 0.5.
    cursorX_ = xEnabled_ ? std::clamp(cursorXAtPress_ + dx * getZoomWidth() / r.getWidth(), 0.0, 1.0) : 0.5;
    cursorY_ = yEnabled_ ? std::clamp(cursorYAtPress_ - dy / r.getHeight(), 0.0, 1.0) : 0.5;
    valueChanged();
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult XYSampleDisplay::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    if (!anyAxisEnabled() || !cursorDragging_)
        return SampleDisplay::onMouseUp(where, buttons);
    if (isEditing())
        endEdit();
    cursorDragging_ = false;
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult XYSampleDisplay::onMouseExited(CPoint& where, const CButtonState& buttons)
{
    if (cursorHovered_) {
        cursorHovered_ = false;
        invalid();
    }
    return SampleDisplay::onMouseExited(where, buttons);
}

// --- Drops ---------------------------------------------------------------------------------------

void XYSampleDisplay::setHoveredBox(int32_t box)
{
    if (box == hoveredDropBox_)
        return;
    hoveredDropBox_ = box;
    invalid();
}

void XYSampleDisplay::clearBoxes()
{
    xBox_ = yBox_ = xyBox_ = CRect();
}

void XYSampleDisplay::layoutBoxes()
{
    const CRect view = getViewSize();
    const CPoint p = cursorPoint();
    const double r = kHitReach;
    clearBoxes();
    if (xBoxOffered_) {
        // The X box goes to the left of the cursor, or to the right once the cursor is less than
        // 26 pixels (8 + 18) from the view's left edge.
        const double dx = p.x - r >= view.left + kBoxOffset ? -kBoxOffset : kBoxOffset;
        xBox_ = xy_sample_display::boxInside(p, dx, 0.0, view);
    }
    if (yBoxOffered_) {
        // The Y box goes below, since y grows downwards, and flips above when the cursor is 10
        // pixels (18 - 8) or less from the bottom edge.
        const double dy = p.y - r >= view.bottom - kBoxOffset ? -kBoxOffset : kBoxOffset;
        yBox_ = xy_sample_display::boxInside(p, 0.0, dy, view);
    }
    // This box covers the cursor's own hit zone and needs both single boxes on offer as well as a
    // source that canAssignBothAxes accepted.
    if (xBoxOffered_ && yBoxOffered_ && xyBoxOffered_)
        xyBox_ = CRect(p.x - r, p.y - r, p.x + r, p.y + r);
}

DragOperation XYSampleDisplay::dragEnter(DragEventData data)
{
    const int32_t source = getDraggedModSource(data.drag);
    // The predicate is asked on entry and its answer kept for layoutBoxes. Testing the
    // std::function first matters because calling an empty one throws.
    xyBoxOffered_ = source != -1 && canAssignBothAxes && canAssignBothAxes(source);
    return SampleDisplay::dragEnter(data);
}

DragOperation XYSampleDisplay::dragMove(DragEventData data)
{
    if (!anyAxisEnabled() || getDropState() != kDropModSource)
        return SampleDisplay::dragMove(data);
    const CPoint& p = data.pos;
    // The boxes are tested before the hit zone because the XY box lies right on it. The first move
    // onto the cursor finds no boxes and lays them out below; after that the same spot counts as
    // the XY box, if offered.
    if (xBox_.pointInside(p)) {
        setHoveredBox(kBoxX);
        return DragOperation::Copy;
    }
    if (yBox_.pointInside(p)) {
        setHoveredBox(kBoxY);
        return DragOperation::Copy;
    }
    if (xyBox_.pointInside(p)) {
        setHoveredBox(kBoxXY);
        return DragOperation::Copy;
    }
    if (inHitZone(p)) {
        setHoveredBox(kBoxNone);
        layoutBoxes();
        invalid();
        return DragOperation::None;
    }
    setHoveredBox(kBoxNone);
    const CPoint c = cursorPoint();
    // The boxes survive while the pointer stays in the rectangle spanning the cursor and its
    // boxes. An unshifted box starts about 2 pixels beyond the hit zone, so without this span they
    // would vanish on the way to it.
    CRect keep(c.x - kHitReach, c.y - kHitReach, c.x + kHitReach, c.y + kHitReach);
    keep.unite(xBox_).unite(yBox_);
    if (!keep.pointInside(p) && (!xBox_.isEmpty() || !yBox_.isEmpty() || !xyBox_.isEmpty())) {
        clearBoxes();
        invalid();
    }
    return SampleDisplay::dragMove(data);
}

void XYSampleDisplay::dragLeave(DragEventData data)
{
    hoveredDropBox_ = kBoxNone;
    clearBoxes();
    SampleDisplay::dragLeave(data);
}

bool XYSampleDisplay::drop(DragEventData data)
{
    // The base class handles the drop before the reset, so getHoveredDropBox still tells which box
    // was hit during that call.
    const bool taken = SampleDisplay::drop(data);
    hoveredDropBox_ = kBoxNone;
    clearBoxes();
    return taken;
}
