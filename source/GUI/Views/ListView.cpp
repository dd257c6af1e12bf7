/*
 * A scrolling list whose rows are reordered by dragging, along either axis. A press records the
 * row, its rectangle and the press point; moves then slide the row among the others, or hand it to
 * a platform drag once the pointer leaves the list. Within the list, the release reads the new
 * order from the row positions and offers it to onMoveRow. In a platform drag, dropIndex_ holds
 * the slot where the row would be inserted, and drop passes it to onDropReorder. Row rectangles
 * are in content coordinates, while mouse and drag positions are converted on the way in.
 */
#include "source/GUI/Views/ListView.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/GUI/Views/EditorUtilities.h"
#include "source/GUI/Views/ListDragEnd.h"

#include <algorithm>

using namespace vgui;

namespace {

bool onlyAlt(const Modifiers& modifiers)
{
    return modifiers.is(ModifierKey::Alt);
}

}  // namespace

ListView::ListView(const CRect& size, IVellControlListener* listener)
    : NorvaScrollView(size),
      dropIndicatorColor(listener ? listener->getUIColor("ModulatorCColor") : kWhiteCColor),
      target_(makeOwned<ViewDropTarget<ListView>>(this))
{}

ListView::~ListView()
{
    // The drop target is reference counted and was given a plain pointer to this list, so it is
    // cut off here in case another holder keeps it longer.
    target_->detach();
}

// Subtracts the origins of the list and the scroll container, then adds the scroll offset. With
// origins 10 and 2 and an offset of 30, view position 50 becomes 68, and fromContent turns 68 back
// into 50.
CPoint ListView::toContent(CPoint where) const
{
    const CRect& list = getViewSize();
    const CRect& scroll = getScrollContainer()->getViewSize();
    where.offset(-list.left - scroll.left, -list.top - scroll.top);
    where += getScrollContainer()->getScrollOffset();
    return where;
}

CPoint ListView::fromContent(CPoint point) const
{
    const CRect& list = getViewSize();
    const CRect& scroll = getScrollContainer()->getViewSize();
    point -= getScrollContainer()->getScrollOffset();
    point.offset(list.left + scroll.left, list.top + scroll.top);
    return point;
}

int ListView::indexOf(const CView* row) const
{
    const auto found = std::find(rows.begin(), rows.end(), row);
    return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
}

CRect ListView::placedAt(const CRect& r, double start) const
{
    CRect placed = r;
    if (horizontal())
        placed.moveTo(start, r.top);
    else
        placed.moveTo(r.left, start);
    return placed;
}

void ListView::clearDrag()
{
    draggingOut_ = false;
    pressedRow_ = nullptr;
    dropIndex_ = -1;
    invalid();
}

bool ListView::removeAll(bool withForget)
{
    // rows holds plain pointers, so it and pressedRow_ are emptied before the base class removes
    // the views they point to.
    rows.clear();
    pressedRow_ = nullptr;
    dropIndex_ = -1;
    return NorvaScrollView::removeAll(withForget);
}

void ListView::setContainerSize(const CRect& size, bool keepVisibleArea)
{
    NorvaScrollView::setContainerSize(size, keepVisibleArea);
    if (auto* bar = getVerticalScrollbar()) {
        const double hidden = size.getHeight() - getScrollContainer()->getViewSize().getHeight();
        // The step is 60 pixels as a share of the hidden height: content of 500 in a container of
        // 200 hides 300, which gives 0.2. When nothing is hidden the step is 0, which also avoids
        // a division by zero.
        bar->setStep(hidden > 0. ? static_cast<float>(60. / hidden) : 0.f);
    }
}

