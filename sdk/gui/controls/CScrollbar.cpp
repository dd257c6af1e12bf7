/*
 * Maps a normalized scroll position to a scroller rectangle and back. Each change of direction,
 * sizes or area recomputes scrollerLength, which getScrollerRect() combines with the value for
 * both drawing and hit testing. Page presses and wheel steps go through changeValue() as complete
 * edits of their own, while a drag keeps one edit open from the press to the release.
 */
#include "sdk/gui/controls/CScrollbar.h"

#include "sdk/gui/draw/CDrawContext.h"

#include <algorithm>

namespace vgui {

CScrollbar::CScrollbar (const CRect& size, IControlListener* listener, int32_t tag, ScrollbarDirection direction,
						const CRect& scrollSize)
	: CControl (size, listener, tag), direction (direction), scrollSize (scrollSize), scrollerArea (size)
{
	// Called in the constructor, where a virtual call runs this class's version and not an
	// override in a subclass.
	setWantsFocus (false);
	calculateScrollerLength ();
}

void CScrollbar::setDirection (ScrollbarDirection newDirection)
{
	direction = newDirection;
	calculateScrollerLength ();
	invalid ();
}

void CScrollbar::setScrollSize (const CRect& size)
{
	if (size == scrollSize)
		return;
	scrollSize = size;
	calculateScrollerLength ();
	invalid ();
}

void CScrollbar::setScrollerArea (const CRect& area)
{
	scrollerArea = area;
	calculateScrollerLength ();
	invalid ();
}

void CScrollbar::setBackgroundColor (const CColor& color)
{
	backgroundColor = color;
	invalid ();
}

void CScrollbar::setFrameColor (const CColor& color)
{
	frameColor = color;
	invalid ();
}

void CScrollbar::setScrollerColor (const CColor& color)
{
	scrollerColor = color;
	invalid ();
}

CCoord CScrollbar::areaLength () const
{
	return direction == kHorizontal ? scrollerArea.getWidth () : scrollerArea.getHeight ();
}

// The content is compared with the bar's own view size, not with the scroller area, so a smaller
// area does not change whether scrolling is possible.
bool CScrollbar::canScroll () const
{
	const CCoord total = direction == kHorizontal ? scrollSize.getWidth () : scrollSize.getHeight ();
	const CCoord shown = direction == kHorizontal ? getWidth () : getHeight ();
	return total > shown;
}

void CScrollbar::calculateScrollerLength ()
{
	const CCoord area = areaLength ();
	const CCoord total = direction == kHorizontal ? scrollSize.getWidth () : scrollSize.getHeight ();
	const CCoord shown = direction == kHorizontal ? getWidth () : getHeight ();
	// When everything fits, the scroller fills its area. The second test keeps a zero or negative
	// total out of the division below.
	if (total <= shown || total <= 0.)
		scrollerLength = area;
	else
		scrollerLength = std::clamp (area * shown / total, std::min (kMinScrollerLength, area), area);
}

CRect CScrollbar::getScrollerRect () const
{
	// The value covers only the free space beside the scroller. An area of 100 with a scroller of
	// 25 leaves 75, so 0.5 puts the scroller at 37.5 to 62.5.
	const CCoord travel = std::max<CCoord> (areaLength () - scrollerLength, 0.);
	const CCoord start = travel * getValueNormalized ();
	CRect r = scrollerArea;
	if (direction == kHorizontal)
	{
		r.left += start;
		r.right = r.left + scrollerLength;
	}
	else
	{
		r.top += start;
		r.bottom = r.top + scrollerLength;
	}
	return r;
}

void CScrollbar::setViewSize (const CRect& rect, bool doInvalid)
{
	// The base class goes first because the length calculation reads the new width or height. An
	// area set by setScrollerArea() is lost here and has to be set again after a resize.
	CControl::setViewSize (rect, doInvalid);
	scrollerArea = rect;
	calculateScrollerLength ();
}

void CScrollbar::setValue (float val)
{
	CControl::setValue (std::clamp (val, getMin (), getMax ()));
}

void CScrollbar::changeValue (float normalized)
{
	normalized = std::clamp (normalized, 0.f, 1.f);
	// At an end of the range the clamped target equals the current value, and no empty edit is
	// sent out.
	if (normalized == getValueNormalized ())
		return;
	beginEdit ();
	userChangedValueNormalized (normalized);
	endEdit ();
}

bool CScrollbar::scrollByWheel (float distance, const CButtonState& buttons)
{
	if (!canScroll ())
		return false;
	// The result is true even at an end where the value cannot move, so the wheel still counts as
	// handled.
	changeValue (getValueNormalized () - wheelStep (distance, buttons));
	return true;
}

void CScrollbar::draw (CDrawContext* context)
{
	context->setDrawMode (kAliasing);
	context->setLineWidth (1.);
	context->setFillColor (backgroundColor);
	context->setFrameColor (frameColor);
	context->drawRect (getViewSize (), kDrawFilledAndStroked);
	if (canScroll ())
	{
		auto scroller = getScrollerRect ();
		// Only the painted scroller shrinks; hit testing in onMouseDown() uses the full rectangle.
		scroller.inset (1., 1.);
		context->setFillColor (scrollerColor);
		context->drawRect (scroller, kDrawFilledAndStroked);
	}
	setDirty (false);
}

CMouseEventResult CScrollbar::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	if (!buttons.isLeftButton () || !canScroll ())
		return kMouseEventNotHandled;
	const auto scroller = getScrollerRect ();
	if (scroller.pointInside (where))
	{
		draggingScroller = true;
		pressPosition = along (where);
		pressValue = getValueNormalized ();
		beginEdit ();
		return kMouseEventHandled;
	}
	// A press beside the scroller moves one page towards it.
	const CCoord total = direction == kHorizontal ? scrollSize.getWidth () : scrollSize.getHeight ();
	const CCoord shown = direction == kHorizontal ? getWidth () : getHeight ();
	// canScroll() above guarantees that total exceeds shown, so the divisor is positive. With 100
	// of 400 shown a page is 100 / 300, and three presses lead from start to end.
	const float page = static_cast<float> (shown / (total - shown));
	const bool towardsStart = along (where) < along (scroller.getTopLeft ());
	changeValue (getValueNormalized () + (towardsStart ? -page : page));
	return kMouseEventHandled;
}

CMouseEventResult CScrollbar::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
	if (!draggingScroller)
		return kMouseEventNotHandled;
	// The value is worked out from the press and not from the previous move, so overshooting an
	// end adds up to nothing and the scroller follows again once the pointer is back. With a
	// travel of 75, moving 15 adds 0.2.
	const CCoord travel = areaLength () - scrollerLength;
	if (travel > 0.)
		userChangedValueNormalized (
			std::clamp (pressValue + static_cast<float> ((along (where) - pressPosition) / travel), 0.f, 1.f));
	return kMouseEventHandled;
}

CMouseEventResult CScrollbar::onMouseUp (CPoint& where, const CButtonState& buttons)
{
	if (!draggingScroller)
		return kMouseEventNotHandled;
	draggingScroller = false;
	endEdit ();
	return kMouseEventHandled;
}

bool CScrollbar::onWheel (const CPoint&, const CMouseWheelAxis&, const float& distance, const CButtonState& buttons)
{
	return scrollByWheel (distance, buttons);
}

} // namespace vgui
