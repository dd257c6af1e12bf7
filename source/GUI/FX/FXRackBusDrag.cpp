// The FX rack page's bus selector as a drag source and a drop target: an Alt-drag of a tab drags
// the whole bus; a module or bus dragged over a tab shows that bus, and dropped on it goes to the
// top of that bus (moved, or copied with Alt). Right-clicks on the two lists open the page's menu.
#include "source/GUI/FX/FXRackController.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/base/CGraphicsTransform.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/GUI/FX/FXRackViews.h"
#include "source/GUI/Views/EditorUtilities.h"

#include <cmath>

using namespace vgui;

// Reads the drag once on entry and keeps the payload until the drag leaves or drops. It holds
// plain pointers to the page and the selector, so both must outlive it.
class FXRackController::BusDropTarget : public DropTargetAdapter
{
public:
    BusDropTarget(FXRackController* page, CControl* selector) : page_(page), selector_(selector) {}

    DragOperation onDragEnter(DragEventData data) override
    {
        hasPayload_ = page_->readOwnDrag(data.drag, payload_);
        return DragOperation::None;
    }
    DragOperation onDragMove(DragEventData data) override
    {
        // Only the page's own drags switch the bus: a foreign drag changes nothing.
        if (!hasPayload_)
            return DragOperation::None;
        const int32_t bus = page_->busAt(data.pos);
        // The tab under the pointer is shown even when a drop on it would be refused, so a drag
        // can also return to its own bus. The test writes the parameter only on a change, not on
        // every move.
        if (bus != page_->getBus())
            page_->setParamPlainValue(kUIParamSelectedBus, bus);
        if (payload_.bus == bus || !page_->canTake(payload_, bus))
            return DragOperation::None;
        return data.modifiers.has(ModifierKey::Alt) ? DragOperation::Copy : DragOperation::Move;
    }
    void onDragLeave(DragEventData) override { hasPayload_ = false; }
    bool onDrop(DragEventData data) override
    {
        // The flag is cleared whatever the outcome, so a later drag cannot reuse this payload. The
        // target is tested again because the drop brings its own position.
        const bool had = std::exchange(hasPayload_, false);
        const int32_t bus = page_->busAt(data.pos);
        if (!had || payload_.bus == bus || !page_->canTake(payload_, bus))
            return false;
        const bool alt = data.modifiers.has(ModifierKey::Alt);
        // Position -1 stands for a whole bus, as startBusDrag packs it.
        if (payload_.position == -1)
            return alt ? page_->copyAllFX(payload_.bus, bus) : page_->moveAllFX(payload_.bus, bus);
        // The racks may have changed while the drag hovered.
        FXDrag now;
        if (!page_->readOwnDrag(data.drag, now))
            return false;
        if (alt)
            return page_->copyFX(payload_.bus, payload_.position, bus, 0,
                                 data.modifiers.has(ModifierKey::Shift), true);
        return page_->moveFXBusDrop(payload_.bus, payload_.position, bus, 0, payload_.bandId);
    }

    CControl* getSelector() const { return selector_; }

private:
    FXRackController* page_;
    CControl* selector_;
    FXDrag payload_;
    bool hasPayload_ = false;
};

SharedPointer<IDropTarget> FXRackController::makeBusDropTarget()
{
    return makeOwned<BusDropTarget>(this, busSelector_);
}

bool FXRackController::startBusDrag(MouseMoveEvent& event)
{
    CFrame* frame = busSelector_ ? busSelector_->getFrame() : nullptr;
    if (!frame)
        return false;
    // The dragged bus is the one under the pointer when the drag distance is reached, which near a
    // tab's edge can differ from the tab that was pressed.
    const int32_t bus = busAt(event.mousePosition);
    double zoom = 1.;
    // A missing, zero or negative zoom falls back to 1, and so does NaN, which a test for zoom <=
    // 0 would let through.
    if (!frame->getAttribute(kVellZoomFactorAttribute, zoom) || !(zoom > 0.))
        zoom = 1.;
    const CRect size = busSelector_->getViewSize();
    const double third = size.getWidth() / kNumBuses;
    const double left = size.left + third * bus;
    CGraphicsTransform transform;
    // Brings the tab's corner to the origin at the zoomed size, so the whole selector is drawn but
    // only this tab falls inside the bitmap.
    transform.translate(-left, -size.top).scale(zoom, zoom);
    CControl* selector = busSelector_;
    auto image = renderBitmapOffscreen(CPoint(std::ceil(third * zoom), std::ceil(size.getHeight() * zoom)),
                                       2., [&](CDrawContext& context) {
                                           CDrawContext::Transform scoped(context, transform);
                                           selector->draw(&context);
                                       });
    // From the pointer to the tab's corner, zoomed: with the tab at x 200, the pointer at 230 and
    // a zoom of 1.5 the x offset is -45, which keeps the image under the pointer where the tab was
    // grabbed.
    const CPoint offset((left - event.mousePosition.x) * zoom, (size.top - event.mousePosition.y) * zoom);
    if (!frame->doDrag(DragDescription(FXDrag{bus, -1, -1, this}.makePackage(), offset, image), nullptr))
        return false;
    event.consumed = true;
    return true;
}

void FXRackController::viewOnEvent(CView* view, Event& event)
{
    if (view && view == busSelector_) {
        if (event.type == EventType::MouseDown) {
            auto& down = static_cast<MouseDownEvent&>(event);
            if (down.buttonState.isLeft())
                busDragStart_ = down.mousePosition;
        } else if (event.type == EventType::MouseMove) {
            auto& move = static_cast<MouseMoveEvent&>(event);
            const CPoint delta = move.mousePosition - busDragStart_;
            // Alt is tested during the move, not at the press, and the distance on either axis is
            // enough.
            if (move.modifiers.has(ModifierKey::Alt) && move.buttonState.isLeft() &&
                (std::abs(delta.x) >= FXRackScrollView::kDragDistance ||
                 std::abs(delta.y) >= FXRackScrollView::kDragDistance))
                startBusDrag(move);
        }
        return;
    }
    // A right-click on a sidebar row or on the empty area of a list opens the page's menu.
    auto* list = dynamic_cast<FXRackScrollView*>(view);
    if (!list || (list != sidebar_ && list != rack_) || event.type != EventType::MouseDown)
        return;
    auto& down = static_cast<MouseDownEvent&>(event);
    if (!down.buttonState.isRight())
        return;
    CView* hit = list->getViewAt(down.mousePosition, GetViewOptions().deep().includeViewContainer());
    CView* container = list->getScrollContainer();
    CView* row = hit;
    // The hit can lie deep inside a row, so this climbs to the container's direct child. With no
    // hit, or the container itself, no such child is found and the container stays the target.
    while (row && row->getParentView() && row->getParentView() != container)
        row = row->getParentView();
    CView* target = container;
    if (row && row->getParentView() == container) {
        // In the rack a hit on one of the container's children opens nothing from here; only the
        // empty area goes on.
        if (list == rack_)
            return;
        target = row;
    }
    CPoint where = down.mousePosition;
    // The event's position is in the coordinates of the list's parent, while the menu call is
    // given frame coordinates.
    if (CView* parent = list->getParentView())
        parent->localToFrame(where);
    onMouseEvent(down, list->getFrame(), target, where);
}
