/*
 * Implements the FX rack's scrolling row list and its sidebar rows. In the list a left press
 * stores a row index, a far enough move turns it into a drag, and while that index is set the list
 * offers its own drop target. Hovering recomputes an insertion index that the drop callback and
 * the painted line both use, so the index returns to -1 whenever a drop there is refused, finished
 * or left. Wheel input passes through one hold shared across lists, which decides whether controls
 * under the pointer may take it. Sidebar rows find their parts by type as views are added and
 * forward clicks through callbacks.
 */
#include "source/GUI/FX/FXRackViews.h"

#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/controls/CScrollbar.h"
#include "sdk/gui/controls/CParamDisplay.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Core/Prefs.h"
#include "source/GUI/Views/ColorView.h"
#include "source/GUI/Views/EditorUtilities.h"
#include "source/GUI/Views/HoverView.h"
#include "source/GUI/Views/ListDragEnd.h"
#include "source/GUI/Views/WavetableDropTargets.h"
#include "source/GUI/Views/IVellControlListener.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

// The wheel hold is one for the whole process: every rack list shares it.
struct FXWheelHold
{
    uint64_t until = 0;
    bool active = false;
    CPoint position;
};

FXWheelHold& wheelHold()
{
    static FXWheelHold hold;
    return hold;
}

// Compares each axis on its own, not the straight-line distance: with a distance of 4, a move of
// (3, 3) is not far although it covers about 4.2 pixels, while (4, 0) is.
bool movedFar(const CPoint& a, const CPoint& b, double distance)
{
    return std::abs(a.x - b.x) >= distance || std::abs(a.y - b.y) >= distance;
}

}  // namespace

// --- Row attribute ---------------------------------------------------------------------------------

bool FXRackRowAttribute::read(const CView* view, FXRackRowAttribute& attribute)
{
    int32_t values[2] = {0, -1};
    uint32_t size = 0;
    // The stored size must match both integers exactly. On a false return the caller's attribute
    // is untouched, because the values are first read into a local array.
    if (!view || !view->getAttribute(kId, sizeof(values), values, size) || size != sizeof(values))
        return false;
    attribute.position = values[0];
    attribute.bandId = values[1];
    return true;
}

void FXRackRowAttribute::write(CView* view) const
{
    const int32_t values[2] = {position, bandId};
    if (view)
        view->setAttribute(kId, sizeof(values), values);
}

// --- FXRackScrollView ------------------------------------------------------------------------------

FXRackScrollView::FXRackScrollView(const CRect& size, IVellControlListener* listener)
    : NorvaScrollView(size), listener_(listener), target_(makeOwned<ViewDropTarget<FXRackScrollView>>(this))
{}

FXRackScrollView::~FXRackScrollView()
{
    // getDropTarget hands out shared references, so the target may outlive this list; it is
    // detached here because it was built on a raw pointer to the list.
    target_->detach();
}

void FXRackScrollView::setShadowBitmap(CBitmap* bitmap)
{
    // Takes a reference of its own, so the caller keeps the one it holds. A null bitmap leaves the
    // list without a shadow.
    shadow_ = shared(bitmap);
}

int32_t FXRackScrollView::getNumRows() const
{
    return static_cast<int32_t>(getScrollContainer()->getNbViews());
}

CView* FXRackScrollView::getRow(int32_t index) const
{
    return index >= 0 && index < getNumRows() ? getScrollContainer()->getView(static_cast<uint32_t>(index))
                                              : nullptr;
}

// Removes the origins of the list and its scroll container, then adds the scroll offset, so the
// result compares directly with row rectangles. With the list's top at 50, the container's at 0
// and a scroll of 30, a y of 70 becomes 70 - 50 + 30 = 50.
CPoint FXRackScrollView::toContent(const CPoint& where) const
{
    const CRect& list = getViewSize();
    const CRect& scroll = getScrollContainer()->getViewSize();
    CPoint point = where;
    point.offset(-list.left - scroll.left, -list.top - scroll.top);
    point += getScrollContainer()->getScrollOffset();
    return point;
}

