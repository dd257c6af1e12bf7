/*
 * Turns vertical drags and wheel steps into a normalized value and draws that value as a filled
 * curve. A press stores its point and the current value in drag space; later moves measure their
 * travel from that press, convert the sum back to a value and report it when it differs. The press
 * opens the edit and the release closes it, and moves outside an edit change nothing. The mod slot
 * variant filters presses before handing them to the plain knob, and can draw a thumbnail instead.
 */
#include "source/GUI/Views/MiniCurve.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGradient.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "sdk/gui/events/Events.h"
#include "source/Core/Math/CurveRamp.h"
#include "source/Core/Prefs.h"
#include "source/GUI/Views/LFODisplay.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

// --- MiniCurve -----------------------------------------------------------------------------------

MiniCurve::MiniCurve(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellKnob(size, listener, tag)
{
    setWheelInc(kWheelIncrement);
}

// 0.25 becomes 0.2 and 0.75 becomes 0.8. The straight value 0.5 lands on 0.6, the upper edge of
// the catch zone, so a drag from there leaves it at once going up but must cross 0.2 of drag space
// going down.
double MiniCurve::toDragSpace(double value)
{
    return value < 0.5 ? 0.8 * value : 0.8 * (value - 0.5) + 0.6;
}

// Input beyond 0..1 gives a result beyond 0..1, such as 1.25 for 1.2, so the caller has to clamp.
double MiniCurve::fromDragSpace(double u)
{
    if (u <= 0.4)
        return 1.25 * u;
    if (u < 0.6)
        return 0.5;
    return 1.25 * (u - 0.6) + 0.5;
}

bool MiniCurve::isLeftOnly(const CButtonState& buttons)
{
    return (buttons.getButtonState() & CButtonState::kButtonMask) == kLButton;
}

void MiniCurve::computeRange(const CButtonState& buttons)
{
    pixelRange_ = (buttons & kShift) ? getZoomFactor() * kPixelRange : kPixelRange;
    valuePerPixel_ = (getMax() - getMin()) / pixelRange_;
}

CMouseEventResult MiniCurve::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!isLeftOnly(buttons))
        return kMouseEventNotHandled;
    finishWheelEditing();
    downPoint_ = where;
    lastPoint_ = where;
    computeRange(buttons);
    dragButtons_ = buttons;
    dragStart_ = static_cast<float>(toDragSpace(getValueNormalized()));
    if (auto* listener = getVellListener())
        listener->showTooltip(this);
    beginEdit();
    // The point equals lastPoint_ here, so the call returns before touching the value: a press
    // alone turns nothing.
    onMouseMoved(where, buttons);
    return kMouseEventHandled;
}

CMouseEventResult MiniCurve::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (!isLeftOnly(buttons) || !isEditing() || where == lastPoint_)
        return kMouseEventHandled;
    lastPoint_ = where;
    const double travel = downPoint_.y - where.y;
    if (buttons != dragButtons_) {
        // The value under the pointer stays; the travel from here on goes at the new speed.
        const double before = valuePerPixel_;
        computeRange(buttons);
        // Keeps start + speed * travel equal before and after the change. After 40 pixels, going
        // from 0.005 to 0.0005 per pixel adds 0.18 to the start, and both sums lie 0.2 above the
        // old start.
        dragStart_ += static_cast<float>((before - valuePerPixel_) * travel);
        dragButtons_ = buttons;
    }
    const double u = valuePerPixel_ * travel + dragStart_;
    const float before = getValueNormalized();
    // The value is clamped but u is not, so travel past an end has to be taken back before the
    // value moves again.
    const float value = static_cast<float>(std::clamp(fromDragSpace(u), 0., 1.));
    if (value != before) {
        setValueNormalized(value);
        setDirty();
        valueChanged();
    }
    return kMouseEventHandled;
}

CMouseEventResult MiniCurve::onMouseUp(CPoint&, const CButtonState&)
{
    if (isEditing())
        endEdit();
    return kMouseEventHandled;
}

void MiniCurve::onMouseWheelEvent(MouseWheelEvent& event)
{
    if (!Prefs::instance().getBool(Prefs::Bool::EnableMousewheelToControls))
        return;
    onMouseWheelEditing(this);
    // The step is added to the value itself and not in drag space, so the wheel meets no catch
    // zone at 0.5.
    double step = getWheelInc() * event.deltaY;
    if (event.modifiers.has(ModifierKey::Shift))
        step *= 0.1;
    setValueNormalized(static_cast<float>(getValueNormalized() + step));
    if (isDirty()) {
        invalid();
        valueChanged();
    }
    event.consumed = true;
}

