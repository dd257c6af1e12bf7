/*
 * Turns a filter's output for a known test signal into one value per pixel, and turns mouse and
 * drag gestures into numbers that the listener can read. computeResponse picks the signal, runs
 * the filter and passes the result to setResponse, whose stored points draw plots later. A press
 * stores the start point and start values, and each move derives new values from them and reports
 * through valueChanged. A modulation source must enter before its moves count: hovering the handle
 * lays out the labels, and the label under the pointer sets dropZone.
 */
#include "source/GUI/Views/FilterDisplay.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGradient.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/GUI/Views/FilterResponse.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace vgui;

namespace {

constexpr int32_t kRingModType = 76;
constexpr int32_t kRingModTriangleType = 77;
constexpr int32_t kSampleHoldType = 78;
constexpr int32_t kSampleGlideType = 79;
constexpr int32_t kDiffuserType = 98;
constexpr int32_t kRingModLength = 2048;
constexpr int32_t kSampleHoldLength = 1024;
// An impulse of 0.125 has a power of 1/64 in each bin. responseFromImpulse multiplies by 64, so a
// filter that passes the impulse unchanged plots as 0; the two numbers must change together.
constexpr float kImpulseHeight = 0.125f;
// How far a drop-zone label sits from the handle.
constexpr double kLabelOffset = 18.;
// The margin of the cutoff and resonance drag inside the view.
constexpr double kCrossMargin = 5.;

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.;
}

// The signal buffer of the response: one per process, used on the user-interface thread.
float* signalBuffer()
{
    static std::vector<float> buffer(filter_response::kImpulseLength);
    return buffer.data();
}

// Moves a label rectangle back inside the view, keeping its size.
void keepInside(CRect& label, const CRect& view)
{
    // The top is corrected before the bottom and the right before the left, so for a label larger
    // than the view the bottom and left edges win. In a view starting at 0, a label whose left is
    // -6 moves 6 to the right.
    if (label.top < view.top)
        label.offset(0., view.top - label.top);
    if (label.bottom > view.bottom)
        label.offset(0., view.bottom - label.bottom);
    if (label.right > view.right)
        label.offset(view.right - label.right, 0.);
    if (label.left < view.left)
        label.offset(view.left - label.left, 0.);
}

}  // namespace

