/*
 * Implements the mouse handling and drawing of several bitmap buttons, a window resize corner and
 * a message cover. Most of the mouse-driven buttons route a press through their own onMouseMoved,
 * so one routine decides what the pointer position means for both press and drag. Handlers change
 * small state flags or the control value and request a redraw; draw then picks the bitmap or frame
 * from that state. The listener hears of actions through valueChanged, except that dragging the
 * export button out of the window calls beginControlDrag instead.
 */
#include "source/GUI/Views/VellButtons.h"

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/frame/CFrame.h"

using namespace vgui;

namespace {

// Half-open test: the left and top edges count, the right and bottom do not. Of two buttons
// meeting at x = 100, only the right one claims that coordinate.
bool inside(const CRect& r, const CPoint& p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

// --- Hover buttons -------------------------------------------------------------------------------

CHoverKickButton::CHoverKickButton(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellKickButton(size, listener, tag), frameHeight_(size.getHeight())
{
    setAllowPopText(false);
}

CCoord CHoverKickButton::frameOffset() const
{
    // The pressed frame wins over the hover frame. With a 20-unit-high view the offsets are 0
    // idle, 20 hovered and 40 pressed.
    if (getValue() == getMax())
        return 2. * frameHeight_;
    return hovered_ ? frameHeight_ : 0.;
}

void CHoverKickButton::draw(CDrawContext* context)
{
    drawBackgroundFrame(*this, context, frameOffset());
}

CMouseEventResult CHoverKickButton::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    // The edit must be open before the call below, because onMouseMoved tracks the press only
    // while isEditing() is true.
    beginEdit();
    return onMouseMoved(where, buttons);
}

CMouseEventResult CHoverKickButton::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (buttons.getButtonState() == kLButton && isEditing()) {
        // Sliding off the button disarms it and sliding back arms it again. The listener is not
        // told until release, and the hover flag stays untouched during the press.
        setValue(inside(getViewSize(), where) ? getMax() : getMin());
        return kMouseEventHandled;
    }
    const bool over = inside(getViewSize(), where);
    if (over != hovered_) {
        hovered_ = over;
        setDirty();
    }
    return kMouseEventHandled;
}

CMouseEventResult CHoverKickButton::onMouseUp(CPoint&, const CButtonState&)
{
    if (isEditing()) {
        hovered_ = false;
        // With a 0..1 range, a release inside reports 1 and then 0, while a release outside
        // reports only the 0. A listener should therefore act on the nonzero value.
        if (getValue() != 0.f)
            valueChanged();
        setValue(getMin());
        valueChanged();
        endEdit();
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult CHoverKickButton::onMouseCancel()
{
    if (!isEditing())
        return kMouseEventNotHandled;
    // The value is reset without valueChanged, so a cancelled press does not trigger the action.
    setValue(getMin());
    endEdit();
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult CHoverKickButton::onMouseExited(CPoint&, const CButtonState&)
{
    if (hovered_) {
        hovered_ = false;
        setDirty();
    }
    return kMouseEventHandled;
}

void CHoverKickButton::setViewSize(const CRect& rect, bool invalidate)
{
    VellKickButton::setViewSize(rect, invalidate);
    // Frame offsets are multiples of this height, so it has to follow every resize.
    frameHeight_ = getViewSize().getHeight();
}

void CHoverKickButton2::draw(CDrawContext* context)
{
    // Nothing is painted without hover, which leaves whatever lies behind visible; the dirty flag
    // still has to be cleared.
    if (isHovered())
        drawBackgroundFrame(*this, context, 0.);
    else
        setDirty(false);
}

// --- Resize corner -------------------------------------------------------------------------------

ResizeControl::ResizeControl(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellKickButton(size, listener, tag)
{}

CMouseEventResult ResizeControl::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!buttons.isLeftButton())
        return kMouseEventNotImplemented;
    // Both points start at the press, so the forwarded call below reports nothing until the
    // pointer really moves.
    pressPoint_ = lastPoint_ = where;
    return onMouseMoved(where, buttons);
}

CMouseEventResult ResizeControl::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (buttons.isLeftButton() && where != lastPoint_) {
        lastPoint_ = where;
        // Serves purely as a notification: the control's value is not altered here. Repeated
        // events at the same point are filtered out by lastPoint_.
        valueChanged();
    }
    return kMouseEventHandled;
}

CMouseEventResult ResizeControl::onMouseUp(CPoint&, const CButtonState&)
{
    return kMouseEventHandled;
}

CMouseEventResult ResizeControl::onMouseEntered(CPoint&, const CButtonState&)
{
    if (auto* frame = getFrame())
        frame->setCursor(kCursorNWSESize);
    return kMouseEventHandled;
}

CMouseEventResult ResizeControl::onMouseExited(CPoint&, const CButtonState&)
{
    if (auto* frame = getFrame())
        frame->setCursor(kCursorDefault);
    return kMouseEventHandled;
}

// --- Effect switch and cover ---------------------------------------------------------------------

void FXEnableButton::draw(CDrawContext* context)
{
    const CBitmap* bitmap = getDrawBackground();
    // The bitmap holds two stacked halves, the lower one for the minimum value. A 40-unit-high
    // bitmap is drawn from 20 when off and from 0 otherwise.
    drawBackgroundFrame(*this, context, bitmap && getValue() == getMin() ? bitmap->getHeight() / 2. : 0.);
}

Blackout::Blackout(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellKickButton(size, listener, tag)
{
    // Starts hidden, so it covers nothing until it is made visible.
    setVisible(false);
}

CMouseEventResult Blackout::onMouseDown(CPoint&, const CButtonState&)
{
    // Consuming the press keeps it from reaching the views underneath while the cover is shown.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void Blackout::onKeyboardEvent(KeyboardEvent&) {}

void Blackout::setMessage(const std::string& message)
{
    message_ = message;
    invalid();
}

void Blackout::setFont(CFontDesc* font)
{
    // A null font falls back to the system font, so draw has a font to set.
    font_ = font ? shared(font) : shared(kSystemFont);
    invalid();
}

void Blackout::setFontColor(CColor colour)
{
    fontColor_ = colour;
    invalid();
}

void Blackout::setShadeColor(CColor colour)
{
    shadeColor_ = colour;
    invalid();
}

void Blackout::setPanelColor(CColor colour)
{
    panelColor_ = colour;
    invalid();
}

CRect Blackout::messagePanel() const
{
    constexpr CCoord kPanelWidth = 360.;
    constexpr CCoord kPanelHeight = 40.;
    const CRect view = getViewSize();
    const CPoint middle = view.getCenter();
    // The panel has a fixed size and is not clipped to the view. In an 800 by 600 view at the
    // origin it spans 220..580 by 280..320.
    return CRect(middle.x - kPanelWidth / 2., middle.y - kPanelHeight / 2., middle.x + kPanelWidth / 2.,
                 middle.y + kPanelHeight / 2.);
}

void Blackout::draw(CDrawContext* context)
{
    context->setDrawMode(kAntiAliasing | kNonIntegralMode);
    context->setFillColor(shadeColor_);
    context->drawRect(getViewSize(), kDrawFilled);
    if (!message_.empty()) {
        const CRect panel = messagePanel();
        context->setFillColor(panelColor_);
        context->drawRect(panel, kDrawFilled);
        context->setFont(font_);
        context->setFontColor(fontColor_);
        context->drawString(message_, panel, kCenterText, true);
    }
    setDirty(false);
}

// --- Drag-export button --------------------------------------------------------------------------

DragExportButton::DragExportButton(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellKickButton(size, listener, tag)
{}

bool DragExportButton::insideWindow(const CPoint& where) const
{
    const auto* frame = getFrame();
    CRect window;
    // If the window size cannot be obtained, the point counts as inside, so no drag-out begins.
    if (!frame || !frame->getPlatformFrame() || !frame->getPlatformFrame()->getSize(window))
        return true;
    CPoint point(where);
    localToFrame(point);
    // The window size is compared in zoomed units. At zoom 1.5 a frame x of 500 becomes 750, which
    // is outside a window 700 wide.
    point.x *= frame->getZoom();
    point.y *= frame->getZoom();
    return CRect(0., 0., window.getWidth(), window.getHeight()).pointInside(point);
}

void DragExportButton::draw(CDrawContext* context)
{
    CBitmap* image = nullptr;
    // The flash lasts for a single draw, since drawing it clears the flag. Without an active
    // bitmap a pressed button falls through to the background image, and an idle one draws
    // nothing.
    if (altClickFlash_) {
        altClickFlash_ = false;
        image = getDrawBackground();
    } else if (value == 1.f && activeBitmap_) {
        image = activeBitmap_;
    } else if (hovered_ || value != 0.f) {
        image = getDrawBackground();
    }
    if (image)
        image->draw(context, getViewSize(), CPoint(0., 0.), 1.f);
    setDirty(false);
}

CMouseEventResult DragExportButton::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (buttons.getButtonState() != kLButton)
        return kMouseEventNotHandled;
    draggedOut_ = false;
    // Needs Alt as the sole modifier. The action is reported at once and no move or release is
    // requested, so value stays out of it.
    if (buttons.getModifierState() == kAlt) {
        hovered_ = false;
        altClickFlash_ = true;
        invalid();
        beginEdit();
        valueChanged();
        endEdit();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    return onMouseMoved(where, buttons);
}

CMouseEventResult DragExportButton::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    onMouseEntered(where, buttons);
    if (buttons.getButtonState() == kLButton && !draggedOut_) {
        if (insideWindow(where)) {
            value = 1.f;
        } else {
            // Set before the listener is called, so further moves in the same press cannot start a
            // second drag. It is cleared on the next press, release or cancel.
            draggedOut_ = true;
            value = 0.f;
            if (auto* listener = getVellListener())
                listener->beginControlDrag(this, where, buttons);
        }
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult DragExportButton::onMouseUp(CPoint& where, const CButtonState&)
{
    // Hover is recomputed because the release may happen away from the button, and the earlier
    // moves had set it regardless of position.
    hovered_ = getViewSize().pointInside(where);
    altClickFlash_ = draggedOut_ = false;
    value = 0.f;
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult DragExportButton::onMouseCancel()
{
    altClickFlash_ = draggedOut_ = false;
    value = 0.f;
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult DragExportButton::onMouseEntered(CPoint&, const CButtonState&)
{
    hovered_ = true;
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult DragExportButton::onMouseExited(CPoint&, const CButtonState&)
{
    hovered_ = false;
    invalid();
    return kMouseEventHandled;
}