std::vector<CPoint> MiniCurve::curvePoints(double value, double width, double height, double scale)
{
    // One point per drawing pixel plus the start: width 20 at scale 2 gives 41 steps, with the
    // last x at 40 / 2 = 20.
    const auto steps = static_cast<int32_t>(std::trunc(width * scale + 1.));
    std::vector<CPoint> points;
    points.reserve(static_cast<size_t>(std::max(steps, 1)));
    points.emplace_back(0., height);
    CurveSegment ramp;
    ramp.init(1. - value, steps);
    for (int32_t i = 1; i < steps; ++i)
        points.emplace_back(i / scale, ramp.fallAfterStep() * height);
    return points;
}

void MiniCurve::draw(CDrawContext* context)
{
    const CRect view = getViewSize();
    const double value = getValueNormalized();
    // The exact comparison holds after a drag because fromDragSpace returns 0.5 itself throughout
    // the catch zone.
    const bool straight = value == 0.5;
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    context->setLineStyle(kLineSolid);
    context->setLineWidth(1.5);
    context->setFrameColor(uiColour(straight ? "MiniCurveLineColorA" : "MiniCurveLineColorB"));

    const double w = view.getWidth();
    const double h = view.getHeight();
    auto path = context->createGraphicsPath();
    if (path) {
        // The lower bound keeps curvePoints from dividing by a zero scale. The result holds at
        // least the start point, so points[0] exists.
        const auto points = curvePoints(value, w, h, std::max(context->getScaleFactor(), 1e-3));
        path->beginSubpath(CPoint(view.left + points[0].x, view.top + points[0].y));
        for (size_t i = 1; i < points.size(); ++i)
            path->addLine(CPoint(view.left + points[i].x, view.top + points[i].y));
        // The right closing edge runs one unit outside the view, so its stroke of width 1.5 stays
        // clear of the curve.
        path->addLine(CPoint(view.left + w + 1., view.top + 1.));
        path->addLine(CPoint(view.left + w + 1., view.top + h));
        path->addLine(CPoint(view.left, view.top + h + 1.));
        path->closeSubpath();
        auto gradient =
            CGradient::create(0., 1., uiColour(straight ? "MiniCurveGradientAA" : "MiniCurveGradientAB"),
                              uiColour(straight ? "MiniCurveGradientBA" : "MiniCurveGradientBB"));
        context->fillLinearGradient(*path, *gradient, CPoint(view.left, view.top),
                                    CPoint(view.left, view.bottom));
        context->drawGraphicsPath(*path, CDrawContext::kPathStroked);
    }
    setDirty(false);
}

// --- ModSlotMiniCurve ----------------------------------------------------------------------------

void ModSlotMiniCurve::ThumbnailRelease::operator()(LFODisplay* display) const
{
    // The display is reference counted, so the owner gives up its reference instead of deleting
    // the object.
    if (display)
        display->forget();
}

ModSlotMiniCurve::ModSlotMiniCurve(const CRect& size, IVellControlListener* listener, int32_t tag)
    : MiniCurve(size, listener, tag)
{
    setViewFlag(kViewFlagNoDefaultReset, true);
}

ModSlotMiniCurve::~ModSlotMiniCurve() = default;

void ModSlotMiniCurve::onMouseDownEvent(MouseDownEvent& event)
{
    // The reset gesture is this knob's own (it may switch the free-form curve off instead).
    CView::onMouseDownEvent(event);
}

CMouseEventResult ModSlotMiniCurve::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    // Tested first, so a double click opens the editor whatever modifiers are held and whether or
    // not the free-form curve is shown. No edit is begun on this path, hence the result that asks
    // for no move or release.
    if (buttons & kDoubleClick) {
        if (openAction)
            openAction();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    const bool controlOnly = (buttons.getModifierState() & CButtonState::kModifierMask) == kControl;
    if (isLeftOnly(buttons) && controlOnly &&
        Prefs::instance().getBool(Prefs::Bool::DoubleClickForTextEntry)) {
        if (resetAction)
            resetAction();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (editable)
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    return MiniCurve::onMouseDown(where, buttons);
}

void ModSlotMiniCurve::draw(CDrawContext* context)
{
    if (!editable) {
        MiniCurve::draw(context);
        return;
    }
    if (!thumbnail_) {
        // Created on the first free-form draw and kept afterwards. Size and curve are handed over
        // again at each draw, so a change to either shows at the next one.
        thumbnail_.reset(new LFODisplay(getViewSize(), getVellListener(), -1));
        thumbnail_->thumbnail = true;
    }
    thumbnail_->setViewSize(getViewSize(), false);
    thumbnail_->setCurveData(curveData);
    thumbnail_->draw(context);
    setDirty(false);
}