FilterDisplay::FilterDisplay(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellControl(size, listener, tag), response(kDefaultPoints, 0.f),
      labelFont(makeOwned<CFontDesc>("Nunito", 12.))
{}

FilterDisplay::~FilterDisplay()
{
    // The drop target is reference counted and may outlive the view, so it is detached before the
    // view goes.
    if (target_)
        target_->detach();
}

CColor FilterDisplay::colour(const char* name) const
{
    IVellControlListener* listener = getVellListener();
    return listener ? listener->getUIColor(name) : kWhiteCColor;
}

// --- Response ------------------------------------------------------------------------------------

void FilterDisplay::computeResponse(VellFilter& filter, const FilterKnobs& knobs)
{
    FilterKnobs k = knobs;
    for (double* value : {&k.cutoff, &k.resonance, &k.var, &k.drive, &k.mix, &k.level, &k.x, &k.y})
        *value = finiteOrZero(*value);
    float* signal = signalBuffer();
    if (k.type == kRingModType || k.type == kRingModTriangleType) {
        // Two passes share one buffer: silence with the last argument false, then the sine with it
        // true. The first pass overwrites the buffer, so the sine can be filled in only after it,
        // and only the second output is plotted.
        std::fill_n(signal, kRingModLength, 0.f);
        filter.processWithKnobs(k, signal, kRingModLength, false);
        for (int32_t n = 0; n < kRingModLength; ++n)
            signal[n] = static_cast<float>(std::sin(2. * std::numbers::pi * n / kRingModLength));
        filter.processWithKnobs(k, signal, kRingModLength, true);
        setResponse(signal, kRingModLength);
        return;
    }
    if (k.type == kSampleHoldType || k.type == kSampleGlideType) {
        for (int32_t n = 0; n < kSampleHoldLength; ++n)
            signal[n] = static_cast<float>(0.5 * std::sin(2. * std::numbers::pi * n / kSampleHoldLength));
        filter.processWithKnobs(k, signal, kSampleHoldLength, false);
        setResponse(signal, kSampleHoldLength);
        return;
    }
    std::fill_n(signal, filter_response::kImpulseLength, 0.f);
    signal[0] = kImpulseHeight;
    filter.processWithKnobs(k, signal, filter_response::kImpulseLength, false);
    const auto width = static_cast<int32_t>(getWidth());
    if (width < 1)
        return;
    std::vector<float> points(static_cast<size_t>(width));
    // The comparison inverts the choice for type 98: it gets phase in the two gain modes and gain
    // in kModePhaseAndFFT, while the other types get phase in that mode only.
    const bool phase = (displayMode == kModePhaseAndFFT) != (k.type == kDiffuserType);
    filter_response::responseFromImpulse(signal, phase, points.data(), width);
    setResponse(points.data(), width);
}

void FilterDisplay::setResponse(const float* values, int32_t n)
{
    const auto width = static_cast<int32_t>(getWidth());
    if (width < 1 || n < 1 || !values)
        return;
    bool changed = response.size() != static_cast<size_t>(width);
    response.resize(static_cast<size_t>(width), 0.f);
    // Picks single values without averaging: 1024 values on 512 pixels give a step of 2, so pixel
    // 3 takes value 6. With fewer values than pixels, neighbours repeat. The minimum keeps the
    // index below n.
    const double step = static_cast<double>(n) / width;
    for (int32_t j = 0; j < width; ++j) {
        const auto at = std::min(static_cast<int32_t>(j * step), n - 1);
        // Replacing NaN also keeps the comparison below meaningful, since NaN differs from itself
        // and would force a redraw on every call.
        const float value = std::isfinite(values[at]) ? values[at] : -4.f;
        if (response[static_cast<size_t>(j)] != value) {
            response[static_cast<size_t>(j)] = value;
            changed = true;
        }
    }
    if (changed)
        invalid();
}

// --- Drawing -------------------------------------------------------------------------------------

void FilterDisplay::draw(CDrawContext* context)
{
    const CRect view = getViewSize();
    context->saveGlobalState();
    CRect clip;
    context->getClipRect(clip);
    // The clip is narrowed to the view because the curve's path runs past both sides, and values
    // beyond 1 or -1 leave it vertically. restoreGlobalState brings the previous clip back.
    context->setClipRect(clip.bound(view));
    if (isPZType && xyBackground_)
        context->drawBitmap(*xyBackground_, view);
    if (displayMode != kModeResponse)
        drawFFTOverlay(context, view, getVellListener(), spectra);
    if (displayMode == kModePhaseAndFFT) {
        context->setFont(labelFont);
        context->setFontColor(colour("kMyWhiteCColor"));
        context->drawString("Phase", CRect(view.right - 60., view.top, view.right, view.top + 20.),
                            kCenterText);
    }
    drawCurve(*context);
    // The cross takes the place of the XY handle during a cutoff drag. Its range is inset by 5
    // pixels: in a view 110 wide with its left at 0, a cutoff of 0.5 gives x = 5 + 100 * 0.5 = 55.
    // Resonance is measured up from the bottom.
    if (isEditing() && dragMode == kDragCutoff) {
        context->setLineWidth(1.);
        context->setFrameColor(colour("WVF_WavePlotColorC"));
        const double x =
            view.left + kCrossMargin + (view.right - kCrossMargin - (view.left + kCrossMargin)) * cutoff;
        const double y =
            view.bottom - kCrossMargin - (view.bottom - kCrossMargin - (view.top + kCrossMargin)) * resonance;
        context->drawLine(CPoint(x - 5., y), CPoint(x + 5., y));
        context->drawLine(CPoint(x, y - 5.), CPoint(x, y + 5.));
    } else if (showsXYHandle()) {
        drawXYModRanges(*context);
        context->setLineWidth(1.);
        const CRect handle = getXYHandleRect();
        // The handle bitmap stacks two frames, so half its height is one frame. With a bitmap 40
        // high the offset is 0 normally and 20 while hovered, which shows the lower frame.
        const double frame = xyHandle_->getHeight() / 2.;
        context->drawBitmap(*xyHandle_, handle, CPoint(0., xyHandleHovered ? frame : 0.));
        // drawDisplayLabel strokes its box in the current frame colour, which drawXYModRanges has
        // changed, so it is set again here.
        context->setFrameColor(colour("kMyYellowCColor"));
        drawDisplayLabel(context, getVellListener(), xyLabelRect, "XY", dropZone == kZoneXY);
        drawDisplayLabel(context, getVellListener(), yLabelRect, "Y", dropZone == kZoneY);
        drawDisplayLabel(context, getVellListener(), xLabelRect, "X", dropZone == kZoneX);
    }
    context->restoreGlobalState();
    setDirty(false);
}

void FilterDisplay::drawCurve(CDrawContext& context)
{
    const auto width = static_cast<int32_t>(getWidth());
    if (width < 1 || response.empty())
        return;
    const CRect view = getViewSize();
    const double h = view.getHeight();
    // v is negative because y grows downwards. With a height of 200 it is -99 and the zero line
    // lies at top + 101, so value 1 lands at top + 2 and -1 on the bottom edge. The clamp to 8
    // limits how far the path leaves the view.
    const double v = (2. - h) / 2.;
    const CPoint origin(view.left - 1., view.top + h / 2. + 1.);
    const auto at = [&](double x, double value) {
        return CPoint(origin.x + x, origin.y + v * std::clamp(static_cast<double>(value), -8., 8.));
    };
    const auto count = std::min(width, static_cast<int32_t>(response.size()));
    auto path = context.createGraphicsPath();
    // The outline starts and ends on the zero line, so the fill covers the area between the curve
    // and zero.
    path->beginSubpath(origin);
    path->addLine(at(0., response[0]));
    for (int32_t i = 0; i < count; ++i)
        path->addLine(at(1.01 * i, response[static_cast<size_t>(i)]));
    path->addLine(at(width + 2., response[static_cast<size_t>(count - 1)]));
    path->addLine(CPoint(origin.x + width + 2., origin.y));
    const bool phase = displayMode == kModePhaseAndFFT;
    context.setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    context.setLineWidth(1.6);
    auto gradient = CGradient::create(0., 1., colour(phase ? "WVF_WavePlotColorGC" : "WVF_WavePlotColorG1B"),
                                      colour(phase ? "WVF_WavePlotColorG2C" : "WVF_WavePlotColorG2B"));
    const double midX = (view.left + view.right) / 2.;
    context.fillLinearGradient(*path, *gradient, CPoint(midX, origin.y), CPoint(midX, view.top));
    context.fillLinearGradient(*path, *gradient, CPoint(midX, view.bottom), CPoint(midX, origin.y));
    context.setFrameColor(colour(phase ? "WVF_WavePlotColorC" : "WVF_WavePlotColorB"));
    context.drawGraphicsPath(*path, CDrawContext::kPathStroked);
}

void FilterDisplay::drawXYModRanges(CDrawContext& context)
{
    const CRect view = getViewSize();
    const double bw = xyHandle_->getWidth();
    const double bh = xyHandle_->getHeight();
    const auto xAt = [&](double value) {
        return view.left + bw / 2. + (view.right - bw / 2. - (view.left + bw / 2.)) * value;
    };
    const auto yAt = [&](double value) {
        return view.top + bh / 4. + (view.bottom - bh / 4. - (view.top + bh / 4.)) * value;
    };
    CColor fill = colour("ModulatorCColor");
    context.setFrameColor(fill);
    fill.alpha = 64;
    context.setFillColor(fill);
    context.setLineWidth(11.);
    const CRect handle = getXYHandleRect();
    const CPoint centre = handle.getCenter();
    if (xModRange.minimum != xModRange.maximum) {
        context.drawLine(CPoint(xAt(xModRange.minimum), centre.y), CPoint(xAt(xModRange.maximum), centre.y));
        const double x = xAt(xModRange.current);
        context.drawEllipse(CRect(x - 2.5, centre.y - 2.5, x + 2.5, centre.y + 2.5), kDrawFilled);
    }
    if (yModRange.minimum != yModRange.maximum) {
        context.drawLine(CPoint(centre.x, yAt(yModRange.minimum)), CPoint(centre.x, yAt(yModRange.maximum)));
        const double y = yAt(yModRange.current);
        context.drawEllipse(CRect(centre.x - 2.5, y - 2.5, centre.x + 2.5, y + 2.5), kDrawFilled);
    }
}

CRect FilterDisplay::getXYHandleRect() const
{
    if (!xyHandle_)
        return {};
    const CRect view = getViewSize();
    const double bw = xyHandle_->getWidth();
    const double bh = xyHandle_->getHeight();
    // The centre keeps half a frame from each edge, so the handle stays inside the view for
    // positions from 0 to 1. Half a frame is bh / 4 in height, as the bitmap holds two frames: a
    // 20 by 40 bitmap in a 120 by 120 view puts position 0.5 at 10 + 100 * 0.5 = 60 on both axes.
    const double cx = view.left + bw / 2. + (view.right - bw / 2. - (view.left + bw / 2.)) * xyX;
    const double cy = view.top + bh / 4. + (view.bottom - bh / 4. - (view.top + bh / 4.)) * xyY;
    return CRect(cx - bw / 2., cy - bh / 4., cx + bw / 2., cy + bh / 4.);
}

void drawDisplayLabel(CDrawContext* context, IVellControlListener* colours, const CRect& rect,
                      const std::string& text, bool highlighted)
{
    if (rect.isEmpty())
        return;
    const auto named = [colours](const char* name) {
        return colours ? colours->getUIColor(name) : kWhiteCColor;
    };
    context->setFillColor(kBlackCColor);
    context->drawRect(rect, kDrawFilled);
    if (highlighted) {
        context->setFillColor(named("LFOPointHoverBorderFill"));
        context->drawRect(rect, kDrawFilled);
    }
    context->drawRect(rect, kDrawStroked);
    auto font = makeOwned<CFontDesc>(*kNormalFontSmaller);
    font->setSize(10.);
    font->setStyle(kBoldFace);
    CRect shadow = rect;
    shadow.offset(0., 1.);
    context->setFont(font);
    context->setFontColor(named("kMyBlackCColor"));
    context->drawString(text, shadow, kCenterText, true);
    font->setStyle(kNormalFace);
    context->setFont(font);
    context->setFontColor(named("kBasicFontCColor"));
    context->drawString(text, rect, kCenterText, true);
}

// --- Mouse ---------------------------------------------------------------------------------------

CMouseEventResult FilterDisplay::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (buttons.getButtonState() != kLButton)
        return kMouseEventNotHandled;
    const int32_t modifiers = buttons.getModifierState();
    if (modifiers == 0) {
        if (showsXYHandle() && getXYHandleRect().pointInside(where)) {
            dragMode = kDragXY;
            dragStartValues[0] = xyX;
            dragStartValues[1] = xyY;
        } else {
            dragMode = kDragCutoff;
            dragStartValues[0] = cutoff;
            dragStartValues[1] = resonance;
        }
        dragStartPoint = where;
        beginEdit();
    } else if (modifiers == kAlt) {
        // No edit begins here, so moving with the button held drags nothing. The mode runs 0, 1, 2
        // and back to 0. computeResponse reads displayMode, so gain and phase are exchanged only
        // when it runs again.
        dragMode = kDragDisplayMode;
        displayMode = (displayMode + 1) % kNumModes;
        valueChanged();
    } else {
        return kMouseEventNotHandled;
    }
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult FilterDisplay::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    const CRect view = getViewSize();
    if (isEditing()) {
        // Distances are taken from the press point, not from the previous move, so clamping loses
        // nothing: pulling past an edge and back returns to the same value. In a view 210 wide, 50
        // pixels change cutoff by 50 / 200 = 0.25. Moving up raises resonance, hence its minus
        // sign.
        const double dx = where.x - dragStartPoint.x;
        const double dy = where.y - dragStartPoint.y;
        if (dragMode == kDragCutoff) {
            const double width = (view.right - kCrossMargin) - (view.left + kCrossMargin);
            const double height = (view.bottom - kCrossMargin) - (view.top + kCrossMargin);
            cutoff = std::clamp(dragStartValues[0] + dx / width, 0., 1.);
            resonance = std::clamp(dragStartValues[1] - dy / height, 0., 1.);
        } else if (dragMode == kDragXY && xyHandle_) {
            const double bw = xyHandle_->getWidth();
            const double bh = xyHandle_->getHeight();
            // The divisor is the travel of the handle's centre in getXYHandleRect, so the handle
            // follows the pointer one to one. xyY adds dy because its 0 is at the top.
            xyX = std::clamp(dragStartValues[0] + dx / ((view.right - bw / 2.) - (view.left + bw / 2.)), 0.,
                             1.);
            xyY = std::clamp(dragStartValues[1] + dy / ((view.bottom - bh / 4.) - (view.top + bh / 4.)), 0.,
                             1.);
        }
        valueChanged();
        invalid();
        return kMouseEventHandled;
    }
    if (showsXYHandle()) {
        const bool hovered = getXYHandleRect().pointInside(where);
        if (hovered != xyHandleHovered) {
            xyHandleHovered = hovered;
            invalid();
        }
    }
    return kMouseEventHandled;
}

