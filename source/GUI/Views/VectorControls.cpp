/*
 * Implements a rotary knob and a linear slider that edit their own value or, through modulation_,
 * a modulation amount, in the same drag code. A mouse press first closes any open edit, handles
 * the modifier shortcuts, may switch to the amount, then records the drag's start and calls
 * beginEdit. Moves compute the value from that start, not from the previous move, and report it
 * only when it changed. endEdit closes the edit, then calls modulation_.restore, so a path that
 * begins an amount edit has to end there. Drawing uses the knob's or slider's own value even while
 * the amount is being dragged.
 */
#include "source/GUI/Views/VectorControls.h"

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/events/LegacyEvents.h"
#include "sdk/gui/frame/CFrame.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

constexpr int32_t kModifiers = kShift | kControl | kAlt | kApple;

int32_t modifiersOf(const CButtonState& buttons)
{
    // Drops the mouse button bits, so callers can compare exact key combinations with ==.
    return buttons.getModifierState() & kModifiers;
}

CColor colourOf(IVellControlListener* listener, const char* name)
{
    return listener ? listener->getUIColor(name) : kWhiteCColor;
}

// An arc stroked from one angle to the other, whichever way round: clockwise from the smaller.
void strokeArc(CDrawContext* context, const CRect& rect, double from, double to)
{
    context->drawArc(rect, static_cast<float>(std::min(from, to)), static_cast<float>(std::max(from, to)),
                     kDrawStroked);
}

}  // namespace

// --- VectorKnob ----------------------------------------------------------------------------------