void HListView::setContainerSize(const CRect& size, bool keepVisibleArea)
{
    NorvaScrollView::setContainerSize(size, keepVisibleArea);
    // One step is the first row's share of the whole content width, for example 100 / 800 = 0.125.
    // front() needs a row to exist, hence the test for an empty list.
    if (auto* bar = getHorizontalScrollbar(); bar && !rows.empty() && size.getWidth() > 0.)
        bar->setStep(static_cast<float>(rows.front()->getViewSize().getWidth() / size.getWidth()));
}

// --- Mouse ---------------------------------------------------------------------------------------

void ListView::onMouseDownEvent(MouseDownEvent& event)
{
    const CPoint where = event.mousePosition;
    NorvaScrollView::onMouseDownEvent(event);
    // A press that the base class has consumed starts no row drag. Without onMoveRow, onRowClicked
    // isn't called either.
    if (event.consumed || !event.buttonState.isLeft() || !onMoveRow)
        return;
    const CPoint point = toContent(where);
    for (size_t i = 0; i < rows.size(); ++i) {
        CView* row = rows[i];
        if (!row->getViewSize().pointInside(point))
            continue;
        if (!canDragRow || canDragRow(row, where)) {
            pressedRow_ = row;
            // Moved to the end of the container's children so that the row is drawn over those it
            // slides across. The order in rows doesn't change.
            if (auto* container = getScrollContainer(); container->isChild(row))
                container->changeViewZOrder(row, container->getNbViews() - 1);
            pressPoint_ = where;
            pressedRowRect_ = row->getViewSize();
            event.consumed = true;
        }
        if (onRowClicked) {
            onRowClicked(static_cast<int>(i));
            event.consumed = true;
        }
        return;
    }
}

void ListView::onMouseMoveEvent(MouseMoveEvent& event)
{
    if (!pressedRow_ || !event.buttonState.isLeft()) {
        NorvaScrollView::onMouseMoveEvent(event);
        return;
    }
    if (startDrag(event.mousePosition, event.modifiers)) {
        event.consumed = true;
        return;
    }
    dragRowTo(event.mousePosition);
    event.consumed = true;
}

void ListView::dragRowTo(const CPoint& where)
{
    const double shift = along(where) - along(pressPoint_);
    // The shift is applied to the rectangle saved at the press, so it doesn't add up from move to
    // move. In content of 100, a row of 20 pressed at 40 and pulled by 70 stops at 80. The inner
    // max keeps the upper bound from falling below 0, as std::clamp requires.
    const double extent = extentOf(pressedRowRect_);
    const double start =
        std::clamp(startOf(pressedRowRect_) + shift, 0., std::max(0., contentExtent() - extent));
    const CRect moved = placedAt(pressedRowRect_, start);
    pressedRow_->setViewSize(moved);
    pressedRow_->setMouseableArea(moved);
    makeRectVisible(moved);
    // The other rows close up around a gap where the dragged one would land.
    const double centre = start + extent / 2.;
    double position = 0.;
    bool gap = false;
    for (CView* row : rows) {
        if (row == pressedRow_)
            continue;
        const CRect r = row->getViewSize();
        // Rows A, B and C are 20 long and A is dragged to 25, so its centre is 35. B goes to 0;
        // C's slot 20 to 40 contains the centre, so C moves to 40 and the gap opens at 20. If the
        // centre lies past the last slot, the space is left at the end.
        if (!gap && centre >= position && centre < position + extentOf(r)) {
            position += extent;
            gap = true;
        }
        const CRect placed = placedAt(r, position);
        row->setViewSize(placed);
        row->setMouseableArea(placed);
        position += extentOf(r);
    }
    invalid();
}

void ListView::onMouseUpEvent(MouseUpEvent& event)
{
    if (!pressedRow_ || !event.buttonState.isLeft()) {
        NorvaScrollView::onMouseUpEvent(event);
        return;
    }
    // The positions left by dragRowTo are the new order, so `to` is the row's index after the
    // move. If onMoveRow refuses, rows stays as it was and layoutRows puts everything back.
    const auto sorted = sortedRows();
    const int from = indexOf(pressedRow_);
    const auto at = std::find(sorted.begin(), sorted.end(), pressedRow_);
    const int to = static_cast<int>(at - sorted.begin());
    if (from != to && from >= 0 && onMoveRow && onMoveRow(from, to))
        rows = sorted;
    layoutRows();
    pressedRow_ = nullptr;
    event.consumed = true;
}