CMouseEventResult FilterDisplay::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    if (!isEditing())
        return kMouseEventNotHandled;
    endEdit();
    invalid();
    return kMouseEventHandled;
}

// --- Drops ---------------------------------------------------------------------------------------

SharedPointer<IDropTarget> FilterDisplay::getDropTarget()
{
    if (!target_)
        target_ = makeOwned<ViewDropTarget<FilterDisplay>>(this);
    return target_;
}

void FilterDisplay::emptyLabels()
{
    xLabelRect = yLabelRect = xyLabelRect = CRect();
}

void FilterDisplay::placeLabels(const CRect& handle)
{
    const CRect view = getViewSize();
    xyLabelRect = handle;
    xLabelRect = handle;
    xLabelRect.offset(handle.left >= view.left + kLabelOffset ? -kLabelOffset : kLabelOffset, 0.);
    yLabelRect = handle;
    yLabelRect.offset(0., handle.top <= view.bottom - kLabelOffset ? -kLabelOffset : kLabelOffset);
    for (CRect* label : {&xLabelRect, &yLabelRect, &xyLabelRect})
        keepInside(*label, view);
    // An empty rectangle both hides the XY label and removes its zone, since drawing and hit
    // testing skip empty rectangles.
    if (!dragIsXYSource)
        xyLabelRect = CRect();
}

