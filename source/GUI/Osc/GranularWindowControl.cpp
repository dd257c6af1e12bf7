/*
 * Draws a grain window curve and edits two quantities through one control: the amount is normally
 * the control's value, and skew is a field beside it. A drag changes both at once. The wheel with
 * Alt and the Left and Right keys load skew into the value instead, mark that with kSkewKind and
 * park the amount in amountStash until restoreAmount swaps back. Modulation drags lay out target
 * boxes over the curve, and a drop is passed to the listener.
 */
#include "source/GUI/Osc/GranularWindowControl.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/draw/CGradient.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/events/LegacyEvents.h"
#include "source/DSP/Oscillators/GrainWindow.h"
#include "source/GUI/Views/WavetableDropTargets.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

constexpr int32_t kGestureModifierBits = kShift | kControl | kAlt;

int32_t modifierBitsOf(const Modifiers& modifiers)
{
    return int32_t(buttonStateFromModifiers(modifiers)) & kGestureModifierBits;
}

}  // namespace

GranularWindowControl::GranularWindowControl(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellControl(size, listener, tag), target_(makeOwned<ViewDropTarget<GranularWindowControl>>(this))
{
    setWheelInc(1.f / 128.f);
}

GranularWindowControl::~GranularWindowControl()
{
    // The timer's callback captures this, so it has to stop before the object goes.
    if (wheelTimer)
        wheelTimer->stop();
    wheelTimer = nullptr;
    canAssignBothParams = nullptr;
    target_->detach();
}

void GranularWindowControl::setShape(int32_t newShape)
{
    if (newShape == shape)
        return;
    shape = newShape;
    invalid();
}

void GranularWindowControl::setSkew(double newSkew)
{
    if (newSkew == skew)
        return;
    skew = newSkew;
    invalid();
}

// --- Drawing -------------------------------------------------------------------------------------

void GranularWindowControl::draw(CDrawContext* context)
{
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    context->setLineStyle(CLineStyle(CLineStyle::kLineCapRound, CLineStyle::kLineJoinRound));
    const CColor lineColour = uiColour("MiniCurveLineColorB");
    context->setFrameColor(lineColour);
    context->setLineWidth(1.5);
    const CRect v = getViewSize();
    const double w = v.getWidth();
    const double top = v.top + 1.;
    const double bottom = v.bottom - 1.;
    // In a skew gesture the value is skew and the amount sits in amountStash, so both are read
    // from swapped places; otherwise the curve would jump when the gesture starts.
    const bool holdsSkew = getKind() == kSkewKind;
    const float amount = holdsSkew ? amountStash : getValue();
    const auto shownSkew = float(holdsSkew ? double(getValue()) : skew);
    const auto curveY = [&](double i) {
        const float u = grainWindowValue(shape, float(i / w), amount, shownSkew);
        return top + (1. - double(u)) * (bottom - top);
    };
    auto fill = context->createGraphicsPath();
    auto outline = context->createGraphicsPath();
    fill->beginSubpath(CPoint(v.left, bottom));
    for (double i = 0.; i <= w; ++i) {
        const CPoint at(v.left + i, curveY(i));
        fill->addLine(at);
        if (i == 0.)
            outline->beginSubpath(at);
        else
            outline->addLine(at);
    }
    fill->addLine(CPoint(v.right + 1., bottom));
    auto gradient =
        CGradient::create({{0., uiColour("MiniCurveGradientAB")}, {1., uiColour("MiniCurveGradientBB")}});
    context->fillLinearGradient(*fill, *gradient, CPoint(v.left + w / 2., bottom),
                                CPoint(v.left + w / 2., top));
    context->drawGraphicsPath(*outline, CDrawContext::kPathStroked);

    context->setLineWidth(1.);
    context->setFrameColor(uiColour("kMyYellowCColor"));
    drawBox(context, bothBox, "BOTH", hoveredBox == kBoxBoth);
    drawBox(context, winBox, "WIN", hoveredBox == kBoxWindow);
    drawBox(context, skewBox, "SKEW", hoveredBox == kBoxSkew);
    setDirty(false);
}

void GranularWindowControl::drawBox(CDrawContext* context, const CRect& box, const char* text,
                                    bool highlighted)
{
    if (box.isEmpty())
        return;
    context->setFillColor(CColor(0, 0, 0, 255));
    context->drawRect(box, kDrawFilled);
    if (highlighted) {
        context->setFillColor(uiColour("LFOPointHoverBorderFill"));
        context->drawRect(box, kDrawFilled);
    }
    context->drawRect(box, kDrawStroked);
    // A copy, since the size and style changes below would otherwise alter the shared
    // kNormalFontSmaller.
    auto font = makeOwned<CFontDesc>(*kNormalFontSmaller);
    font->setSize(8.);
    font->setStyle(kBoldFace);
    CRect shadow = box;
    shadow.offset(0., 1.);
    context->setFont(font);
    context->setFontColor(uiColour("kMyBlackCColor"));
    context->drawString(text, shadow, kCenterText, true);
    font->setStyle(kNormalFace);
    context->setFont(font);
    context->setFontColor(uiColour("kBasicFontCColor"));
    context->drawString(text, box, kCenterText, true);
}

// --- Mouse ---------------------------------------------------------------------------------------

float GranularWindowControl::pixelsFor(int32_t bits)
{
    return (bits & kShift) ? kFinePixels : kCoarsePixels;
}

// Maps drag travel to skew with a detent at the centre: anything between 0.475 and 0.525 gives
// 0.5, and the 0.475 left on each side is stretched to cover a full half. Travel 0.2 gives about
// 0.21 and 0.8 about 0.79, while 0 and 1 stay at the ends.
double GranularWindowControl::skewFromTravel(double travel)
{
    constexpr double kStretch = 1.0526315789;
    const double sk = std::clamp(travel, 0., 1.);
    if (sk > 0.475 && sk < 0.525)
        return 0.5;
    return sk >= 0.525 ? (sk - 0.525) * kStretch + 0.5 : sk * kStretch;
}

void GranularWindowControl::onMouseDownEvent(MouseDownEvent& event)
{
    if (!event.buttonState.isLeft())
        return;
    // A wheel gesture still waiting for its timer is closed first: it may hold skew in the value,
    // and getValue() below must be the amount.
    endWheelGesture();
    if (checkDefaultValueClick(event)) {
        invalid();
        event.ignoreFollowUpMoveAndUpEvents(true);
        return;
    }
    const int32_t bits = int32_t(buttonStateFromEvent(event)) & (kLButton | kGestureModifierBits);
    pressPoint = lastPoint = event.mousePosition;
    // The AtPress values stay fixed for cancelDrag, while the bases shift whenever a modifier
    // changes the drag resolution.
    valueAtPress = valueBase = getValue();
    skewAtPress = skewBase = float(skew);
    skewDrag = shape <= kLastSkewedShape;
    pixelsPerRange = pixelsFor(bits);
    stepPerPixel = getRange() / pixelsPerRange;
    gestureButtons = bits;
    beginEdit();
    MouseMoveEvent move;
    move.mousePosition = event.mousePosition;
    move.modifiers = event.modifiers;
    move.buttonState = event.buttonState;
    onMouseMoveEvent(move);
    event.consumed = true;
}

void GranularWindowControl::onMouseMoveEvent(MouseMoveEvent& event)
{
    event.consumed = true;
    const CPoint where = event.mousePosition;
    if (!event.buttonState.isLeft() || !isEditing() || where == lastPoint)
        return;
    lastPoint = where;
    const double dy = pressPoint.y - where.y;
    const double dx = where.x - pressPoint.x;
    const int32_t bits = int32_t(buttonStateFromEvent(event)) & (kLButton | kGestureModifierBits);
    // A modifier change alters the resolution in mid-drag. Shifting the bases by the step
    // difference times the distance travelled keeps both results in place: at dy 50, going from
    // 0.01 to 0.001 per pixel adds 0.45 to valueBase, and 0.45 + 0.05 equals the former 0.5.
    if (bits != gestureButtons) {
        pixelsPerRange = pixelsFor(bits);
        const float step = getRange() / pixelsPerRange;
        valueBase += float((stepPerPixel - step) * dy);
        skewBase += float((stepPerPixel - step) * dx);
        stepPerPixel = step;
        gestureButtons = bits;
    }
    const float before = getValue();
    setValue(float(valueBase + stepPerPixel * dy));
    bounceValue();
    const double newSkew = skewFromTravel(skewBase + stepPerPixel * dx);
    if (getValue() != before || newSkew != skew) {
        skew = newSkew;
        valueChanged();
    }
    invalid();
}

void GranularWindowControl::onMouseUpEvent(MouseUpEvent& event)
{
    event.consumed = true;
    if (!isEditing())
        return;
    // endEdit comes before the clearing, so code it calls still finds skewDrag as it was during
    // the drag.
    endEdit();
    gestureButtons = 0;
    skewDrag = false;
}

// Puts amount and skew back to their values at the press and reports that as a last change inside
// the still open edit. Skew is compared separately because isDirty() does not cover it.
void GranularWindowControl::cancelDrag()
{
    const double skewBefore = skew;
    setValue(valueAtPress);
    skew = skewAtPress;
    if (isDirty() || skew != skewBefore) {
        valueChanged();
        invalid();
    }
    endEdit();
    gestureButtons = 0;
    skewDrag = false;
}

void GranularWindowControl::onMouseCancelEvent(MouseCancelEvent& event)
{
    if (isEditing())
        cancelDrag();
    event.consumed = true;
}

// --- Wheel and keys ------------------------------------------------------------------------------

void GranularWindowControl::restoreAmount()
{
    if (getKind() != kSkewKind)
        return;
    setKind(0);
    setValue(amountStash);
    setOldValue(amountStash);
}

// Ends the edit before the amount returns, so the listener is told while the kind still says skew.
// Clearing gestureButtons makes the next wheel event with Alt count as a fresh switch.
void GranularWindowControl::finishWheelGesture()
{
    if (isEditing())
        endEdit();
    restoreAmount();
    gestureButtons = 0;
}

void GranularWindowControl::endWheelGesture()
{
    if (!wheelTimer)
        return;
    // A timer that has fired is stopped but still held, and its gesture is already finished; only
    // a running one has a gesture left to close.
    const bool running = wheelTimer->isRunning();
    wheelTimer->stop();
    wheelTimer = nullptr;
    if (running)
        finishWheelGesture();
}

void GranularWindowControl::onMouseWheelEvent(MouseWheelEvent& event)
{
    event.consumed = true;
    const int32_t bits = modifierBitsOf(event.modifiers);
    if (bits != gestureButtons) {
        // Turning Alt on or off closes the running gesture, because one edit cannot cover two
        // quantities. setOldValue below keeps the exchange of amount and skew from passing as a
        // user change.
        if ((bits ^ gestureButtons) & kAlt) {
            endWheelGesture();
            if (bits & kAlt) {
                amountStash = getValue();
                setValue(float(skew));
                setKind(kSkewKind);
            } else {
                setValue(amountStash);
                setKind(0);
            }
            setOldValue(getValue());
        }
        gestureButtons = bits;
    }
    if (!isEditing())
        beginEdit();
    // Each event starts the wait afresh, so a run of wheel events shares one edit, which closes
    // kWheelGestureMs after the last.
    if (wheelTimer)
        wheelTimer->stop();
    wheelTimer = makeOwned<CVSTGUITimer>(
        getRunLoop(),
        [this](CVSTGUITimer* timer) {
            // The timer stays until the next gesture replaces it: it is inside its own call here.
            timer->stop();
            finishWheelGesture();
        },
        kWheelGestureMs);
    const float scale = bits == kShift ? 0.1f : 1.f;
    const double delta = std::clamp(event.deltaY, -1e6, 1e6);
    // The clamp already makes infinities finite, so what stops here is NaN, which std::clamp
    // passes through. The edit is open by now, and the timer still closes it.
    if (!std::isfinite(delta))
        return;
    setValueNormalized(getValueNormalized() + float(delta) * getWheelInc() * scale);
    if (isDirty()) {
        invalid();
        valueChanged();
    }
}

void GranularWindowControl::stepValue(float direction, int32_t modifierBits)
{
    const float scale = modifierBits == kShift ? 0.1f : 1.f;
    setValueNormalized(getValueNormalized() + direction * getWheelInc() * scale);
    if (!isDirty())
        return;
    invalid();
    beginEdit();
    valueChanged();
    endEdit();
}

void GranularWindowControl::onKeyboardEvent(KeyboardEvent& event)
{
    if (event.type != EventType::KeyDown)
        return;
    const int32_t bits = modifierBitsOf(event.modifiers);
    switch (event.virt) {
    case VirtualKey::Up:
    case VirtualKey::Down:
        if (isEditing())
            return;
        stepValue(event.virt == VirtualKey::Up ? 1.f : -1.f, bits);
        event.consumed = true;
        return;
    case VirtualKey::Left:
    case VirtualKey::Right:
        // An edit in progress may have skew in the value, and stashing that would lose the real
        // amount.
        if (isEditing() || shape > kLastSkewedShape)
            return;
        amountStash = getValue();
        setKind(kSkewKind);
        // Skew is borrowed as the value for one step. The skew field is not written here: the
        // result goes out through valueChanged while the kind is kSkewKind.
        setValue(float(skew));
        setOldValue(getValue());
        stepValue(event.virt == VirtualKey::Right ? 1.f : -1.f, bits);
        restoreAmount();
        event.consumed = true;
        return;
    case VirtualKey::Escape:
        if (!isEditing())
            return;
        cancelDrag();
        event.consumed = true;
        return;
    default:
        return;
    }
}

// --- Drops ---------------------------------------------------------------------------------------

SharedPointer<IDropTarget> GranularWindowControl::getDropTarget()
{
    return target_;
}

// Places square boxes with sides of half the view's width less 2. In a 100 by 100 view at the
// origin the side is 48: SKEW spans 1 to 49 across at the top left, and WIN 51 to 99 below the
// centre. BOTH, when offered, sits above WIN, whose top then moves from 50 to 51.
void GranularWindowControl::layoutBoxes()
{
    const CRect v = getViewSize();
    const double e = v.getWidth() * 0.5 - 2.;
    const CPoint centre = v.getCenter();
    const auto rounded = [](double l, double t, double r, double b) {
        return CRect(std::round(l), std::round(t), std::round(r), std::round(b));
    };
    skewBox = rounded(v.left + 1., v.top, v.left + 1. + e, v.top + e);
    winBox = rounded(centre.x + 1., centre.y, centre.x + 1. + e, centre.y + e);
    if (bothOffered) {
        bothBox = rounded(centre.x + 1., v.top, centre.x + 1. + e, v.top + e);
        winBox.top += 1.;
    } else {
        bothBox = CRect();
    }
}

DragOperation GranularWindowControl::dragEnter(DragEventData data)
{
    const int32_t source = getDraggedModSource(data.drag);
    // Needs a source that is not negative and an installed callback that agrees. It is set before
    // dragMove because layoutBoxes reads it.
    bothOffered = source >= 0 && canAssignBothParams && canAssignBothParams(source);
    dragActive = true;
    return dragMove(data);
}

DragOperation GranularWindowControl::dragMove(DragEventData data)
{
    if (!dragActive)
        return DragOperation::None;
    int32_t box = kBoxNone;
    if (skewBox.pointInside(data.pos))
        box = kBoxSkew;
    else if (winBox.pointInside(data.pos))
        box = kBoxWindow;
    else if (bothBox.pointInside(data.pos))
        box = kBoxBoth;
    if (box != kBoxNone) {
        if (box != hoveredBox) {
            hoveredBox = box;
            invalid();
        }
        return DragOperation::Copy;
    }
    // Outside the boxes the layout is renewed and the drop refused. The first call after a
    // dragLeave also ends here, since the boxes are still empty; the next move can hit one.
    hoveredBox = kBoxNone;
    layoutBoxes();
    invalid();
    return DragOperation::None;
}

void GranularWindowControl::dragLeave(DragEventData)
{
    hoveredBox = kBoxNone;
    skewBox = winBox = bothBox = CRect();
    dragActive = bothOffered = false;
    invalid();
}

bool GranularWindowControl::drop(DragEventData data)
{
    // The page is asked before dragLeave wipes hoveredBox, which tells where the drop landed.
    // Without a listener the drop counts as not taken.
    auto* page = getVellListener();
    const bool taken = page && page->onDrop(this, data);
    dragLeave(data);
    return taken;
}

// --- Mini variant --------------------------------------------------------------------------------

bool MiniGranularWindowControl::hitTest(const CPoint& where, const CButtonState& buttons)
{
    // -1 marks a hit test outside mouse events.
    if (int32_t(buttons) != -1 && !(int32_t(buttons) & kAlt))
        return false;
    // Mouse events without Alt were turned down above, which leaves them to whatever lies beneath.
    return GranularWindowControl::hitTest(where, buttons);
}