void ListView::onMouseCancelEvent(MouseCancelEvent& event)
{
    if (!pressedRow_) {
        NorvaScrollView::onMouseCancelEvent(event);
        return;
    }
    event.consumed = true;
    // During a platform drag pressedRow_ must survive, since drop needs it as the source.
    // clearDrag resets it when the drag ends.
    if (draggingOut_)
        return;
    layoutRows();
    pressedRow_ = nullptr;
}

std::vector<CView*> ListView::sortedRows() const
{
    auto sorted = rows;
    // The stable sort lets rows with the same start keep their present order.
    std::stable_sort(sorted.begin(), sorted.end(), [this](const CView* a, const CView* b) {
        return startOf(a->getViewSize()) < startOf(b->getViewSize());
    });
    return sorted;
}

// Packs the rows from 0 in the order of rows, keeping their sizes. This both settles a new order
// and undoes a drag that was given up.
void ListView::layoutRows()
{
    double position = 0.;
    for (CView* row : rows) {
        const CRect r = row->getViewSize();
        CRect placed = r;
        placed.moveTo(horizontal() ? CPoint(position, 0.) : CPoint(0., position));
        row->setViewSize(placed);
        row->setMouseableArea(placed);
        position += extentOf(r);
    }
    invalid();
}

// --- Platform drag -------------------------------------------------------------------------------

bool ListView::shouldStartPlatformDrag(const CPoint& where, const Modifiers& modifiers) const
{
    // The empty space after the last row counts as outside: with 60 of content in a list 200 high,
    // a pointer at 61 already starts a platform drag.
    const bool inside = getViewSize().pointInside(where) && along(toContent(where)) <= contentExtent();
    return !inside || (allowCopyDrag && onlyAlt(modifiers));
}

bool ListView::startDrag(const CPoint& where, const Modifiers& modifiers)
{
    auto* frame = getFrame();
    if (!frame || !pressedRow_ || !makeDragData || !shouldStartPlatformDrag(where, modifiers))
        return false;
    // The data is made only once the drag is due, not on each mouse move.
    return startPlatformDrag(where, makeDragData(indexOf(pressedRow_)));
}

bool ListView::startPlatformDrag(const CPoint& where, SharedPointer<IDataPackage> data)
{
    auto* frame = getFrame();
    if (!frame || !pressedRow_ || !data)
        return false;
    // The rows return to their slots first, because the image now stands for the dragged row and
    // its resting position is read below for the image offset.
    layoutRows();
    double zoom = 1.;
    if (!frame->getAttribute(kVellZoomFactorAttribute, zoom) || !(zoom > 0.))
        zoom = 1.;
    auto image = renderViewOffscreen(pressedRow_, zoom);
    const CPoint rowOrigin = pressedRow_->getViewSize().getTopLeft();
    const CPoint listOrigin = getViewSize().getTopLeft();
    const CPoint offset((rowOrigin.x + listOrigin.x - where.x) * zoom,
                        (rowOrigin.y + listOrigin.y - where.y) * zoom);
    // Capturing `this` is sound because ListDragEnd holds a reference to the list.
    // platformDragEnded runs before clearDrag, so it can still read the pressed row and drop
    // index.
    auto ended = makeOwned<ListDragEnd>(this, [this] {
        platformDragEnded();
        clearDrag();
    });
    // Set before doDrag so that a cancel event during the call leaves pressedRow_ alone. If the
    // drag can't start, the flag is taken back and the move goes on as a drag within the list.
    draggingOut_ = true;
    if (!frame->doDrag(DragDescription(data, offset, image), ended)) {
        draggingOut_ = false;
        return false;
    }
    frame->setFocusView(nullptr);
    return true;
}

