/*
 * Scrolls a large content behind a smaller window by giving an inner container a negative
 * translation, and keeps two scroll bars in step with it. The inner container holds the offset and
 * clamps it; the bars hold only a normalized copy. Bar movements arrive through valueChanged,
 * while programmatic scrolling, focus following and drag ticks go through
 * CScrollView::setScrollOffset, which also writes the bars. Size and style changes run
 * recalculateSubViews, which must size the container before anything derived from its largest
 * offset is computed.
 */
#include "sdk/gui/views/CScrollView.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/frame/CFrame.h"

#include <algorithm>
#include <cmath>

namespace vgui {

CScrollContainer::CScrollContainer (const CRect& size, const CRect& containerSize)
	: CViewContainer (size), containerSize (containerSize)
{
	// Resizing the window onto the content must not resize the views in it.
	setAutosizingEnabled (false);
}

void CScrollContainer::setContainerSize (const CRect& size)
{
	containerSize = size;
	// Setting the unchanged offset again clamps it to the new limits, so shrinking content cannot
	// leave the view scrolled past its end.
	setScrollOffset (offset);
}

CPoint CScrollContainer::getMaxScrollOffset () const
{
	// Content 500 wide in a 200 wide view gives 300. Content that fits gives 0 rather than a
	// negative number, which keeps the clamp range in setScrollOffset valid.
	return {std::max<CCoord> (containerSize.getWidth () - getWidth (), 0.),
			std::max<CCoord> (containerSize.getHeight () - getHeight (), 0.)};
}

void CScrollContainer::setScrollOffset (const CPoint& newOffset)
{
	const auto max = getMaxScrollOffset ();
	CPoint clamped (std::clamp<CCoord> (newOffset.x, 0., max.x), std::clamp<CCoord> (newOffset.y, 0., max.y));
	// The transform is compared too, so that an equal offset is still applied when the transform
	// does not match it.
	if (clamped == offset && getTransform ().dx == -clamped.x && getTransform ().dy == -clamped.y)
		return;
	offset = clamped;
	applyOffset ();
}

void CScrollContainer::applyOffset ()
{
	setTransform (CGraphicsTransform ().translate (-offset.x, -offset.y));
}

CRect CScrollContainer::getVisibleContentRect () const
{
	return CRect (offset.x, offset.y, offset.x + getWidth (), offset.y + getHeight ());
}

void CScrollContainer::setViewSize (const CRect& rect, bool doInvalid)
{
	CViewContainer::setViewSize (rect, doInvalid);
	// A larger view lowers the limit: with content 500 high and offset 300, growing from 200 to
	// 300 high pulls the offset back to 200.
	setScrollOffset (offset);
}

CScrollView::CScrollView (const CRect& size, const CRect& containerSize, int32_t style, CCoord scrollbarWidth,
						  CBitmap* background)
	: CViewContainer (size), containerSize (containerSize), style (style), scrollbarWidth (scrollbarWidth)
{
	if (background)
		setBackground (background);
	sc = new CScrollContainer (CRect (0., 0., size.getWidth (), size.getHeight ()), containerSize);
	// The base class is called explicitly because this class's own addView forwards to sc, which
	// would add the container to itself.
	CViewContainer::addView (sc);
	// During construction this runs CScrollView's own version, never a subclass override, so a
	// subclass with its own layout has to run it again.
	recalculateSubViews ();
}

CScrollView::~CScrollView ()
{
	// The timer's callback captures this, so it must not tick once destruction has begun.
	if (autoDragTimer)
		autoDragTimer->stop ();
	if (hsb && isChild (hsb))
		hsb->setListener (nullptr);
	if (vsb && isChild (vsb))
		vsb->setListener (nullptr);
}

void CScrollView::setStyle (int32_t newStyle)
{
	if (newStyle == style)
		return;
	style = newStyle;
	recalculateSubViews ();
	updateFocusObservation ();
	if (!(style & kAutoDragScrolling))
		dragAutoScrollEnded ();
	invalid ();
}

void CScrollView::setScrollbarWidth (CCoord width)
{
	if (width == scrollbarWidth)
		return;
	scrollbarWidth = width;
	recalculateSubViews ();
	invalid ();
}

void CScrollView::setContainerSize (const CRect& size, bool keepVisibleArea)
{
	CPoint relative;
	// The offset and its limits are read before the layout below, which clamps the offset to the
	// new size. For example, offset 100 of 400 is 0.25, and with a new limit of 800 it becomes
	// 200; with keepVisibleArea it stays 100.
	const auto oldOffset = sc->getScrollOffset ();
	const auto oldMax = sc->getMaxScrollOffset ();
	relative.x = oldMax.x > 0. ? oldOffset.x / oldMax.x : 0.;
	relative.y = oldMax.y > 0. ? oldOffset.y / oldMax.y : 0.;
	containerSize = size;
	recalculateSubViews ();
	if (keepVisibleArea)
		setScrollOffset (oldOffset);
	else
	{
		const auto max = sc->getMaxScrollOffset ();
		setScrollOffset ({relative.x * max.x, relative.y * max.y});
	}
	invalid ();
}

// The slot is passed by reference so that it can be emptied or filled here. An existing bar,
// whether made here or put in by a subclass, is only resized and given the new content size.
void CScrollView::layoutScrollbar (CScrollbar*& bar, bool wanted, const CRect& rect, int32_t tag,
								   CScrollbar::ScrollbarDirection direction, bool contentFits)
{
	// A bar that is no child any more (a subclass took it away) is not ours to touch.
	if (bar && !isChild (bar))
		bar = nullptr;
	if (!wanted)
	{
		if (bar)
			bar->setVisible (false);
		return;
	}
	if (!bar)
	{
		bar = new CScrollbar (rect, this, tag, direction, containerSize);
		bar->setAutosizeFlags (direction == CScrollbar::kHorizontal ? kAutosizeLeft | kAutosizeRight | kAutosizeBottom
																	: kAutosizeTop | kAutosizeRight | kAutosizeBottom);
		CViewContainer::addView (bar);
	}
	else
	{
		bar->setViewSize (rect);
		bar->setMouseableArea (rect);
		bar->setScrollSize (containerSize);
	}
	bar->setVisible (!(style & kAutoHideScrollbars) || !contentFits);
}

void CScrollView::recalculateSubViews ()
{
	// Resizing children below may lead back here; the nested call returns and the running pass
	// finishes the layout.
	if (recalculating)
		return;
	recalculating = true;
	CRect area (0., 0., getWidth (), getHeight ());
	if (drawsFrame ())
		area.inset (1., 1.);
	const bool wantH = (style & kHorizontalScrollbar) != 0;
	const bool wantV = (style & kVerticalScrollbar) != 0;
	// Limited to the bottom edge, so a view shorter than the reserved band gets an empty area
	// instead of an inverted one.
	area.top = std::min (area.top + topSpace, area.bottom);
	CRect client = area;
	// Overlay bars lie on top of the content and take no room from it. Otherwise a framed 200 by
	// 100 view with two 16 wide bars keeps a client area from 1, 1 to 183, 83, and the corner
	// where the bars would meet stays free.
	if (!(style & kOverlayScrollbars))
	{
		if (wantH)
			client.bottom -= scrollbarWidth;
		if (wantV)
			client.right -= scrollbarWidth;
	}
	const CRect hRect (area.left, area.bottom - scrollbarWidth, wantV ? area.right - scrollbarWidth : area.right,
					   area.bottom);
	const CRect vRect (area.right - scrollbarWidth, area.top, area.right,
					   wantH ? area.bottom - scrollbarWidth : area.bottom);
	sc->setViewSize (client);
	sc->setMouseableArea (client);
	sc->setContainerSize (containerSize);
	layoutScrollbar (hsb, wantH, hRect, kHSBTag, CScrollbar::kHorizontal,
					 containerSize.getWidth () <= client.getWidth ());
	layoutScrollbar (vsb, wantV, vRect, kVSBTag, CScrollbar::kVertical,
					 containerSize.getHeight () <= client.getHeight ());
	// One wheel step scrolls the same distance however long the content is.
	const auto max = sc->getMaxScrollOffset ();
	// The increment is a fraction of the bar's range: with 600 pixels to scroll, 60 pixels are
	// 0.1. Without any range it is 0, which also avoids the division.
	if (hsb)
		hsb->setWheelInc (max.x > 0. ? static_cast<float> (kWheelStepPixels / max.x) : 0.f);
	if (vsb)
		vsb->setWheelInc (max.y > 0. ? static_cast<float> (kWheelStepPixels / max.y) : 0.f);
	updateScrollbars ();
	recalculating = false;
}

void CScrollView::updateScrollbars ()
{
	const auto offset = sc->getScrollOffset ();
	const auto max = sc->getMaxScrollOffset ();
	auto set = [] (CScrollbar* bar, CCoord position, CCoord range) {
		const float value = range > 0. ? static_cast<float> (position / range) : 0.f;
		if (bar && bar->getValueNormalized () != value)
		{
			bar->setValueNormalized (value);
			bar->invalid ();
		}
	};
	set (hsb, offset.x, max.x);
	set (vsb, offset.y, max.y);
}

void CScrollView::setScrollOffset (const CPoint& offset)
{
	const auto before = sc->getScrollOffset ();
	sc->setScrollOffset (offset);
	updateScrollbars ();
	// Compared after clamping, so a request beyond the end that moves nothing does not call the
	// hook.
	if (sc->getScrollOffset () != before)
		scrollOffsetChanged ();
}

CPoint CScrollView::getScrollOffset () const
{
	return sc->getScrollOffset ();
}

CRect CScrollView::getVisibleClientRect () const
{
	return sc->getVisibleContentRect ();
}

void CScrollView::makeRectVisible (const CRect& rect)
{
	const auto visible = getVisibleClientRect ();
	auto offset = sc->getScrollOffset ();
	// Right and bottom are handled before left and top, so a rectangle larger than the visible
	// area shows its start. With 0 to 100 visible and a rectangle from 150 to 300, the offset
	// first becomes 200 and is then pulled back to 150.
	if (rect.right > visible.right)
		offset.x += rect.right - visible.right;
	if (rect.left < offset.x)
		offset.x = rect.left;
	if (rect.bottom > visible.bottom)
		offset.y += rect.bottom - visible.bottom;
	if (rect.top < offset.y)
		offset.y = rect.top;
	setScrollOffset (offset);
}

void CScrollView::valueChanged (CControl* control)
{
	const auto max = sc->getMaxScrollOffset ();
	auto offset = sc->getScrollOffset ();
	// Whole pixels, so that the content is never drawn between them.
	if (control == hsb)
		offset.x = std::round (hsb->getValueNormalized () * max.x);
	else if (control == vsb)
		offset.y = std::round (vsb->getValueNormalized () * max.y);
	else
		return;
	const auto before = sc->getScrollOffset ();
	// Goes straight to the container instead of through setScrollOffset, which would write the
	// rounded position back into the bar being moved: 0.333 of 300 scrolls to 100, and the bar
	// would jump to 0.3333.
	sc->setScrollOffset (offset);
	if (sc->getScrollOffset () != before)
		scrollOffsetChanged ();
}

bool CScrollView::addView (CView* view)
{
	return sc->addView (view);
}

bool CScrollView::addView (CView* view, CView* before)
{
	return sc->addView (view, before);
}

bool CScrollView::removeView (CView* view, bool withForget)
{
	// Direct children are the bars, the container and whatever a subclass added itself. A bar's
	// slot is cleared before the removal, which may destroy the bar; the next layout makes a new
	// one if the style still asks for it.
	if (CViewContainer::isChild (view))
	{
		if (view == hsb)
			hsb = nullptr;
		else if (view == vsb)
			vsb = nullptr;
		else if (view == sc)
			return false; // the scroll container stays for the view's whole life
		return CViewContainer::removeView (view, withForget);
	}
	return sc->removeView (view, withForget);
}

bool CScrollView::removeAll (bool withForget)
{
	return sc->removeAll (withForget);
}

void CScrollView::setViewSize (const CRect& rect, bool doInvalid)
{
	// Must be compared before the base call stores the new rectangle. A pure move needs no layout,
	// because the children are placed relative to this view.
	const bool resized = rect.getSize () != getViewSize ().getSize ();
	CViewContainer::setViewSize (rect, doInvalid);
	if (resized)
		recalculateSubViews ();
}

void CScrollView::drawRect (CDrawContext* context, const CRect& updateRect)
{
	CViewContainer::drawRect (context, updateRect);
	if (!drawsFrame ())
		return;
	context->saveGlobalState ();
	context->setDrawMode (kAliasing);
	context->setLineWidth (1.);
	context->setFrameColor (kBlackCColor);
	// Drawn after the children. The half pixel inset centres the line on the outermost pixel, the
	// one recalculateSubViews leaves free.
	auto frameRect = getViewSize ();
	frameRect.inset (0.5, 0.5);
	context->drawRect (frameRect, kDrawStroked);
	context->restoreGlobalState ();
}

void CScrollView::onMouseWheelEvent (MouseWheelEvent& event)
{
	// Views inside (and a bar under the mouse) come first.
	dispatchWheelToChildren (event);
	if (event.consumed)
		return;
	const auto buttons = buttonStateFromEvent (event);
	auto usable = [this] (CScrollbar* bar, int32_t bit) { return bar && (style & bit) && bar->canScroll (); };
	bool handled = false;
	if (event.deltaY != 0.)
	{
		// Vertical wheel movement falls back to the horizontal bar when the vertical one is absent
		// or has nothing to scroll.
		if (usable (vsb, kVerticalScrollbar))
			handled = vsb->scrollByWheel (static_cast<float> (event.deltaY), buttons);
		else if (usable (hsb, kHorizontalScrollbar))
			handled = hsb->scrollByWheel (static_cast<float> (event.deltaY), buttons);
	}
	// The call stands before the "or" so that it runs even when the vertical movement was already
	// handled.
	if (event.deltaX != 0. && usable (hsb, kHorizontalScrollbar))
		handled = hsb->scrollByWheel (static_cast<float> (event.deltaX), buttons) || handled;
	if (handled)
		event.consumed = true;
}

bool CScrollView::attached (CView* parent)
{
	if (!CViewContainer::attached (parent))
		return false;
	// Needs the base call first, since it checks isAttached and getFrame.
	updateFocusObservation ();
	return true;
}

bool CScrollView::removed (CView* parent)
{
	dragAutoScrollEnded ();
	// Unregisters from the remembered frame while still attached, so the frame keeps no pointer to
	// a removed view.
	if (observedFrame)
		observedFrame->unregisterFocusViewObserver (this);
	observedFrame = nullptr;
	return CViewContainer::removed (parent);
}

void CScrollView::updateFocusObservation ()
{
	// Works out which frame should be observed and acts only on a difference, so style changes and
	// attaching can both call it without registering twice.
	auto* wanted = (style & kFollowFocusView) && isAttached () ? getFrame () : nullptr;
	if (wanted == observedFrame)
		return;
	if (observedFrame)
		observedFrame->unregisterFocusViewObserver (this);
	observedFrame = wanted;
	if (observedFrame)
		observedFrame->registerFocusViewObserver (this);
}

void CScrollView::onFocusViewChanged (CFrame*, CView* newFocus, CView*)
{
	if (!newFocus || !sc->isChild (newFocus, true))
		return;
	auto* parent = newFocus->getParentView ();
	if (!parent)
		return;
	// The view's rectangle in content coordinates, through whatever lies between.
	const auto& r = newFocus->getViewSize ();
	CPoint topLeft (r.left, r.top);
	CPoint bottomRight (r.right, r.bottom);
	parent->localToFrame (topLeft);
	parent->localToFrame (bottomRight);
	sc->frameToLocal (topLeft);
	sc->frameToLocal (bottomRight);
	makeRectVisible (CRect (topLeft.x, topLeft.y, bottomRight.x, bottomRight.y));
}

bool CScrollView::dragAutoScroll (const CPoint& where)
{
	// False means only that the style does not ask for auto-scrolling; with it the result is true
	// even while nothing scrolls.
	if (!(style & kAutoDragScrolling))
		return false;
	CPoint local (where);
	frameToLocal (local);
	const auto visible = sc->getViewSize ();
	// Deeper into the margin scrolls faster: 2 pixels a tick at its inner edge, 12 at the border.
	auto axisStep = [] (CCoord pos, CCoord low, CCoord high) -> CCoord {
		if (pos < low || pos > high)
			return 0.;
		// With the low edge at 0 and the margin 20, position 10 gives -(2 + 10 * 10 / 20) = -7.
		// The low edge is tested first and wins where the margins of a narrow area overlap.
		if (pos < low + kAutoDragScrollMargin)
			return -std::round (2. + 10. * (low + kAutoDragScrollMargin - pos) / kAutoDragScrollMargin);
		if (pos > high - kAutoDragScrollMargin)
			return std::round (2. + 10. * (pos - (high - kAutoDragScrollMargin)) / kAutoDragScrollMargin);
		return 0.;
	};
	const bool inside = visible.pointInside (local);
	autoDragStep = inside ? CPoint (axisStep (local.x, visible.left, visible.right),
									axisStep (local.y, visible.top, visible.bottom))
						  : CPoint ();
	if (autoDragStep == CPoint ())
	{
		if (autoDragTimer)
			autoDragTimer->stop ();
		return true;
	}
	auto* frame = getFrame ();
	auto* loop = frame ? frame->getRunLoop () : nullptr;
	if (!loop)
		return true;
	if (!autoDragTimer)
		autoDragTimer = owned (new CVSTGUITimer (
			loop, [this] (CVSTGUITimer*) { autoDragScrollTick (); }, kAutoDragScrollIntervalMs, false));
	else if (autoDragTimer->getRunLoop () != loop)
		autoDragTimer->setRunLoop (loop);
	// A running timer is left alone, so drag movements change the step without restarting the
	// interval.
	if (!autoDragTimer->isRunning ())
		autoDragTimer->start ();
	return true;
}

void CScrollView::autoDragScrollTick ()
{
	const auto before = sc->getScrollOffset ();
	// The sum may exceed the limits; clamping then leaves the offset unchanged, which is how the
	// end is recognised below.
	setScrollOffset (before + autoDragStep);
	// At the end of the content there is nothing more to do until the drag moves.
	if (sc->getScrollOffset () == before && autoDragTimer)
		autoDragTimer->stop ();
}

void CScrollView::dragAutoScrollEnded ()
{
	autoDragStep = {};
	if (autoDragTimer)
		autoDragTimer->stop ();
}

} // namespace vgui