void FXRackScrollView::onMouseDownEvent(MouseDownEvent& event)
{
    // A press ends the hold, so the next wheel event may reach a control again.
    endWheelHold();
    const CPoint where = event.mousePosition;
    NorvaScrollView::onMouseDownEvent(event);
    if (event.consumed || !event.buttonState.isLeft())
        return;
    pressedRow_ = -1;
    pressPoint_ = where;
    const CPoint point = toContent(where);
    for (int32_t i = 0; i < getNumRows(); ++i) {
        const CRect& r = getRow(i)->getViewSize();
        // The right and bottom edges are excluded, so a point on the border of two stacked rows
        // belongs to the lower one only.
        if (r.left <= point.x && point.x < r.right && r.top <= point.y && point.y < r.bottom) {
            pressedRow_ = i;
            break;
        }
    }
    // Taken even when the press hit no row; pressedRow_ is then -1 and later moves start nothing.
    event.consumed = true;
}

void FXRackScrollView::onMouseMoveEvent(MouseMoveEvent& event)
{
    NorvaScrollView::onMouseMoveEvent(event);
    FXWheelHold& hold = wheelHold();
    // The distance is measured from where the hold began, so many small moves add up and end it
    // too.
    if (hold.active && movedFar(event.mousePosition, hold.position, kDragDistance))
        endWheelHold();
    if (pressedRow_ < 0)
        return;
    // If startDrag fails, pressedRow_ stays set and the next move beyond the distance tries again.
    if (movedFar(event.mousePosition, pressPoint_, kDragDistance))
        startDrag(event);
    event.consumed = true;
}

void FXRackScrollView::onMouseUpEvent(MouseUpEvent& event)
{
    NorvaScrollView::onMouseUpEvent(event);
    pressedRow_ = -1;
    event.consumed = true;
}

// Asks dragStartFunc for the data, renders the row as the drag image and hands both to the frame.
// No callback or no data means the row cannot be dragged, and nothing has changed by then.
bool FXRackScrollView::startDrag(MouseMoveEvent& event)
{
    CFrame* frame = getFrame();
    CView* row = getRow(pressedRow_);
    if (!frame || !row || !dragStartFunc)
        return false;
    auto data = dragStartFunc(pressedRow_);
    if (!data)
        return false;
    double zoom = 1.;
    // Written as a negated comparison so that NaN is rejected along with zero and negative
    // factors.
    if (!frame->getAttribute(kVellZoomFactorAttribute, zoom) || !(zoom > 0.))
        zoom = 1.;
    auto image = renderViewOffscreen(row, zoom);
    const CPoint rowOrigin = row->getViewSize().getTopLeft() - getScrollContainer()->getScrollOffset();
    const CPoint listOrigin = getViewSize().getTopLeft();
    // Places the image so that the row stays under the pointer where it was grabbed, in zoomed
    // pixels. With a row top of 100, a scroll of 40, a list top of 20, the pointer at 90 and a
    // zoom of 2, y is (60 + 20 - 90) * 2 = -20.
    const CPoint offset((rowOrigin.x + listOrigin.x - event.mousePosition.x) * zoom,
                        (rowOrigin.y + listOrigin.y - event.mousePosition.y) * zoom);
    // Runs when the drag ends and clears the pressed row, so this list stops offering its own drop
    // target; dragEndFunc comes last and sees the cleared state.
    auto ended = makeOwned<ListDragEnd>(this, [this] {
        pressedRow_ = -1;
        invalid();
        if (dragEndFunc)
            dragEndFunc();
    });
    if (!frame->doDrag(DragDescription(data, offset, image), ended))
        return false;
    event.consumed = true;
    return true;
}

SharedPointer<IDropTarget> FXRackScrollView::getDropTarget()
{
    // The row target is given only while a row of this very list is pressed; drags from elsewhere
    // get the base class's target.
    if (pressedRow_ != -1)
        return target_;
    return NorvaScrollView::getDropTarget();
}

