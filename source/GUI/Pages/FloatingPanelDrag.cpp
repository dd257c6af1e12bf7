/*
 * Turns mouse events on one view into a new place for a panel. A press stores the pointer and the
 * panel's rectangle, and each later move works from those two stored values, not from the previous
 * move, so a panel held back at a limit rejoins the pointer when it returns. A release puts
 * dragStart back to its idle value.
 */
#include "source/GUI/Pages/FloatingPanelDrag.h"

#include "sdk/gui/events/Events.h"
#include "sdk/gui/views/CView.h"
#include "sdk/gui/views/CViewContainer.h"

using namespace vgui;

namespace {

// What stays of the inner panel inside the frame at either side, and above the frame's bottom.
constexpr double kKeepInsideX = 50.;
constexpr double kKeepAboveBottom = 30.;

}  // namespace

void FloatingPanelDrag::handleViewEvent(CView* view, Event& event, CViewContainer* panel)
{
    if (!panel || !view || !panel->getParentView())
        return;
    auto* mouse = asMouseEvent(event);
    if (!mouse)
        return;
    if (event.type == EventType::MouseDown) {
        CPoint where = mouse->mousePosition;
        dragStart = view->localToFrame(where);
        startRect = panel->getViewSize();
        event.consumed = true;
        return;
    }
    if (!dragging())
        return;
    if (event.type == EventType::MouseUp) {
        dragStart = {-1., -1.};
        event.consumed = true;
        return;
    }
    if (event.type != EventType::MouseMove)
        return;
    CRect r = startRect;
    // The limits below apply to the panel without its border, so the border comes off here and
    // goes back on before setViewSize.
    r.inset(inset, inset);
    CPoint where = mouse->mousePosition;
    view->localToFrame(where);
    r.offset(where.x - dragStart.x, where.y - dragStart.y);

    CView* parent = panel->getParentView();
    const double width = parent->getViewSize().getWidth();
    const double height = parent->getViewSize().getHeight();
    CGraphicsTransform inverse;
    // The limits are needed in the parent's own coordinates: at a scale of 2, a parent 1000 wide
    // gives maxX = 500.
    if (CViewContainer* container = parent->asViewContainer())
        inverse = container->getTransform().inverse();
    const double maxX = width * inverse.m11 + height * inverse.m12 + inverse.dx;
    const double maxY = width * inverse.m21 + height * inverse.m22 + inverse.dy;

    // A right edge at 20 is shifted by 30 to land on 50.
    if (r.right < kKeepInsideX)
        r.offset(kKeepInsideX - r.right, 0.);
    else if (r.left > maxX - kKeepInsideX)
        r.offset(maxX - kKeepInsideX - r.left, 0.);
    if (r.top < 0.)
        r.offset(0., -r.top);
    else if (r.top > maxY - kKeepAboveBottom)
        r.offset(0., maxY - kKeepAboveBottom - r.top);

    // The view size first: moving a view moves its mouseable area along.
    CRect outer = r;
    outer.inset(-inset, -inset);
    panel->setViewSize(outer, true);
    panel->setMouseableArea(r);
    event.consumed = true;
}