// --- Drop ----------------------------------------------------------------------------------------

SharedPointer<IDropTarget> ListView::getDropTarget()
{
    // The list's own target serves only while one of its rows is pressed; otherwise the base class
    // chooses.
    if (pressedRow_ && onDropReorder)
        return target_;
    return NorvaScrollView::getDropTarget();
}

void ListView::updateDropIndex(const CPoint& where)
{
    const CPoint point = toContent(where);
    int32_t index = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
        const CRect r = rows[i]->getViewSize();
        if (r.pointInside(point)) {
            // The half of the row under the pointer decides the side. With rows of 20, position 25
            // gives slot 1 and position 32 gives slot 2. Past the content the slot is rows.size(),
            // and -1 means no slot.
            index = static_cast<int32_t>(i) + (along(point) >= startOf(r) + extentOf(r) / 2. ? 1 : 0);
            break;
        }
    }
    if (index == -1 && along(point) > contentExtent())
        index = static_cast<int32_t>(rows.size());
    if (index != dropIndex_) {
        dropIndex_ = index;
        invalid();
    }
}

DragOperation ListView::dragEnter(DragEventData)
{
    return DragOperation::None;
}

DragOperation ListView::dragMove(DragEventData data)
{
    updateDropIndex(data.pos);
    if (!pressedRow_)
        return DragOperation::None;
    return allowCopyDrag && onlyAlt(data.modifiers) ? DragOperation::Copy : DragOperation::Move;
}

bool ListView::drop(DragEventData data)
{
    const int from = pressedRow_ ? indexOf(pressedRow_) : static_cast<int>(rows.size());
    int to = dropIndex_;
    const bool copy = allowCopyDrag && onlyAlt(data.modifiers);
    // A move takes the row out first, which shifts later slots down by one: row 0 dropped at slot
    // 2 ends at index 1. A copy leaves the source in place, so its slot stands. With no pressed
    // row, `from` is rows.size() and no slot is greater.
    if (!copy && from < to)
        --to;
    if (dropIndex_ == -1 || !onDropReorder)
        return false;
    return onDropReorder(from, to, copy, data);
}

// --- Drawing -------------------------------------------------------------------------------------

void ListView::drawRect(CDrawContext* context, const CRect& updateRect)
{
    NorvaScrollView::drawRect(context, updateRect);
    // Drawn after the base class so that the line lies over the rows.
    if (dropIndex_ != -1)
        drawDropIndicator(context);
}

void ListView::drawDropIndicator(CDrawContext* context)
{
    if (rows.empty() || dropIndex_ < 0 || dropIndex_ > static_cast<int32_t>(rows.size()))
        return;
    // The last slot has no row of its own, so its line goes at the end of the final row: with
    // three rows of 20, slot 3 is at 60.
    const bool atEnd = dropIndex_ == static_cast<int32_t>(rows.size());
    const CRect r = rows[atEnd ? rows.size() - 1 : static_cast<size_t>(dropIndex_)]->getViewSize();
    const double at = atEnd ? startOf(r) + extentOf(r) : startOf(r);
    const CRect& list = getViewSize();
    // Only the coordinate along the list comes from the content. The other one is replaced by the
    // list's edges, so the line spans the whole view.
    CPoint a = fromContent(horizontal() ? CPoint(at, 0.) : CPoint(0., at));
    CPoint b = a;
    if (horizontal()) {
        a.y = list.top;
        b.y = list.bottom;
    } else {
        a.x = list.left;
        b.x = list.right;
    }
    context->setLineWidth(2.);
    context->setFrameColor(dropIndicatorColor);
    context->setLineStyle(CLineStyle(CLineStyle::kLineCapRound, CLineStyle::kLineJoinRound));
    context->drawLine(a, b);
}
