/*
 * Draws a ruler whose tick spacing follows the visible length, and turns drags and the wheel into
 * zooming and panning through the base class. draw asks tickSpacing for the step in beats and
 * tickLabel for each tick's text; both are static and depend only on their arguments. A drag
 * latches zoom and pan separately, and both hold until the release.
 */
#include "source/GUI/PianoRoll/PianoRollTimeline.h"
#include "source/GUI/PianoRoll/PressAsMove.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/frame/CFrame.h"

#include <cmath>

using namespace vgui;

PianoRollTimeline::PianoRollTimeline(const CRect& size, IVellControlListener* listener, int32_t tag)
    : TimelineControlBase(size, listener, tag)
{
    colours.background = uiColour("PianoRollTimelineBackground");
    textColour = uiColour("PianoRollTimelineText");
}

// Steps are powers of two around 0.25 beat, the step at 4 visible beats. 16 beats give d = 0.25, f
// = 5, g = 2 and a step of 1; 1 beat gives f = 4, g = 2 and 0.0625. 32 beats would give 2, which
// becomes 4 so that ticks fall on whole bars of four beats.
double PianoRollTimeline::tickSpacing(double visibleLength)
{
    const double d = 4.0 / visibleLength;
    const double f = d >= 1.0 ? std::trunc(d) : std::trunc(1.0 / d + 1.0);
    const double g = f < 2.0 ? 0.0 : std::floor(std::log2(f));
    double h = d >= 1.0 ? 0.25 * std::exp2(-g) : 0.25 * std::exp2(g);
    if (h == 2.0)
        h = 4.0;
    return h;
}

// Steps above one beat number bars alone; finer ones label every fourth tick, and only on a
// sixteenth. Index 84 at 0.0625 is beat 5.25: bar 1, beat 1, sixteenth 1, printed one-based as
// 2.2.2. A zero beat is still printed when a sixteenth follows, as in 2.1.2.
std::string PianoRollTimeline::tickLabel(int64_t index, double spacing)
{
    if (spacing > 1.0)
        return std::to_string(int64_t(double(index) * spacing / 4.0) + 1);
    if (index % 4 != 0)
        return {};
    const double p = double(index) * spacing;
    if (std::fmod(p, 0.25) != 0.0)
        return {};
    const double bar = std::floor(p / 4.0);
    const double beat = std::floor(p - 4.0 * bar);
    const double sixteenth = std::floor((p - beat - 4.0 * bar) * 4.0);
    std::string text = std::to_string(int64_t(bar) + 1);
    if (beat != 0.0 || sixteenth != 0.0)
        text += "." + std::to_string(int64_t(beat) + 1);
    if (sixteenth != 0.0)
        text += "." + std::to_string(int64_t(sixteenth) + 1);
    return text;
}

void PianoRollTimeline::draw(CDrawContext* context)
{
    setDirty(false);
    const CRect view = getViewSize();
    context->setFrameColor(textColour);
    context->setFontColor(textColour);
    context->setFillColor(colours.background);
    context->setLineWidth(1.0);
    context->setFont(getFont());
    context->drawRect(view, kDrawFilled);
    if (!getClip())
        return;
    const double length = visibleLength();
    const double h = tickSpacing(length);
    const double w = view.getWidth() / length * h;
    // A zero width would leave x standing still and the loop below endless.
    if (!(w > 0.0) || !std::isfinite(w))
        return;
    int64_t i = int64_t(std::ceil(viewStart() / h));
    double x = view.left + getBarOffset() + double(i) * w;
    for (; x < view.right; ++i, x += w) {
        if (x > view.left) {
            const bool longTick = h > 1.0 || i % 4 == 0;
            const double top = longTick ? view.top + 2.0 : view.bottom - 0.4 * view.getHeight();
            const double tickX = std::floor(x + 0.5);
            context->drawLine(CPoint(tickX, std::floor(top + 0.5)),
                              CPoint(tickX, std::floor(view.bottom - 1.5)));
        }
        const std::string label = tickLabel(i, h);
        if (label.empty())
            continue;
        const double width = context->getStringWidth(label);
        context->drawString(label, CRect(x + 4.0, view.top, x + 4.0 + width, view.bottom), kCenterText);
    }
}

void PianoRollTimeline::onMouseDownEvent(MouseDownEvent& event)
{
    beginPointerDrag(event.mousePosition);
    event.consumed = true;
    if (!event.buttonState.has(MouseButton::Left))
        return;
    beginEdit();
    MouseMoveEvent move = moveAtPress(event);
    onMouseMoveEvent(move);
}

void PianoRollTimeline::onMouseMoveEvent(MouseMoveEvent& event)
{
    if (!event.buttonState.has(MouseButton::Left) || !getClip() || !getController())
        return;
    const CPoint& down = getDownPoint();
    const CPoint& last = getLastPoint();
    const CPoint& where = event.mousePosition;
    // The last point moves on even below the threshold, so the first effective move carries only
    // its own step: pressed at y 100, then 103 and 106, zoomByDrag gets -3, not -6.
    if (std::abs(where.y - down.y) > kDragThreshold)
        zoomStarted_ = true;
    if (std::abs(where.x - down.x) > kDragThreshold)
        panStarted_ = true;
    if (zoomStarted_)
        zoomByDrag(last.y - where.y);
    if (panStarted_)
        panByPixels(last.x - where.x);
    setLastPoint(where);
    event.consumed = true;
}

void PianoRollTimeline::onMouseUpEvent(MouseUpEvent& event)
{
    if (isEditing())
        endEdit();
    zoomStarted_ = false;
    panStarted_ = false;
    resetPointerDrag();
    event.consumed = true;
}

void PianoRollTimeline::onMouseExitEvent(MouseExitEvent& event)
{
    if (auto* frame = getFrame())
        frame->setCursor(kCursorDefault);
    TimelineControlBase::onMouseExitEvent(event);
}

void PianoRollTimeline::onMouseWheelEvent(MouseWheelEvent& event)
{
    if (event.deltaY != 0.0 && std::isfinite(event.deltaY) && !event.modifiers.has(ModifierKey::Shift) &&
        getClip()) {
        // The beat under the pointer is stored before the zoom call. A deltaY of 1 passes -8, the
        // same as a drag 8 pixels down.
        anchorBeat_ = beatAt(event.mousePosition, true);
        zoomByDrag(-8.0 * event.deltaY);
        event.consumed = true;
        return;
    }
    TimelineControlBase::onMouseWheelEvent(event);
}
