/*
 * Handles the mouse and keyboard for one slot of a clip strip. A press goes first to a child view
 * that wants it; otherwise it updates the shared ClipSelection and moves the focus here. Leaving
 * the slot with the left button held sets the selection's dragging flag, and from then on moves
 * and the release go to the listener if it is an IClipSlotDragListener. Keys and the choice of
 * clip travel to the page as tag and value pairs through sendToOwner. childPress_, mouseDown_ and
 * clicked_ carry the gesture from press to release or cancel.
 */
#include "source/GUI/Clips/ClipSlot.h"

#include "sdk/gui/controls/CTextEdit.h"
#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/GUI/Views/IVellControlListener.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellControlBase.h"

#include <algorithm>
#include <cstring>
#include <utility>

using namespace vgui;

namespace {

constexpr int32_t kModifierBits = kShift | kControl | kAlt | kApple;

bool onlyModifier(const CButtonState& buttons, int32_t modifier)
{
    // An exact match: Shift and Ctrl held together count as neither modifier alone.
    return (buttons.getModifierState() & kModifierBits) == modifier;
}

// A text field that opens its entry only on a double click lets a single press through.
bool waitsForDoubleClick(const CView& child, const CButtonState& buttons)
{
    if (buttons.isDoubleClick())
        return false;
    if (auto* bitmapEdit = dynamic_cast<const CBitmapTextEdit*>(&child);
        bitmapEdit && bitmapEdit->getRequiresDoubleClick())
        return true;
    auto* edit = dynamic_cast<const CTextEdit*>(&child);
    return edit && (edit->getStyle() & CTextEdit::kDoubleClickStyle);
}

}  // namespace

ClipSlot::ClipSlot(const CRect& size, IVellControlListener* listener)
    : CViewContainer(size), listener_(listener)
{
    setTransparency(true);
}

bool ClipSlot::isDragging() const
{
    return selection_ && selection_->dragging;
}

CView* ClipSlot::childTakingPress(const CPoint& where, const CButtonState& buttons) const
{
    const CPoint inside = toChildSpace(where);
    CView* taker = nullptr;
    forEachChild([&](CView* child) {
        // The loop cannot be left early, so once a taker is found the remaining children are
        // passed over.
        if (taker || !child->isVisible() || !child->getMouseEnabled())
            return;
        CPoint point = inside;
        if (!child->hitTest(point, buttons))
            return;
        if (!waitsForDoubleClick(*child, buttons))
            taker = child;
    });
    return taker;
}

void ClipSlot::sendToOwner(int32_t tag, float value)
{
    if (listener_)
        sendTagValue(listener_->getSubController(), tag, value, getFrame());
}

// Tries a child first, then the selection, then the focus. A plain left press alone arms
// mouseDown_ and clicked_; the Ctrl, Apple and right-button paths return before that and cannot
// start a drag.
CMouseEventResult ClipSlot::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    clicked_ = false;
    childPress_ = false;
    if (childTakingPress(where, buttons)) {
        childPress_ = true;
        return CViewContainer::onMouseDown(where, buttons);
    }
    const bool left = buttons.isLeftButton();
    const bool shiftAlone = onlyModifier(buttons, kShift);
    const bool ctrlAlone = onlyModifier(buttons, kControl);
    if (left && clip_ && selection_) {
        const int32_t slot = clip_->slotIndex();
        auto& list = selection_->selectedSlots;
        if (shiftAlone) {
            // Without an anchor the range is just this slot. With anchor 2, a press on 5 adds 2,
            // 3, 4, 5 and a press on 0 adds 2, 1, 0; slots already listed are not added twice. The
            // anchor then moves to the pressed slot, so the next range starts there.
            const int32_t from = selection_->anchorSlot < 0 ? slot : selection_->anchorSlot;
            const int32_t step = slot >= from ? 1 : -1;
            for (int32_t s = from;; s += step) {
                if (std::find(list.begin(), list.end(), s) == list.end())
                    list.push_back(s);
                if (s == slot)
                    break;
            }
            selection_->anchorSlot = slot;
            selection_->changed(ClipSelection::kSelectionChanged);
        } else if (ctrlAlone) {
            if (auto found = std::find(list.begin(), list.end(), slot); found != list.end())
                list.erase(found);
            else
                list.push_back(slot);
            selection_->anchorSlot = slot;
            selection_->changed(ClipSelection::kSelectionChanged);
        } else {
            // Reducing the selection to this one slot waits for the release in onMouseUp, because
            // the press may still become a drag of several slots.
            selection_->selectKeepingGroup(slot);
        }
        invalid();
        if (ctrlAlone) {
            // Focus follows a Ctrl press only if the slot ended up selected, and the clip is not
            // sent to the page.
            if (std::find(list.begin(), list.end(), slot) != list.end())
                if (CFrame* frame = getFrame())
                    frame->setFocusView(this);
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
    }
    const int32_t pressed = buttons.getButtonState();
    if (pressed == kLButton && onlyModifier(buttons, kApple)) {
        setPianoRollFocusToThisClip();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // The right button counts only when no other mouse button is down.
    if ((pressed & kRButton) && !(pressed & (kLButton | kMButton | kButton4 | kButton5))) {
        setPianoRollFocusToThisClip();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (left) {
        mouseDown_ = true;
        clicked_ = true;
        if (selection_)
            selection_->dragging = false;
        setPianoRollFocusToThisClip();
        return kMouseEventHandled;
    }
    return kMouseEventNotHandled;
}

CMouseEventResult ClipSlot::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (childPress_)
        return CViewContainer::onMouseMoved(where, buttons);
    // A move counts only while the left button alone is held after a press that this slot took
    // itself.
    if (!mouseDown_ || buttons.getButtonState() != kLButton)
        return kMouseEventNotHandled;
    const CRect& size = getViewSize();
    const bool inside =
        where.x >= size.left && where.x < size.right && where.y >= size.top && where.y < size.bottom;
    // Leaving the slot starts the drag. Once it runs, moves back inside are reported too, so the
    // listener can follow the pointer home. The right and bottom edges count as outside.
    if (inside && !isDragging())
        return kMouseEventNotHandled;
    if (CFrame* frame = getFrame())
        frame->setCursor(kCursorHand);
    if (selection_)
        selection_->dragging = true;
    if (auto* drag = dynamic_cast<IClipSlotDragListener*>(listener_))
        drag->handleDragDrop(this, nullptr, true, where);
    return kMouseEventHandled;
}

CMouseEventResult ClipSlot::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    if (childPress_) {
        childPress_ = false;
        return CViewContainer::onMouseUp(where, buttons);
    }
    mouseDown_ = false;
    if (CFrame* frame = getFrame())
        frame->setCursor(kCursorDefault);
    if (isDragging()) {
        // The size includes the terminating zero: 8 bytes for "mouseup".
        auto package = makeOwned<CDropSource>(
            kMouseUpText, static_cast<uint32_t>(std::strlen(kMouseUpText) + 1), IDataPackage::kText);
        if (auto* drag = dynamic_cast<IClipSlotDragListener*>(listener_))
            drag->handleDragDrop(this, package, true, where);
        // Cleared after the listener has handled the drop, so isDragging() still holds during that
        // call.
        if (selection_)
            selection_->dragging = false;
        clicked_ = false;
        return kMouseEventHandled;
    }
    // A click that never became a drag reduces the selection to this slot. Shift and Ctrl are left
    // out because the press has already made their change to the list.
    if (clicked_ && !onlyModifier(buttons, kShift) && !onlyModifier(buttons, kControl) && clip_ && selection_)
        selection_->selectSingle(clip_->slotIndex());
    clicked_ = false;
    return kMouseEventNotHandled;
}