DragOperation FXRackScrollView::dragMove(DragEventData data)
{
    // The base class's target is still told of the move, since the list's own target has taken its
    // place for this drag.
    if (auto own = NorvaScrollView::getDropTarget())
        own->onDragMove(data);
    const int32_t before = dropIndex_;
    dropIndex_ = -1;
    const CPoint point = toContent(data.pos);
    for (int32_t i = 0; i < getNumRows(); ++i) {
        const CRect& r = getRow(i)->getViewSize();
        if (r.left <= point.x && point.x < r.right && r.top <= point.y && point.y < r.bottom) {
            // The lower half of a row inserts after it. For row 2 with top 40 and height 20, a y
            // of 49 gives index 2 and a y of 50 gives index 3.
            dropIndex_ = i + (point.y >= r.top + r.getHeight() * 0.5 ? 1 : 0);
            break;
        }
    }
    DragOperation operation = DragOperation::None;
    // Below the last content the drop appends, so the index equals the row count and is not a
    // valid row index.
    if (dropIndex_ == -1 && point.y > getContainerSize().getHeight())
        dropIndex_ = getNumRows();
    if (dropIndex_ != -1) {
        operation = dragOperationFunc ? dragOperationFunc(pressedRow_, dropIndex_, data.modifiers, data.drag)
                                      : DragOperation::None;
        // A refused position drops its index, which hides the line and makes drop() return false
        // without calling dropFunc.
        if (operation == DragOperation::None)
            dropIndex_ = -1;
    }
    if (dropIndex_ != before)
        invalid();
    return operation;
}

void FXRackScrollView::dragLeave(DragEventData)
{
    dropIndex_ = -1;
    invalid();
}

bool FXRackScrollView::drop(DragEventData data)
{
    // The callback needs both indices, so they are reset only after it returns.
    const bool done =
        dropIndex_ != -1 && dropFunc ? dropFunc(pressedRow_, dropIndex_, data.modifiers, data.drag) : false;
    dropIndex_ = -1;
    pressedRow_ = -1;
    invalid();
    return done;
}

void FXRackScrollView::endWheelHold()
{
    wheelHold().active = false;
    wheelHold().until = 0;
}

bool FXRackScrollView::isWheelHoldActive(uint64_t now)
{
    return wheelHold().active && now <= wheelHold().until;
}

void FXRackScrollView::onMouseWheelEvent(MouseWheelEvent& event)
{
    FXWheelHold& hold = wheelHold();
    // The limit itself still counts as held, as in isWheelHoldActive.
    if (hold.active && event.timestamp > hold.until)
        hold.active = false;
    // During a hold the base class is skipped, so a knob that scrolls under the pointer cannot
    // take the wheel.
    if (!hold.active && Prefs::instance().getBool(Prefs::Bool::EnableMousewheelToControls))
        NorvaScrollView::onMouseWheelEvent(event);
    if (!event.consumed) {
        // The bars take the wheel directly: the content scrolls whatever lies under the pointer.
        CScrollbar* bar = event.deltaY != 0. ? getVerticalScrollbar() : nullptr;
        if (!bar && event.deltaX != 0.)
            bar = getHorizontalScrollbar();
        if (bar)
            bar->onMouseWheelEvent(event);
    }
    if (event.consumed) {
        // The position is kept from the first event of a hold, while the time limit moves on with
        // each one: events at 1000 and 1400 ms hold until 1500, then 1900.
        if (!hold.active)
            hold.position = event.mousePosition;
        hold.active = true;
        hold.until = event.timestamp + kWheelHoldMs;
    }
}

CRect FXRackScrollView::dropLineRect() const
{
    const int32_t count = getNumRows();
    if (dropIndex_ == -1 || count == 0)
        return {};
    const double scroll = getScrollContainer()->getScrollOffset().y;
    const double lastBottom = getRow(count - 1)->getViewSize().bottom - scroll;
    // Index 0 has no row above it and uses a fixed 4 pixels; other indices use the bottom of the
    // row before. Limiting the index to the count keeps getRow valid if rows have gone since the
    // last move.
    double y = dropIndex_ == 0 ? 4. : getRow(std::min(dropIndex_, count) - 1)->getViewSize().bottom - scroll;
    // Keeps the line inside the last row. With three rows of 20 pixels and no scroll, index 3
    // gives 60, is limited to 56 and is drawn from 55 to 57.
    y = std::min(y, lastBottom - 4.);
    const CRect& view = getViewSize();
    return CRect(view.left, view.top + y - 1., view.right, view.top + y + 1.);
}

