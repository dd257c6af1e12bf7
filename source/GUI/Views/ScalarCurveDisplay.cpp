#include "source/GUI/Views/ScalarCurveDisplay.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "source/DSP/Modulation/ScalarCurve.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

constexpr CColor kCurveBackground{24, 26, 31, 255};
constexpr CColor kCurveLine{63, 167, 214, 255};
constexpr CColor kPointFill{230, 230, 230, 255};
constexpr CColor kMarker{255, 176, 46, 200};

}  // namespace

ScalarCurveDisplay::ScalarCurveDisplay(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellRockerSwitch(size, listener, tag)
{
    curves_.fill(0.5);
    points_[1] = CPoint(getWidth(), 0.);
}

void ScalarCurveDisplay::updateHandleRects(const ScalarCurve& curve)
{
    lastPoint_ = std::clamp(curve.numPoints, 1, kMaxPoints - 1);
    for (size_t i = 0; i < points_.size(); ++i) {
        const auto value = [](double v) { return std::isfinite(v) ? std::clamp(v, 0., 1.) : 0.; };
        points_[i] = CPoint(value(curve.xVals[i]) * getWidth(), value(curve.yVals[i]) * getHeight());
        curves_[i] = std::isfinite(curve.curveVals[i]) ? curve.curveVals[i] : 0.5;
    }
    invalid();
}

bool ScalarCurveDisplay::setInputPosition(double position)
{
    position = std::isfinite(position) ? std::min(position, 1.) : -1.;
    if (position == inputPosition_)
        return false;
    inputPosition_ = position;
    invalid();
    return true;
}

int32_t ScalarCurveDisplay::hitPoint(const CPoint& local) const
{
    const double reach = kHandleRadius + kGrabMargin;
    for (int32_t i = lastPoint_; i >= 0; --i) {
        const CPoint& p = points_[static_cast<size_t>(i)];
        if (std::fabs(local.x - p.x) <= reach && std::fabs(local.y - p.y) <= reach)
            return i;
    }
    return -1;
}

CMouseEventResult ScalarCurveDisplay::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    const CPoint local = where - getViewSize().getTopLeft();
    activeHandle_ = hitPoint(local);
    if (activeHandle_ < 0)
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    return onMouseMoved(where, buttons);
}

CMouseEventResult ScalarCurveDisplay::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (activeHandle_ < 0 || !buttons.isLeftButton())
        return kMouseEventHandled;
    const CPoint local = where - getViewSize().getTopLeft();
    CPoint& p = points_[static_cast<size_t>(activeHandle_)];
    p.y = std::clamp(local.y, 0., getHeight());
    if (activeHandle_ > 0 && activeHandle_ < lastPoint_) {
        const double left = points_[static_cast<size_t>(activeHandle_ - 1)].x;
        const double right = points_[static_cast<size_t>(activeHandle_ + 1)].x;
        p.x = std::clamp(local.x, left, right);
    }
    valueChanged();
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult ScalarCurveDisplay::onMouseUp(CPoint&, const CButtonState&)
{
    if (activeHandle_ >= 0) {
        activeHandle_ = -1;
        valueChanged();
        invalid();
    }
    return kMouseEventHandled;
}

void ScalarCurveDisplay::draw(CDrawContext* context)
{
    const CRect r = getViewSize();
    context->setFillColor(kCurveBackground);
    context->drawRect(r, kDrawFilled);
    context->setLineWidth(1.5);
    context->setFrameColor(kCurveLine);
    for (int32_t i = 0; i < lastPoint_; ++i)
        context->drawLine(r.getTopLeft() + points_[static_cast<size_t>(i)],
                          r.getTopLeft() + points_[static_cast<size_t>(i + 1)]);
    context->setFillColor(kPointFill);
    for (int32_t i = 0; i <= lastPoint_; ++i) {
        const CPoint p = r.getTopLeft() + points_[static_cast<size_t>(i)];
        const CRect handle(p.x - kHandleRadius, p.y - kHandleRadius, p.x + kHandleRadius,
                           p.y + kHandleRadius);
        context->drawEllipse(handle, kDrawFilled);
    }
    if (inputPosition_ >= 0.) {
        const double x = r.left + inputPosition_ * r.getWidth();
        context->setFrameColor(kMarker);
        context->setLineWidth(1.);
        context->drawLine(CPoint(x, r.bottom - 9.), CPoint(x, r.bottom));
    }
    setDirty(false);
}
