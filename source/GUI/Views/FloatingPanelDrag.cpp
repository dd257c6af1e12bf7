#include "source/GUI/Views/FloatingPanelDrag.h"

#include "sdk/gui/base/CGraphicsTransform.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/views/CViewContainer.h"

using namespace vgui;

namespace {

// How much of the inner panel stays inside its parent at the sides, and above its bottom.
constexpr double kKeepInsideX = 50.;
constexpr double kKeepInsideBottom = 30.;

}  // namespace

namespace {

// A pointer position of the view's events in the coordinates of the panel's parent, where the
// panel's size is measured: through the frame, whose zoom the parent's children do not see.
CPoint inParentOf(CView* view, CViewContainer* panel, CPoint where)
{
    view->localToFrame(where);
    panel->getParentView()->frameToLocal(where);
    return where;
}

}  // namespace

void FloatingPanelDrag::handleViewEvent(CView* view, Event& event, CViewContainer* panel)
{
    if (!panel || !view || !panel->getParentView())
        return;
    switch (event.type) {
    case EventType::MouseDown: {
        dragStart_ = inParentOf(view, panel, static_cast<MouseDownEvent&>(event).mousePosition);
        startRect_ = panel->getViewSize();
        event.consumed = true;
        return;
    }
    case EventType::MouseMove: {
        if (!isDragging())
            return;
        const CPoint where = inParentOf(view, panel, static_cast<MouseMoveEvent&>(event).mousePosition);
        CRect r = startRect_;
        r.inset(inset, inset);
        r.offset(where.x - dragStart_.x, where.y - dragStart_.y);
        CView* parent = panel->getParentView();
        const double w = parent->getWidth();
        const double h = parent->getHeight();
        const CViewContainer* container = parent->asViewContainer();
        const CGraphicsTransform t = container ? container->getTransform().inverse() : CGraphicsTransform();
        const double maxX = w * t.m11 + h * t.m12 + t.dx;
        const double maxY = w * t.m21 + h * t.m22 + t.dy;
        if (r.right < kKeepInsideX)
            r.offset(kKeepInsideX - r.right, 0.);
        else if (r.left > maxX - kKeepInsideX)
            r.offset(maxX - kKeepInsideX - r.left, 0.);
        if (r.top < 0.)
            r.offset(0., -r.top);
        else if (r.top > maxY - kKeepInsideBottom)
            r.offset(0., maxY - kKeepInsideBottom - r.top);
        // The view size first: a new size carries the mouseable area along.
        CRect outer = r;
        outer.inset(-inset, -inset);
        panel->setViewSize(outer, true);
        panel->setMouseableArea(r);
        event.consumed = true;
        return;
    }
    case EventType::MouseUp:
    case EventType::MouseCancel:
        // A cancelled gesture ends the drag where the panel is.
        if (!isDragging())
            return;
        dragStart_ = CPoint(-1., -1.);
        event.consumed = true;
        return;
    default:
        return;
    }
}