CMouseEventResult ClipSlot::onMouseCancel()
{
    // The flag is cleared before the call, so the child's gesture is over whatever the container
    // does with the cancel.
    if (std::exchange(childPress_, false))
        return CViewContainer::onMouseCancel();
    const bool wasDown = std::exchange(mouseDown_, false);
    clicked_ = false;
    // No drop is reported for a cancelled drag. The shifted slots are emptied and the selection's
    // observers are told, so nothing of the drag stays behind.
    if (selection_ && selection_->dragging) {
        selection_->dragging = false;
        selection_->shiftedSlots.clear();
        selection_->changed(ClipSelection::kSelectionChanged);
    }
    if (CFrame* frame = getFrame(); frame && wasDown)
        frame->setCursor(kCursorDefault);
    return kMouseEventHandled;
}

int32_t ClipSlot::commandOf(const VstKeyCode& key)
{
    // The arrows work with or without Ctrl, and Shift turns Down from stop into start. The letters
    // need Ctrl and an empty virtual key code, and match in lower case.
    const bool ctrl = key.modifier & MODIFIER_CONTROL;
    const bool shift = key.modifier & MODIFIER_SHIFT;
    switch (static_cast<VirtualKey>(key.virt)) {
    case VirtualKey::Left:
        return kPrevious;
    case VirtualKey::Right:
        return kNext;
    case VirtualKey::Up:
        return kStart;
    case VirtualKey::Down:
        return shift ? kStart : kStop;
    default:
        break;
    }
    if (!ctrl || key.virt != 0)
        return -1;
    switch (key.character) {
    case 'c':
        return kCopy;
    case 'x':
        return kCut;
    case 'v':
        return kPaste;
    case 'a':
        return kSelectAll;
    default:
        return -1;
    }
}

int32_t ClipSlot::onKeyDown(VstKeyCode& key)
{
    if (isDragging())
        return -1;
    // Keys are refused while another view holds the focus, but accepted when no view does. A
    // refused key returns -1, a sent command 1.
    if (CFrame* frame = getFrame(); frame && frame->getFocusView() && frame->getFocusView() != this)
        return -1;
    const int32_t command = commandOf(key);
    if (command < 0)
        return -1;
    sendToOwner(kCommandTag, static_cast<float>(command));
    return 1;
}

void ClipSlot::setPianoRollFocusToThisClip()
{
    CFrame* frame = getFrame();
    if (!listener_ || !clip_ || !frame)
        return;
    frame->setFocusView(this);
    // The factor is about 1/11 and spreads slots 0 to 11 over 0 to 1: slot 3 gives about 0.27,
    // slot 11 about 1.
    const float value = static_cast<float>(clip_->slotIndex()) * 0.09090909f;
    const int32_t tag = selectedClipTag_;
    // The send is put off until the event is over. The shared pointer keeps this view alive until
    // then, and tag and value are fixed now, so a later setClip cannot change what is sent.
    auto self = shared(this);
    frame->doAfterEventProcessing([self, tag, value] { self->sendToOwner(tag, value); });
}