VectorKnob::VectorKnob(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellKnob(size, listener, tag), target_(makeOwned<ViewDropTarget<VectorKnob>>(this))
{
    setZoomFactor(4.f);
    setHandleLineWidth(2.);
    setCoronaInset(3.);
    setViewFlag(kViewFlagAllowModSourceDrag, true);
    arcBaseAngle_ = getStartAngle() - 90.;
    arcSweep_ = -getRangeAngle();
    setDropTarget(target_);
}

VectorKnob::~VectorKnob()
{
    // The drop target is reference counted and may outlive the knob, so its link back is cut here.
    target_->detach();
}

void VectorKnob::setStepRange(int32_t steps)
{
    if (steps != stepRange_)
        setDirty();
    stepRange_ = steps;
}

void VectorKnob::setDetents(std::vector<float> values)
{
    // The negated test also removes NaN, which would break the ordering that std::sort needs.
    // Sorting then puts equal values side by side for std::unique, and applyDetents relies on the
    // ascending order.
    std::erase_if(values, [](float v) { return !(v >= 0.f && v <= 1.f); });
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    detents_ = std::move(values);
}

// Values closer than s to a detent stick to it, and the rest of the travel is stretched so that
// nothing jumps at a zone's edge and the ends stay reachable. If s were 0.02 with one detent at
// 0.5, 0.49 gives 0.5, 0.24 gives 0.25, 0.52 still gives 0.5 and 1 gives 1. Without detents the
// value passes through.
float VectorKnob::applyDetents(float v) const
{
    constexpr auto s = static_cast<float>(kDetentWidth);
    // A rule whose span is too narrow to stretch leaves the position as it is.
    const auto stretch = [v](float result, float span) { return span > 0.f ? result : v; };
    for (size_t i = 0; i < detents_.size(); ++i) {
        const float d = detents_[i];
        if (std::fabs(v - d) < s)
            return d;
        if (i == 0 && v < d)
            return stretch(d / (d - s) * v, d - s);
        if (i + 1 == detents_.size() && v > d)
            return stretch(d + (v - d - s) * (1.f - d) / (1.f - d - s), 1.f - d - s);
        // The previous detent's zone was tested in the pass before, so v lies in the free part
        // between two zones. That part is mapped to the full gap: with detents 0.2 and 0.6 and s
        // of 0.05, 0.25 to 0.55 becomes 0.2 to 0.6.
        if (i > 0 && detents_[i - 1] < v && v < d) {
            const float previous = detents_[i - 1];
            const float span = d - previous - 2.f * s;
            return stretch(previous + (v - previous - s) * (d - previous) / span, span);
        }
    }
    return v;
}

float VectorKnob::displayedValue() const
{
    // During an amount edit value holds the amount, so the face is drawn from the saved value and
    // stays put.
    if (getKind() != 0)
        return modulation_.savedValue;
    const float v = getValueNormalized();
    if (stepRange_ <= 0)
        return v;
    // The face shows the position, not the raw value: with 4 steps, 0.7 rests in position 3 and is
    // shown as 0.75.
    return static_cast<float>(static_cast<double>(stepped_value::positionOf(v, stepRange_)) / stepRange_);
}

void VectorKnob::setModulationDisplay(float amount, float outputLevel, bool bipolar, bool bypassed)
{
    modulation_.setDisplay(*this, amount, outputLevel, bipolar, bypassed);
}

void VectorKnob::setModulationState(int32_t state)
{
    modulation_.setMode(*this, state);
}

void VectorKnob::setViewSize(const CRect& rect, bool invalid)
{
    VellKnob::setViewSize(rect, invalid);
    layout();
}

void VectorKnob::setBackground(CBitmap* background)
{
    VellKnob::setBackground(background);
    if (background)
        layout();
}

// Derives the rectangles for the face, ring, dot and handle from the view's corner and the
// bitmaps. It has to run again when the view or background changes; without a background the old
// rectangles stay.
void VectorKnob::layout()
{
    auto* face = getBackground();
    if (!face)
        return;
    const CRect& view = getViewSize();
    const CCoord left = view.left;
    const CCoord top = view.top;
    faceRect_ =
        CRect(left + 6., top + 7., left + 6. + face->getWidth(), top + 7. + face->getHeight() / kFaceFrames);
    ringRect_ = faceRect_;
    ringRect_.extend(2., 2.);
    // With the constructor's inset of 3 the ring ends up 1 pixel inside the face, and the dot's
    // arc 5 pixels inside.
    ringRect_.inset(getCoronaInset(), getCoronaInset());
    dotRect_ = faceRect_;
    dotRect_.inset(2. + getCoronaInset(), 2. + getCoronaInset());
    frameHeight_ = 36.;
    // A face narrower than 33 pixels uses frames 32 high and sits 1 pixel lower; all three
    // rectangles move together to stay concentric.
    if (faceRect_.getWidth() < 33.) {
        frameHeight_ = 32.;
        faceRect_.offset(0., 1.);
        ringRect_.offset(0., 1.);
        dotRect_.offset(0., 1.);
    }
    handleRect_ = CRect(left + 1., top, left + 17., top + 16.);
    if (auto* handle = getHandleBitmap()) {
        // The handle bitmap holds two images one above the other, so the rectangle takes half its
        // height. Without a bitmap it stays 16 by 16.
        handleRect_.bottom = top + handle->getHeight() / 2.;
        handleRect_.right = left + 1. + handle->getWidth();
    }
}

void VectorKnob::draw(CDrawContext* context)
{
    context->setDrawMode(kAntiAliasing | kNonIntegralMode);
    const float v = displayedValue();
    if (!dotRect_.isEmpty()) {
        const float live = getDisplayValue();
        // A negative live value means there is none, and the mark falls back to the knob's own
        // value. The mark is a short arc reaching 0.02 to either side.
        const double d = live >= 0.f ? live : v;
        context->setFrameColor(colourOf(getVellListener(), "PointBlue"));
        context->setLineWidth(2.);
        context->setLineStyle(CLineStyle(CLineStyle::kLineCapRound, CLineStyle::kLineJoinRound));
        strokeArc(context, dotRect_, angleOf(d - 0.02), angleOf(d + 0.02));
    }
    if (frameHeight_ != 0.) {
        if (auto* face = getDrawBackground()) {
            // This is the index of the last frame, not the count. A strip 3600 high with frames of
            // 36 has 100 frames and gives 99, so a value of 0.5 rounds from 49.5 to frame 50, at
            // offset 1800.
            const double frames = std::floor(face->getHeight() / frameHeight_) - 1.;
            const double index = v < 0.f ? 0. : std::round(frames * v);
            face->draw(context, faceRect_, CPoint(0., index * frameHeight_), 1.f);
        }
    }
    auto* handle = getHandleBitmap();
    // Mode 2 shows the upper handle image and no ring. Mode 1 shows the lower image and the ring,
    // and other modes the ring alone.
    if (modulation_.mode == 2) {
        if (handle)
            handle->draw(context, handleRect_, CPoint(0., 0.));
    } else {
        if (modulation_.mode == 1 && handle)
            handle->draw(context, handleRect_, CPoint(0., handle->getHeight() / 2.));
        drawRing(context);
    }
    setDirty(false);
}

// Draws the reach of the modulation around the knob's value: from v to v + a, or half the amount
// to each side when bipolar. With v = 0.9 and a = 0.4 that is 0.9 to 1.3, or 0.7 to 1.1 when
// bipolar; both are cut at 1 and get a red mark there.
void VectorKnob::drawRing(CDrawContext* context)
{
    const float a = modulation_.amount;
    if (a == 0.f)
        return;
    const float v = displayedValue();
    float start = modulation_.bipolar ? v - a / 2.f : v;
    float end = modulation_.bipolar ? v + a / 2.f : v + a;
    // Both flags have to be taken before the clamp, which removes the evidence that the range was
    // exceeded.
    const bool startClamped = start < 0.f || start > 1.f;
    const bool endClamped = end < 0.f || end > 1.f;
    start = std::clamp(start, 0.f, 1.f);
    end = std::clamp(end, 0.f, 1.f);
    const bool rising = end > start;
    IVellControlListener* listener = getVellListener();
    const CColor bypassed = colourOf(listener, "ArcByp");
    context->setLineStyle(CLineStyle(CLineStyle::kLineCapRound, CLineStyle::kLineJoinRound));
    // The wide stroke goes first, so the thin one lies along its middle.
    context->setLineWidth(5.);
    context->setFrameColor(modulation_.bypassed ? bypassed : colourOf(listener, "ArcBlu"));
    strokeArc(context, ringRect_, angleOf(start), angleOf(end));
    context->setLineWidth(1.5);
    context->setFrameColor(modulation_.bypassed ? bypassed
                                                : colourOf(listener, rising ? "ArcWht" : "ArcOtherWht"));
    strokeArc(context, ringRect_, angleOf(start), angleOf(end));
    context->setFrameColor(colourOf(listener, "kMyRedCColor"));
    const double sign = rising ? 1. : -1.;
    if (endClamped)
        strokeArc(context, ringRect_, angleOf(end) + 2. * sign, angleOf(end) + 5. * sign);
    if (startClamped)
        strokeArc(context, ringRect_, angleOf(start) - 2., angleOf(start) - 5.);
}

void VectorKnob::setCursor(CCursorType cursor)
{
    if (auto* frame = getFrame())
        frame->setCursor(cursor);
}

double VectorKnob::dragPixels(const CButtonState& buttons) const
{
    // With Shift the same change takes more pixels by the zoom factor, which the constructor sets
    // to 4, so the drag is four times finer.
    return (buttons & kShift) ? kDragPixels * getZoomFactor() : kDragPixels;
}

CMouseEventResult VectorKnob::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (buttons.getButtonState() != kLButton)
        return kMouseEventNotHandled;
    // Open edits are closed first, so each beginEdit below is matched by its own endEdit.
    finishWheelEditing();
    if (isEditing())
        endEdit();
    const int32_t modifiers = modifiersOf(buttons);
    if (modifiers == (kShift | kControl)) {
        // A complete edit of its own, skipped when the value is already 0.5 so that no empty edit
        // is reported.
        if (getValueNormalized() != 0.5f) {
            beginEdit();
            setValueNormalized(0.5f);
            valueChanged();
            endEdit();
            invalid();
        }
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (modifiers == (kControl | kAlt)) {
        modulation_.sendBypassToggle(*this);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (modulation_.mode == 1) {
        // With an amount of 0 there is no toggle, and the press goes on as an ordinary drag of the
        // value.
        if (modifiers == (kShift | kAlt) && modulation_.amount != 0.f) {
            modulation_.sendBipolarToggle(*this);
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
        if (modifiers == kAlt) {
            modulation_.beginAmountEdit(*this);
        } else if (!(modifiers & kAlt) && getKind() == 0 && handleRect_.pointInside(where)) {
            modulation_.beginAmountEdit(*this);
            // Marks an amount drag started on the handle without Alt. onMouseMoved then ignores
            // changes of the Alt key, which would otherwise switch the drag's target.
            glowDragActive_ = true;
            setCursor(kCursorVSize);
            cursorIsDefault_ = false;
        }
    }
    dragStartPoint_ = lastMousePoint_ = where;
    // Read after the amount edit may have begun, so the drag starts from whichever quantity value
    // now holds.
    dragPosition_ = value;
    valuePerPixel_ = static_cast<float>((getMax() - getMin()) / dragPixels(buttons));
    dragButtons_ = buttons;
    if (auto* listener = getVellListener())
        listener->showTooltip(this);
    beginEdit();
    return onMouseMoved(where, buttons);
}

CMouseEventResult VectorKnob::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (buttons.getButtonState() != kLButton || !isEditing()) {
        // Hovering without a drag: the cursor shows that the handle can be dragged, and only where
        // there is a modulation to edit.
        if (modulation_.mode == 1 && modulation_.present()) {
            const bool overHandle = handleRect_.pointInside(where);
            setCursor(overHandle ? kCursorVSize : kCursorDefault);
            cursorIsDefault_ = !overHandle;
        }
        return kMouseEventHandled;
    }
    if (where == lastMousePoint_)
        return kMouseEventHandled;
    lastMousePoint_ = where;
    // Moving right and moving up both raise the value and add up: 10 right and 5 up count as 15
    // pixels.
    auto delta = static_cast<float>((where.x - dragStartPoint_.x) + (dragStartPoint_.y - where.y));
    const auto state = static_cast<int32_t>(buttons);
    if (state != dragButtons_) {
        // Alt changed during the drag and value now holds the other quantity, so the drag starts
        // afresh from this point.
        if (!glowDragActive_ && modulation_.switchOnAlt(*this, state)) {
            dragPosition_ = value;
            delta = 0.f;
            dragStartPoint_ = where;
        }
        const auto newValuePerPixel = static_cast<float>((getMax() - getMin()) / dragPixels(buttons));
        // Moves the base so that the value does not jump when Shift changes the scale. At 0.005
        // per pixel, 40 pixels make 0.2; at 0.00125 they make 0.05, and the base gains the missing
        // 0.15.
        dragPosition_ += (valuePerPixel_ - newValuePerPixel) * delta;
        valuePerPixel_ = newValuePerPixel;
        dragButtons_ = state;
    }
    if (glowDragActive_)
        setCursor(kCursorVSize);
    const float before = value;
    float v = dragPosition_ + valuePerPixel_ * delta;
    // Detents act on a copy, not on dragPosition_, so their pull does not build up from move to
    // move.
    if (getKind() == 0 && !detents_.empty())
        v = applyDetents(v);
    value = v;
    bounceValue();
    if (getKind() == 0 && stepRange_ > 0) {
        // An excluded position gives way to the next free one above: with 4 steps and 2 excluded,
        // 0.5 becomes 0.75. If none is free up there, the value from before this move is kept.
        const auto position = stepped_value::skipExcluded(
            stepped_value::positionOf(getValueNormalized(), stepRange_), 1, stepRange_, excludedSteps);
        if (position)
            setValueNormalized(static_cast<float>(static_cast<double>(*position) / stepRange_));
        else
            value = before;
    }
    if (value != before)
        valueChanged();
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult VectorKnob::onMouseUp(CPoint&, const CButtonState&)
{
    return onMouseCancel();
}

// Also serves as the mouse-up, so a cancelled drag keeps its last value. An edit held open by the
// wheel is left alone, since finishWheelEditing closes that one.
CMouseEventResult VectorKnob::onMouseCancel()
{
    if (!isEditing() || isWheelEditing())
        return kMouseEventNotHandled;
    endEdit();
    glowDragActive_ = false;
    return kMouseEventHandled;
}

CMouseEventResult VectorKnob::onMouseExited(CPoint&, const CButtonState&)
{
    // During a handle drag the cursor keeps its shape even when the mouse leaves the knob.
    if (!glowDragActive_ && !cursorIsDefault_) {
        setCursor(kCursorDefault);
        cursorIsDefault_ = true;
    }
    return kMouseEventHandled;
}

void VectorKnob::endEdit()
{
    // The edit is closed before restore puts the knob's own value back, and the key state is
    // cleared last so that the next wheel turn does not start with this drag's keys.
    VellKnob::endEdit();
    modulation_.restore(*this);
    dragButtons_ = 0;
}

void VectorKnob::onMouseWheelEvent(MouseWheelEvent& event)
{
    if (!getMouseEnabled() || !std::isfinite(event.deltaY) || event.deltaY == 0.)
        return;
    const int32_t state = buttonStateFromEvent(event) & (kShift | kControl | kAlt | kMouseWheelInverted);
    // This may finish the running wheel edit through the callback when the keys changed, so it has
    // to come before onMouseWheelEditing.
    modulation_.wheelButtons(*this, dragButtons_, state, [this] { finishWheelEditing(); });
    onMouseWheelEditing(this);
    const float before = value;
    // Steps apply only to the knob's own value; an amount passes 0 and moves continuously. When no
    // whole position is reached yet the value stays, but the event is still consumed.
    if (const auto turned = wheel_.apply(getValueNormalized(), event.deltaY, (state & kShift) != 0,
                                         getWheelInc(), getKind() == 0 ? stepRange_ : 0, 1, excludedSteps))
        setValueNormalized(*turned);
    if (value != before)
        valueChanged();
    invalid();
    event.consumed = true;
}

DragOperation VectorKnob::dragEnter(DragEventData data)
{
    auto* listener = getVellListener();
    const bool accepted = listener && hasViewFlag(kViewFlagAllowModSourceDrag) &&
                          getDraggedModSource(data.drag) >= 0 && listener->acceptsModSourceDrag(this, data);
    // The answer is kept because dragMove only repeats it and does not ask the listener again.
    dragOperation_ = accepted ? DragOperation::Copy : DragOperation::None;
    invalid();
    return dragOperation_;
}

DragOperation VectorKnob::dragMove(DragEventData)
{
    return dragOperation_;
}

void VectorKnob::dragLeave(DragEventData)
{
    dragOperation_ = DragOperation::None;
}

bool VectorKnob::drop(DragEventData data)
{
    dragOperation_ = DragOperation::None;
    auto* listener = getVellListener();
    // The drop checks the conditions itself instead of relying on dragOperation_, which has just
    // been reset; the listener's onDrop gives the result.
    if (!listener || !hasViewFlag(kViewFlagAllowModSourceDrag) || getDraggedModSource(data.drag) < 0)
        return false;
    return listener->onDrop(this, data);
}

// --- VectorSlider --------------------------------------------------------------------------------

VectorSlider::VectorSlider(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellKnob(size, listener, tag), fillColor_(colourOf(listener, "VectorSliderFillColor"))
{
    setViewFlag(kViewFlagAllowModSourceDrag, true);
}

void VectorSlider::setModulationDisplay(float amount, float outputLevel, bool bipolar, bool)
{
    // The slider has no bypassed look, so its unnamed last argument is ignored and false is passed
    // on.
    modulation_.setDisplay(*this, amount, outputLevel, bipolar, false);
}

void VectorSlider::setModulationState(int32_t state)
{
    modulation_.setMode(*this, state);
}

// Maps a value to the handle's centre, leaving a margin at both ends that grows with the slider's
// length and thickness. A horizontal slider of 100 by 20 has d = 9 and e = 13, so the handle runs
// from x = 13 to 89. Vertically the value 0 is at the bottom.
CPoint VectorSlider::handlePoint(float v) const
{
    const CRect& view = getViewSize();
    const CCoord width = view.getWidth();
    const CCoord height = view.getHeight();
    const CCoord length = vertical_ ? height : width;
    const CCoord cross = vertical_ ? width : height;
    const CCoord d = 0.05 * length + 4.;
    const CCoord e = 0.2 * cross + d;
    if (vertical_) {
        const CCoord y0 = height - e;
        const CCoord y1 = e - 2.;
        return {view.left + width / 2., view.top + y0 + (y1 - y0) * v};
    }
    const CCoord x0 = e;
    const CCoord x1 = width - e + 2.;
    return {view.left + x0 + (x1 - x0) * v, view.top + height / 2.};
}

void VectorSlider::draw(CDrawContext* context)
{
    const CRect& view = getViewSize();
    const float v = modulation_.ownValue(*this);
    const CPoint handle = handlePoint(v);
    const CCoord length = vertical_ ? view.getHeight() : view.getWidth();
    const CCoord d = 0.05 * length + 4.;
    // Rounded to a whole pixel so that the 2-pixel bar has sharp edges.
    const CCoord centre =
        std::floor((vertical_ ? view.left + view.getWidth() / 2. : view.top + view.getHeight() / 2.) + 0.5);
    // Along the travel: from the value-0 end, or from the centre line when bipolar.
    CCoord from = vertical_ ? view.bottom - d - 2. : view.left + d + 2.;
    CCoord to = vertical_ ? handle.y : handle.x;
    if (biPolar_) {
        from = vertical_ ? view.top + view.getHeight() / 2. : view.left + view.getWidth() / 2.;
        // The handle's midpoint lies 1 pixel past the view's centre: 51 on a slider 100 wide.
        // Taking that pixel back gives the bar no length at 0.5.
        if (v <= 0.5f)
            to += vertical_ ? 1. : -1.;
    }
    if (!(dontDrawDefaultValue_ && v == getDefaultValue())) {
        // The ends are sorted because the bar may run either way from its origin.
        const CRect bar = vertical_ ? CRect(centre - 1., std::min(from, to), centre + 1., std::max(from, to))
                                    : CRect(std::min(from, to), centre - 1., std::max(from, to), centre + 1.);
        context->setLineWidth(1.);
        context->setDrawMode(kAntiAliasing | kNonIntegralMode);
        context->setFillColor(fillColor_);
        context->drawRect(bar, kDrawFilled);
    }
    if (drawHandle_) {
        const CCoord grow = getHandleLineWidth();
        CRect knob = vertical_ ? CRect(handle.x - 2., handle.y - 0.5, handle.x + 2., handle.y + 0.5)
                               : CRect(handle.x - 0.5, handle.y - 2., handle.x + 0.5, handle.y + 2.);
        knob.extend(grow, grow);
        context->setFillColor(colourOf(getVellListener(), "kMyWhiteCColor"));
        context->drawRect(knob, kDrawFilled);
    } else if (auto* bitmap = getHandleBitmap()) {
        bitmap->draw(context, CRect(CPoint(handle.x - 14., handle.y - 8.), bitmap->getSize()));
    }
    setDirty(false);
}

CMouseEventResult VectorSlider::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (buttons.getButtonState() != kLButton)
        return kMouseEventNotHandled;
    finishWheelEditing();
    if (isEditing())
        endEdit();
    const int32_t modifiers = modifiersOf(buttons);
    if (modifiers == (kControl | kAlt)) {
        modulation_.sendBypassToggle(*this);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (modulation_.mode == 1) {
        if (modifiers == (kShift | kAlt) && modulation_.amount != 0.f) {
            modulation_.sendBipolarToggle(*this);
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
        // Any combination that still holds Alt edits the amount here, including Shift+Alt when the
        // amount is 0.
        if (modifiers & kAlt)
            modulation_.beginAmountEdit(*this);
    }
    dragStartPoint_ = where;
    // A point outside the usual range lets the onMouseMoved call below get past its same-point
    // test. With dragButtons_ at 0 that call also sees a change of buttons and checks the Alt
    // state at once.
    lastMousePoint_ = CPoint(-1., -1.);
    dragPosition_ = value;
    // The inverse of the centre rule in onMouseMoved, so that pressing without moving keeps the
    // value: 0.8 becomes 0.81 here and 0.8 again there. A change to one needs the same change in
    // the other.
    if (centerDetentSticky_ && getKind() == 0)
        dragPosition_ = value < 0.5f ? 0.95f * value : (value - 0.5f) * 0.95f + 0.525f;
    valuePerPixel_ = (getMax() - getMin()) * kValuePerPixel;
    dragButtons_ = 0;
    if (auto* listener = getVellListener())
        listener->showTooltip(this);
    beginEdit();
    return onMouseMoved(where, buttons);
}

CMouseEventResult VectorSlider::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (buttons.getButtonState() != kLButton || !isEditing() || where == lastMousePoint_)
        return kMouseEventHandled;
    lastMousePoint_ = where;
    auto delta = static_cast<float>((where.x - dragStartPoint_.x) + (dragStartPoint_.y - where.y));
    const auto state = static_cast<int32_t>(buttons);
    if (state != dragButtons_) {
        // As on the knob, a switch of target restarts the drag here, or the distance covered so
        // far would be applied to the other quantity.
        if (modulation_.switchOnAlt(*this, state)) {
            dragPosition_ = value;
            delta = 0.f;
            dragStartPoint_ = where;
        }
        dragButtons_ = state;
    }
    const float before = value;
    float v = dragPosition_ + valuePerPixel_ * delta;
    if (centerDetentSticky_ && getKind() == 0) {
        // Positions from 0.475 to 0.525 all give 0.5, and each side is stretched to fill its half:
        // 0.2375 gives 0.25, and 1 gives 1.
        if (v > 0.475f && v < 0.525f)
            v = 0.5f;
        else if (v <= 0.475f)
            v = v / 0.95f;
        else
            v = (v - 0.525f) / 0.95f + 0.5f;
    }
    value = v;
    bounceValue();
    if (value != before)
        valueChanged();
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult VectorSlider::onMouseUp(CPoint&, const CButtonState&)
{
    return onMouseCancel();
}

CMouseEventResult VectorSlider::onMouseCancel()
{
    // A wheel edit is not ended by the mouse; a drag keeps the value it reached.
    if (!isEditing() || isWheelEditing())
        return kMouseEventNotHandled;
    endEdit();
    return kMouseEventHandled;
}

void VectorSlider::endEdit()
{
    VellKnob::endEdit();
    // Has to follow the base call, so that the edit ends while value still holds what was dragged.
    modulation_.restore(*this);
    dragButtons_ = 0;
}

void VectorSlider::onMouseWheelEvent(MouseWheelEvent& event)
{
    // Horizontal sliders leave the wheel event unconsumed.
    if (!vertical_ || !getMouseEnabled() || !std::isfinite(event.deltaY) || event.deltaY == 0.)
        return;
    const int32_t state = buttonStateFromEvent(event) & (kShift | kControl | kAlt | kMouseWheelInverted);
    modulation_.wheelButtons(*this, dragButtons_, state, [this] { finishWheelEditing(); });
    onMouseWheelEditing(this);
    const float before = value;
    const double step = getWheelInc() * event.deltaY * ((state & kShift) ? 0.1 : 1.);
    // Works on the normalized value, so the increment means the same share of the travel whatever
    // the control's minimum and maximum are.
    setValueNormalized(static_cast<float>(std::clamp(getValueNormalized() + step, 0., 1.)));
    if (value != before)
        valueChanged();
    invalid();
    event.consumed = true;
}
