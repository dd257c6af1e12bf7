/*
 * Supplies what the lanes under the note grid share: the mapping between values and heights, drag
 * and lasso arithmetic, press filtering and the common drawing steps. A lane's draw is framed by
 * beginLaneDraw and endLaneDraw; in between, Strokes gathers lines and handles and puts them out
 * together in its draw. Handles are normally copied from small pictures cached in HandleStamps,
 * which answers false when the context does not suit them, and then each is drawn as an ellipse.
 * The lasso rectangle set through takeLassoRect stays in the view and is painted by endLaneDraw.
 */
#include "source/GUI/PianoRoll/LaneViewBase.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/Core/Math/CurveRamp.h"
#include "source/Core/Prefs.h"
#include "source/GUI/PianoRoll/IAutomationLaneController.h"
#include "source/GUI/PianoRoll/IPianoRollController.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

// The constructor fills colours_ by position in this table, so the order here must match the
// colour constants passed to getColour.
const std::array<LaneViewBase::ColourName, LaneViewBase::kNumColours> LaneViewBase::kColourNames = {{
    {"handleColor", "AutomationLaneHandle"},
    {"handleHighlightColor", "PianoRollNoteHighlightBorderColor"},
    {"handleSelectedColor", "PianoRollNoteSelectedBorder"},
    {"handleSelectedFillColor", "PianoRollNoteSelectedFill"},
    {"lassoBorderColor", "PianoRollLassoBorderColor"},
    {"lassoFillColor", "PianoRollLassoFillColor"},
    {"noteActiveColor", "PianoRollNoteActiveColor"},
    {"noteBaseColor", "PianoRollNoteBaseColor"},
}};

LaneViewBase::LaneViewBase(const CRect& size, IVellControlListener* listener, int32_t tag)
    : TimelineControlBase(size, listener, tag), lassoRect(0., 0., 0., 0.)
{
    for (size_t i = 0; i < kColourNames.size(); ++i)
        colours_[i] = uiColour(kColourNames[i].skin);
    // Without the focus the lane would not receive key events.
    setWantsFocus(true);
}

void LaneViewBase::setController(IPianoRollController* controller)
{
    TimelineControlBase::setController(controller);
    // The same object serves both interfaces. The cast gives null when it does not implement the
    // lane edits, and isLanePress then refuses every press.
    laneController = dynamic_cast<IAutomationLaneController*>(controller);
}

// A margin of 5 at the top and bottom keeps handles at 0 and 1 inside the view. With top 100 and
// height 110, the value 0.25 lies at 100 + 5 + 0.75 * 100 = 180.
double LaneViewBase::valueToY(double value) const
{
    const CRect& view = getViewSize();
    return view.top + 5.0 + (1.0 - value) * (view.getHeight() - 10.0);
}

// The inverse of valueToY, without clamping: a pointer in the margins or outside the view gives
// values below 0 or above 1. A view too low to have a span answers 0 instead of dividing by zero.
double LaneViewBase::yToValue(double y) const
{
    const CRect& view = getViewSize();
    const double span = view.getHeight() - 10.0;
    return span > 0.0 ? 1.0 - (y - view.top - 5.0) / span : 0.0;
}