void FXRackScrollView::drawBackgroundRect(CDrawContext* context, const CRect& rect)
{
    NorvaScrollView::drawBackgroundRect(context, rect);
    const int32_t count = getNumRows();
    if (!(groupFirstRow_ < groupLastRow_ && groupLastRow_ < count) || !listener_)
        return;
    const double scroll = getScrollContainer()->getScrollOffset().y;
    // The middle of a row after scrolling, less half the line width: top 40, scroll 10 and height
    // 20 give 39.
    auto middle = [&](int32_t row) {
        const CRect& r = getRow(row)->getViewSize();
        return r.top - scroll + r.getHeight() * 0.5 - 1.;
    };
    context->setFrameColor(listener_->getUIColor("_DarkPanelTextColorInactive"));
    context->setLineWidth(2.);
    // Square caps lengthen a line by half its width, so the ticks that start at 16 reach 15, the
    // right edge of the upright centred on 14.
    context->setLineStyle(CLineStyle(CLineStyle::kLineCapSquare));
    context->setDrawMode(kAntiAliasing | kNonIntegralMode);
    context->drawLine(CPoint(14., middle(groupFirstRow_)), CPoint(14., middle(groupLastRow_)));
    for (int32_t row = groupFirstRow_; row <= groupLastRow_; ++row)
        context->drawLine(CPoint(16., middle(row)), CPoint(26., middle(row)));
}

void FXRackScrollView::drawRect(CDrawContext* context, const CRect& updateRect)
{
    NorvaScrollView::drawRect(context, updateRect);
    const int32_t count = getNumRows();
    const CRect& view = getViewSize();
    if (count > 0 && shadow_) {
        const CRect& last = getRow(count - 1)->getViewSize();
        const double scroll = getScrollContainer()->getScrollOffset().y;
        // The shadow starts at the last row's bottom edge and moves with the scroll offset.
        const CPoint origin(view.left + last.left, view.top + last.bottom - scroll);
        const CRect area(origin.x, origin.y, origin.x + shadow_->getWidth(), origin.y + shadow_->getHeight());
        shadow_->draw(context, area);
    }
    if (dropIndex_ != -1 && listener_) {
        const CRect line = dropLineRect();
        context->setFillColor(listener_->getUIColor("_GlobalYellow"));
        context->drawRect(line, kDrawFilled);
    }
}

// --- FXSidebarRow ----------------------------------------------------------------------------------

FXSidebarRow::FXSidebarRow(const CRect& size) : CViewContainer(size) {}

// Sorts a child into the first free slot that fits its type. A second view of the same type does
// not replace the first, and views of other types are ignored.
void FXSidebarRow::take(CView* view)
{
    if (auto* colour = dynamic_cast<ColorView*>(view); colour && !colourView_)
        colourView_ = colour;
    else if (auto* hover = dynamic_cast<HoverView*>(view); hover && !hoverView_)
        hoverView_ = hover;
    else if (auto* label = dynamic_cast<CTextLabel*>(view); label && !nameLabel_)
        nameLabel_ = label;
    else if (auto* onOff = dynamic_cast<COnOffButton*>(view); onOff && !onOffButton_)
        onOffButton_ = onOff;
    else if (auto* kick = dynamic_cast<CKickButton*>(view); kick && !kickButton_) {
        kickButton_ = kick;
        kick->setListener(this);
    }
}

bool FXSidebarRow::addView(CView* view)
{
    if (!CViewContainer::addView(view))
        return false;
    take(view);
    return true;
}

bool FXSidebarRow::addView(CView* view, CView* before)
{
    if (!CViewContainer::addView(view, before))
        return false;
    take(view);
    return true;
}

bool FXSidebarRow::removeView(CView* view, bool withForget)
{
    // The slots are cleared before the base call, which may destroy the view. A cleared slot can
    // be filled again by a later addView.
    if (view == colourView_)
        colourView_ = nullptr;
    if (view == nameLabel_)
        nameLabel_ = nullptr;
    if (view == onOffButton_)
        onOffButton_ = nullptr;
    if (view == kickButton_)
        kickButton_ = nullptr;
    if (view == hoverView_)
        hoverView_ = nullptr;
    return CViewContainer::removeView(view, withForget);
}

void FXSidebarRow::onMouseDownEvent(MouseDownEvent& event)
{
    CViewContainer::onMouseDownEvent(event);
    if (event.consumed)
        return;
    if (clickFunc)
        clickFunc();
    if (hoverView_) {
        hoverView_->setHighlighted(true);
        hoverView_->invalid();
    }
}

void FXSidebarRow::valueChanged(CControl* control)
{
    // Only the maximum counts, so the button's return to its minimum does not run kickFunc a
    // second time.
    if (control && control == kickButton_ && control->getValue() == control->getMax() && kickFunc)
        kickFunc();
}
