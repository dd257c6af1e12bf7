/*
 * Draws the lane tabs and turns mouse input on their strip into selection, reordering, export or
 * resizing. A press on a mouse-enabled child goes to the list base class, while a press on the
 * empty area starts a resize that sends a normalized lane height to the listener until the button
 * is released. Dragging a tab asks the installed callbacks for data: a lane payload normally, a
 * file when Shift is held. The path of that file is kept until the platform drag ends, when the
 * cleanup callback receives it.
 */
#include "source/GUI/PianoRoll/AutomationLaneTabs.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/views/CScrollView.h"
#include "source/GUI/Views/VellControlBase.h"

#include <algorithm>

using namespace vgui;

// --- the tab --------------------------------------------------------------------------------------

AutomationLaneTab::AutomationLaneTab(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellOnOffButton(size, listener, tag),
      textColour(listener ? listener->getUIColor("kBasicFontCColor") : kWhiteCColor)
{
    setFont(kNormalFontSmaller);
}

void AutomationLaneTab::setFont(CFontDesc* font)
{
    if (font == font_)
        return;
    font_ = SharedPointer<CFontDesc>(font);
    setDirty();
}

void AutomationLaneTab::draw(CDrawContext* context)
{
    VellOnOffButton::draw(context);
    const CBitmap* bitmap =
        !getMouseEnabled() && getDisabledBackground() ? getDisabledBackground() : getDrawBackground();
    const CRect& box = getViewSize();
    // Without a bitmap a black box is painted over whatever the base class drew, so the title
    // below always has a background.
    if (!bitmap) {
        context->setFillColor(kBlackCColor);
        context->setFrameColor(kBlackCColor);
        context->drawRect(box, kDrawFilledAndStroked);
    }
    if (font_)
        context->setFont(font_);
    context->setFontColor(getValue() != 0.f ? selectedTextColour : textColour);
    CRect text = box;
    text.offset(textOffset.x, textOffset.y);
    context->drawString(title, text, kCenterText, true);
    setDirty(false);
}

// Restores the default cursor, since the strip's empty area next to the tab sets the vertical
// resize cursor.
void AutomationLaneTab::onMouseEnterEvent(MouseEnterEvent& event)
{
    if (auto* frame = getFrame())
        frame->setCursor(kCursorDefault);
    VellOnOffButton::onMouseEnterEvent(event);
}

void AutomationLaneTab::onMouseExitEvent(MouseExitEvent& event)
{
    if (auto* frame = getFrame())
        frame->setCursor(kCursorDefault);
    VellOnOffButton::onMouseExitEvent(event);
}

// --- the strip ------------------------------------------------------------------------------------

AutomationLaneTabContainer::AutomationLaneTabContainer(const CRect& size, IVellControlListener* listener,
                                                       int32_t tagOfView)
    : HListView(size, listener), controlListener(listener ? listener->getSubController() : nullptr),
      tag(tagOfView)
{}

void AutomationLaneTabContainer::setFrameCursor(CCursorType cursor)
{
    if (auto* frame = getFrame())
        frame->setCursor(cursor);
}

int AutomationLaneTabContainer::tabAt(const CPoint& where) const
{
    // Row rectangles are in content coordinates, so the point is converted first; otherwise a
    // scrolled strip would hit the wrong tab.
    const CPoint point = toContent(where);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->getViewSize().pointInside(point))
            return int(i);
    return -1;
}

void AutomationLaneTabContainer::removeTabViews()
{
    // The pressed row is about to be removed, so the drag state that refers to it goes first.
    if (getPressedRow())
        clearDrag();
    auto* inner = getScrollContainer();
    // Counts down because each removal shifts the indexes of the views after it.
    for (uint32_t i = inner->getNbViews(); i-- > 0;) {
        CView* child = inner->getView(i);
        if (!child->asViewContainer())
            continue;
        std::erase(rows, child);
        inner->removeView(child, true);
    }
    rows.clear();
}