CRect LaneViewBase::rectBetween(const CPoint& a, const CPoint& b)
{
    return CRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

void LaneViewBase::onMouseWheelEvent(MouseWheelEvent& event)
{
    // The wheel is swallowed during a gesture, so the base class cannot act on it in the middle of
    // a drag.
    if (isGestureRunning())
        event.consumed = true;
    else
        TimelineControlBase::onMouseWheelEvent(event);
}

// With snapping on, a pointer close enough to a grid line yields the delta that puts anchorTime
// exactly on that line; otherwise the movement is free. With step 0.25, anchorTime 1.1 and the
// pointer at beat 1.52, the nearest line is 1.5 and the delta 0.4.
double LaneViewBase::magneticTimeDelta(const CPoint& where, double anchorTime) const
{
    if (snaps()) {
        const double step = getStepLength();
        const double line = std::round(beatAt(where, false) / step) * step;
        // The distance is measured in pixels, so the pull feels the same at every zoom.
        if (std::fabs(beatToX(line) - where.x) < kMagnetPixels)
            return line - anchorTime;
    }
    // The free delta counts from the unsnapped anchor beat, not from anchorTime, and the pointer
    // is held at beat 0 or later.
    return std::max(beatAt(where, false), 0.0) - getAnchorBeatUnsnapped();
}

TimeRange LaneViewBase::lassoTimeRange(const CPoint& where, const TimeRange& saved, bool extend) const
{
    const double length = getClip() ? getClip()->displayLength : kDefaultVisibleLength;
    // Both ends are held to the clip and then sorted, so the drag may run either way. Dragging
    // from beat 3 to 1 gives 1..3; extending a saved 2..6 makes it 1..6.
    const double a = std::clamp(beatAt(getDownPoint(), false), 0.0, length);
    const double b = std::clamp(beatAt(where, false), 0.0, length);
    TimeRange range{std::min(a, b), std::max(a, b)};
    // A saved range with a negative start or reversed ends counts as none and is not joined.
    if (extend && saved.start >= 0.0 && saved.start <= saved.end) {
        range.start = std::min(range.start, saved.start);
        range.end = std::max(range.end, saved.end);
    }
    return range;
}

void LaneViewBase::drawGlow(CDrawContext* context, double x, double y)
{
    context->setFillColor(CColor(255, 255, 255, 64));
    context->drawEllipse(CRect(x - kGrabHalf, y - kGrabHalf, x + kGrabHalf, y + kGrabHalf), kDrawFilled);
}

namespace {

// The handle ellipse: 9 by 9 points from 4 before its centre, filled and outlined 1 point wide.
CRect laneHandleEllipse(const CPoint& centre)
{
    // The box reaches 4 before and 5 after the given point. With half the outline that makes 4.5
    // and 5.5, the figures HandleStamps::draw sizes its pictures by, so the two must change
    // together.
    return CRect(centre.x - 4.0, centre.y - 4.0, centre.x + 5.0, centre.y + 5.0);
}

}  // namespace

LaneViewBase::Strokes::Strokes(CDrawContext* context, HandleStamps* stamps)
    : context_(context), stamps_(stamps), lines_(context->createGraphicsPath())
{}

void LaneViewBase::Strokes::lineTo(const CPoint& from, const CPoint& to)
{
    // When the context could not create a path, each line is drawn at once with the line settings
    // then in force.
    if (!lines_) {
        context_->drawLine(from, to);
        return;
    }
    // A line that starts where the last one ended continues its subpath, which keeps a note's
    // curve one connected stroke.
    if (from != end_)
        lines_->beginSubpath(from);
    lines_->addLine(to);
    end_ = to;
    hasLines_ = true;
}

// Straight, level or very short segments become one line. Others are cut into steps of one unit in
// x: a width of 4 gives points at 1, 2 and 3, then the end.
void LaneViewBase::Strokes::segment(double x0, double y0, double x1, double y1, double curve)
{
    const CPoint from(roundPixel(x0), roundPixel(y0));
    const CPoint to(roundPixel(x1), roundPixel(y1));
    const double n = to.x - from.x;
    if (std::fabs(curve - 0.5) < 0.0001 || from.y == to.y || n < 2.0) {
        lineTo(from, to);
        return;
    }
    CPoint last = from;
    for (double j = 1.0; j < n; j += 1.0) {
        const CPoint next(from.x + j, from.y + (1.0 - evaluateSegmentCurve(curve, j, n)) * (to.y - from.y));
        lineTo(last, next);
        last = next;
    }
    // Ending on the exact rounded end point lets the next segment continue the same subpath.
    lineTo(last, to);
}

void LaneViewBase::Strokes::handle(double x, double y)
{
    handles_.emplace_back(x, y);
}

// Lines go first so that the handles lie on top. The caller must have set the fill and frame
// colours, which both ways of drawing handles take from the context.
void LaneViewBase::Strokes::draw()
{
    context_->setLineWidth(1.0);
    if (hasLines_)
        context_->drawGraphicsPath(*lines_, CDrawContext::kPathStroked);
    if (stamps_ && stamps_->draw(*context_, handles_))
        return;
    // One ellipse each: a path of thousands of ellipses fills far more slowly than they do alone.
    for (const CPoint& centre : handles_)
        context_->drawEllipse(laneHandleEllipse(centre), kDrawFilledAndStroked);
}

// Pictures are made on first use, one for each sub-pixel position; both steps must lie in
// 0..kSteps - 1. The cache keeps ownership, and the pointer is good only until the pictures are
// dropped for a new scale or colour.
CBitmap* LaneViewBase::HandleStamps::stamp(double scale, int32_t stepX, int32_t stepY)
{
    auto& picture = stamps_[size_t(stepY * kSteps + stepX)];
    if (!picture) {
        // The centre lies `pad_` device pixels plus the step's fraction into the picture.
        const double size = pixels_ / scale;
        const CPoint centre((pad_ + double(stepX) / kSteps) / scale, (pad_ + double(stepY) / kSteps) / scale);
        picture = renderBitmapOffscreen(CPoint(size, size), scale, [&](CDrawContext& offscreen) {
            offscreen.setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
            offscreen.setLineStyle(kLineSolid);
            offscreen.setLineWidth(1.0);
            offscreen.setFillColor(fill_);
            offscreen.setFrameColor(frame_);
            offscreen.drawEllipse(laneHandleEllipse(centre), kDrawFilledAndStroked);
        });
    }
    return picture.get();
}

bool LaneViewBase::HandleStamps::draw(CDrawContext& context, const std::vector<CPoint>& centres)
{
    const CGraphicsTransform device =
        CGraphicsTransform().scale(context.getScaleFactor(), context.getScaleFactor()) *
        context.getCurrentTransform();
    const double scale = device.m11;
    // A stamp matches a directly drawn ellipse only under even, unrotated scaling, at full opacity
    // and in the draw mode the pictures are rendered with.
    if (!device.isAxisAligned() || scale <= 0.0 || device.m22 != scale || context.getGlobalAlpha() != 1.f ||
        context.getDrawMode() != CDrawMode(kAntiAliasing | kNonIntegralMode))
        return false;
    // The cache holds one scale and one pair of colours, so switching colours between calls on the
    // same object renders the pictures anew.
    if (scale != scale_ || context.getFillColor() != fill_ || context.getFrameColor() != frame_) {
        scale_ = scale;
        fill_ = context.getFillColor();
        frame_ = context.getFrameColor();
        // Half the outline and a pixel of edge around the ellipse's reach on either side.
        pad_ = int32_t(std::ceil(4.5 * scale)) + 1;
        // The far side gets one pixel more than the near side because the step's fraction shifts
        // the ellipse that way. At scale 1 the padding is 6 and the picture 14 pixels wide.
        pixels_ = pad_ + int32_t(std::ceil(5.5 * scale)) + 2;
        for (auto& picture : stamps_)
            picture = nullptr;
    }
    const CGraphicsTransform local = device.inverse();
    const double size = pixels_ / scale;
    for (const CPoint& centre : centres) {
        const CPoint at = device.transformed(centre);
        // Rounding to steps comes before the floor so that the step stays in range. With 4 steps,
        // 19.9 becomes 80 steps, hence pixel 20 and step 0; taking the floor first would give
        // pixel 19 and step 4.
        const double stepsX = std::round(at.x * kSteps);
        const double stepsY = std::round(at.y * kSteps);
        const double cornerX = std::floor(stepsX / kSteps);
        const double cornerY = std::floor(stepsY / kSteps);
        CBitmap* picture =
            stamp(scale, int32_t(stepsX - cornerX * kSteps), int32_t(stepsY - cornerY * kSteps));
        if (!picture)
            return false;
        // The corner is a whole device pixel taken back to local coordinates, so the picture is
        // copied pixel for pixel without being resampled.
        const CPoint origin = local.transformed(CPoint(cornerX - pad_, cornerY - pad_));
        context.drawBitmap(*picture, CRect(origin, CPoint(size, size)));
    }
    return true;
}

void LaneViewBase::drawLasso(CDrawContext* context)
{
    if (isLassoEmpty(lassoRect))
        return;
    const CRect& view = getViewSize();
    CRect box(roundPixel(lassoRect.left + 1.0), roundPixel(lassoRect.top - 1.0),
              roundPixel(lassoRect.right + 1.0), roundPixel(lassoRect.bottom - 1.0));
    // Clipped after the shift by one, which can itself carry the box over the edge.
    box.bound(view);
    context->setLineWidth(1.0);
    context->setFillColor(getColour(kLassoFill));
    context->setFrameColor(getColour(kLassoBorder));
    context->drawRect(box, kDrawFilledAndStroked);
}

void LaneViewBase::beginLaneDraw(CDrawContext* context)
{
    // HandleStamps::draw tests for exactly this mode; another one here would send every handle
    // down the slower ellipse path.
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    context->setLineStyle(kLineSolid);
    context->setLineWidth(1.0);
    drawBackground(context);
}

// Call this after the lane's own content: the overlays go on top of it, the playhead last, and the
// dirty flag is cleared once everything is drawn.
void LaneViewBase::endLaneDraw(CDrawContext* context, bool showSelection)
{
    drawRegionShading(context);
    if (showSelection)
        drawTimeSelection(context);
    drawLasso(context);
    drawPlayhead(context);
    setDirty(false);
}

void LaneViewBase::setCursorShape(CCursorType cursor)
{
    if (auto* frame = getFrame())
        frame->setCursor(cursor);
}

// Accepts a left or right press without the middle button, once a clip and both controllers are
// set. Ctrl+Alt and Shift+Alt with the left button are refused here.
bool LaneViewBase::isLanePress(const MouseDownEvent& event) const
{
    const bool left = event.buttonState.isLeft();
    const bool right = event.buttonState.isRight();
    if (!getClip() || !getController() || !laneController || (!left && !right) ||
        event.buttonState.has(MouseButton::Middle))
        return false;
    return !(left && (event.modifiers.is({ModifierKey::Control, ModifierKey::Alt}) ||
                      event.modifiers.is({ModifierKey::Shift, ModifierKey::Alt})));
}

void LaneViewBase::passPress(MouseDownEvent& event)
{
    // The lane's own cursor must not linger while the base class handles the press.
    setCursorShape(kCursorDefault);
    TimelineControlBase::onMouseDownEvent(event);
}

// Normalizing lets the drag run in any direction. The redraw is asked for even when the answer is
// false, so that an emptied lasso disappears from the screen.
bool LaneViewBase::takeLassoRect(const CRect& rect)
{
    lassoRect = rect;
    lassoRect.normalize();
    invalid();
    return getClip() && getController() && !isLassoEmpty(lassoRect);
}

bool LaneViewBase::shortcutsActive(const KeyboardEvent& event)
{
    // Key releases are ruled out, so one stroke does not trigger a shortcut twice.
    return event.type == EventType::KeyDown &&
           Prefs::instance().getBool(Prefs::Bool::EnableKeyboardShortcuts);
}
