/*
 * Joins the toolkit's vertical slider and scroll bar to the control mixin, giving the listener to
 * both bases.
 */
#include "source/GUI/Views/VellSliders.h"

#include "sdk/gui/events/Events.h"

using namespace vgui;

VellVerticalSlider::VellVerticalSlider(const CRect& size, IVellControlListener* listener, int32_t tag)
    : CVerticalSlider(size, subControllerOf(listener), tag, 0, kHandleRangeEnd, nullptr, nullptr, CPoint(),
                      kBottom),
      VellControlBase(this, listener)
{}

void VellVerticalSlider::onMouseDownEvent(MouseDownEvent& event)
{
    // A press taken as a default-value click must not also reach the toolkit's handling of the
    // press.
    if (!checkDefaultValueClick(event))
        CVerticalSlider::onMouseDownEvent(event);
}

VellScrollbar::VellScrollbar(const CRect& size, IVellControlListener* listener, int32_t tag)
    : CScrollbar(size, subControllerOf(listener), tag, kVertical, CRect()), VellControlBase(this, listener)
{}