// The inverse of layoutLanes: it gives the share of the largest lane area that puts the strip
// under the mouse. With a parent of 600, a strip of 20, a grab offset of 5 and y at 445, it is 600
// - 440 - 20 = 140 out of 280, so 0.5.
double AutomationLaneTabContainer::resizeValueAt(double y) const
{
    const CView* parent = getParentView();
    if (!parent)
        return 0.0;
    const double whole = parent->getViewSize().getHeight();
    const double own = getViewSize().getHeight();
    const double most = whole / 2.0 - own;
    // Written as a negation so that NaN is caught along with zero and negative room, before the
    // clamp and the division.
    if (!(most > 0.0))
        return 0.0;
    const double fraction = whole - (y - grabOffset_) - own;
    return std::clamp(fraction, 0.0, most) / most;
}

void AutomationLaneTabContainer::onMouseDownEvent(MouseDownEvent& event)
{
    if (getViewAt(event.mousePosition, GetViewOptions().deep().mouseEnabled())) {
        HListView::onMouseDownEvent(event);
        return;
    }
    resizing_ = true;
    // Remembers where in the strip the press landed, so the strip does not jump its top edge to
    // the mouse.
    grabOffset_ = event.mousePosition.y - getViewSize().top;
    event.consumed = true;
}

void AutomationLaneTabContainer::onMouseMoveEvent(MouseMoveEvent& event)
{
    if (resizing_) {
        setFrameCursor(kCursorVSize);
        if (event.buttonState.isLeft() && controlListener && tag != -1)
            sendTagValue(controlListener, tag, float(resizeValueAt(event.mousePosition.y)), getFrame());
        event.consumed = true;
        return;
    }
    if (getViewSize().pointInside(event.mousePosition) && event.buttonState.empty())
        setFrameCursor(tabAt(event.mousePosition) >= 0 ? kCursorDefault : kCursorVSize);
    HListView::onMouseMoveEvent(event);
}

void AutomationLaneTabContainer::onMouseUpEvent(MouseUpEvent& event)
{
    if (resizing_) {
        resizing_ = false;
        grabOffset_ = 0.0;
        event.consumed = true;
        return;
    }
    HListView::onMouseUpEvent(event);
}

void AutomationLaneTabContainer::onMouseExitEvent(MouseExitEvent& event)
{
    setFrameCursor(kCursorDefault);
    HListView::onMouseExitEvent(event);
}

bool AutomationLaneTabContainer::startDrag(const CPoint& where, const Modifiers& modifiers)
{
    CView* pressed = getPressedRow();
    if (!makeDragData || !pressed || !shouldStartPlatformDrag(where, modifiers))
        return false;
    const int row = indexOf(pressed);
    SharedPointer<IDataPackage> data;
    if (modifiers.is(ModifierKey::Shift) && getFrame()) {
        // The tab in the strip's parent coordinates, as the mouse is.
        CRect tab = pressed->getViewSize();
        tab.offset(fromContent(CPoint()).x, fromContent(CPoint()).y);
        // With Shift held, the export begins only once the mouse has left the tab; until then no
        // drag starts.
        if (tab.pointInside(where) || !makeDragOutData)
            return false;
        data = makeDragOutData(row);
        if (!data)
            return false;
        draggedOutPath_ = getDropFilePath(data, 0);
    } else {
        data = makeDragData(row);
    }
    if (!startPlatformDrag(where, data)) {
        // A drag that did not start must not leave a path behind for platformDragEnded.
        draggedOutPath_.clear();
        return false;
    }
    return true;
}

void AutomationLaneTabContainer::platformDragEnded()
{
    if (!draggedOutPath_.empty()) {
        // The member is emptied before the callback runs, so one drag-out reports its path only
        // once.
        const std::string path = std::move(draggedOutPath_);
        draggedOutPath_.clear();
        if (afterDragOut)
            afterDragOut(path);
    }
}

DragOperation AutomationLaneTabContainer::dragMove(DragEventData data)
{
    IDataPackage* package = data.drag;
    // Refuses anything but binary data, and drags that did not begin on a row of this strip.
    if (!package || package->getCount() == 0 || package->getDataType(0) != IDataPackage::kBinary ||
        !getPressedRow())
        return DragOperation::None;
    return HListView::dragMove(data);
}