DragOperation FilterDisplay::dragEnter(DragEventData data)
{
    // Cleared first so that a drag without a modulation source cannot inherit the state of an
    // earlier one; dragMove then refuses it.
    dragActive = false;
    const int32_t source = getDraggedModSource(data.drag);
    if (source < 0)
        return DragOperation::None;
    dragIsXYSource = isXYSource ? isXYSource(source) : false;
    dragActive = true;
    return dragMove(data);
}

DragOperation FilterDisplay::dragMove(DragEventData data)
{
    if (!isPZType || !dragActive)
        return DragOperation::None;
    const CPoint where = data.pos;
    const auto zoneIn = [&](const CRect& label, int32_t zone) {
        if (label.isEmpty() || !label.pointInside(where))
            return false;
        if (dropZone != zone) {
            dropZone = zone;
            invalid();
        }
        return true;
    };
    // Labels are tested before the handle because the XY label covers it. For an XY source the
    // first move onto the handle only lays out the labels and is refused; the next one at the same
    // place hits the XY label and is accepted.
    if (zoneIn(xLabelRect, kZoneX) || zoneIn(yLabelRect, kZoneY) || zoneIn(xyLabelRect, kZoneXY))
        return DragOperation::Copy;
    const CRect handle = getXYHandleRect();
    if (!handle.isEmpty() && handle.pointInside(where)) {
        dropZone = kZoneNone;
        placeLabels(handle);
        invalid();
        return DragOperation::None;
    }
    if (!xLabelRect.isEmpty()) {
        // The box around the X and Y labels also covers the corner between them, so crossing that
        // gap keeps the labels up instead of dismissing them.
        CRect bounds = xLabelRect;
        bounds.unite(yLabelRect);
        if (bounds.pointInside(where))
            return DragOperation::None;
    }
    dropZone = kZoneNone;
    emptyLabels();
    invalid();
    return DragOperation::None;
}

void FilterDisplay::dragLeave(DragEventData)
{
    dragActive = false;
    dropZone = kZoneNone;
    emptyLabels();
    invalid();
}

bool FilterDisplay::drop(DragEventData data)
{
    IVellControlListener* listener = getVellListener();
    // The listener runs before dragLeave, which resets dropZone and the labels; in the other order
    // it could no longer read which zone was hit.
    const bool taken = listener && listener->onDrop(this, data);
    dragLeave(data);
    return taken;
}
