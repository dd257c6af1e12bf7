/*
 * Draws a small waveform picture with its frame number below it, and turns left-button gestures
 * into values for a listener. A press is passed straight on to the move handler, so the listener
 * hears of a drag before the mouse has moved; later moves report inside or outside, and the
 * release comes last. The value carries the kind of event, while the outside flag and the drag
 * offset hold the details a listener can read during the callback.
 */
#include "source/GUI/Osc/WaveformThumb.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGradient.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/GUI/Views/IVellControlListener.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace vgui;

WaveformThumb::WaveformThumb(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellOnOffButton(size, listener, tag)
{}

void WaveformThumb::draw(CDrawContext* context)
{
    const CRect r = getViewSize();
    context->saveGlobalState();
    CRect clip;
    context->getClipRect(clip);
    // Intersecting with the old clip keeps the drawing within the area being repainted. The label
    // lies below this rectangle, so the state must be restored before it is drawn.
    context->setClipRect(clip.bound(CRect(r.left + 3., r.top + 3., r.left + 47., r.top + 47.)));
    const auto sampleAt = [this](size_t j) {
        const float v = j < samples.size() ? samples[j] : 0.f;
        return std::isfinite(v) ? double(v) : 0.;
    };
    const size_t count = std::min<size_t>(samples.size(), kSampleCount);
    auto local = context->createGraphicsPath();
    // Local coordinates run from 0 to 2 across and 0 to 1 down: sample 1 gives y 0, sample 0 gives
    // 0.5, sample -1 gives 1. The start at -2 lies left of the clip, which hides that end of the
    // outline.
    local->beginSubpath(CPoint(-2., 0.5));
    local->addLine(CPoint(0., (1. - sampleAt(0)) / 2.));
    for (size_t j = 1; j < count; ++j)
        local->addLine(CPoint(j / 44., (1. - sampleAt(j - 1)) / 2.));
    // An empty vector would make count - 1 wrap around, so index 0 is read instead and yields the
    // centre line.
    local->addLine(CPoint(count / 44., (1. - sampleAt(count ? count - 1 : 0)) / 2.));
    local->addLine(CPoint(2., 0.5));
    CGraphicsTransform place;
    // Sample steps of 1/44 become half a pixel, so 88 samples fill the 44 pixel width.
    place.scale(22., 44.).translate(std::floor(r.left + 3.), std::floor(r.top + 3.));
    auto path = context->createGraphicsPath();
    path->addPath(*local, &place);
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    const CColor top = uiColour("_2DWaveGradientTop");
    auto gradient = CGradient::create(
        CGradient::ColorStopMap{{0., top}, {0.5, uiColour("_2DWaveGradientBottom")}, {1., top}});
    const CPoint origin(std::floor(r.left + 3.) - 3., std::floor(r.top + 3.) - 3.);
    context->fillLinearGradient(*path, *gradient, origin + CPoint(22., 3.), origin + CPoint(22., 47.));
    context->setFrameColor(uiColour("WVF_WavePlotColorA"));
    context->setLineWidth(1.5);
    context->drawGraphicsPath(*path, CDrawContext::kPathStroked);
    context->restoreGlobalState();

    if (font)
        context->setFont(font);
    context->setFontColor(uiColour(current || marked ? "_WTEThumbLabelActive" : "_WTEThumbLabelNormal"));
    context->drawString(std::to_string(frameIndex + 1), CRect(r.left, r.top + 49., r.left + 50., r.top + 62.),
                        kCenterText, true);
    setDirty(false);
}

CMouseEventResult WaveformThumb::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    // The modifiers must be exactly Shift; Shift with Alt starts a drag. No release is requested
    // here, so kReleased does not follow a Shift-click.
    if (buttons.getModifierState() == kShift) {
        setValue(kShiftClick);
        valueChanged();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    onMouseMoved(where, buttons);
    return kMouseEventHandled;
}

CMouseEventResult WaveformThumb::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    setValue(kDragInside);
    const CRect r = getViewSize();
    const bool outside = !r.pointInside(where);
    draggedOutside = outside;
    // The offset is written only outside and otherwise keeps its last value.
    if (outside) {
        setValue(kDraggedOutside);
        dragOffsetX = where.x - r.left;
    }
    if (CFrame* frame = getFrame()) {
        const bool copy =
            outside && (int32_t(buttons) & (CButtonState::kButtonMask | CButtonState::kModifierMask)) ==
                           (kLButton | kAlt);
        frame->setCursor(copy ? kCursorCopy : kCursorDefault);
    }
    valueChanged();
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult WaveformThumb::onMouseUp(CPoint&, const CButtonState&)
{
    setValue(kReleased);
    valueChanged();
    invalid();
    // Cleared after the callback, so that the listener can still tell where the drag ended.
    draggedOutside = false;
    return kMouseEventHandled;
}
