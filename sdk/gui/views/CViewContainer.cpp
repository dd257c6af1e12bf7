/*
 * Keeps an ordered list of child views, the last one on top, and passes drawing, resizing,
 * attachment and mouse events down to them. Children have their own coordinate space, which starts
 * at the container's top left corner and goes through its transform; toChildSpace and
 * toParentSpace convert at each level. Drawing walks the list forwards, hit testing backwards. A
 * press that a child consumes normally sets mouseDownView, which steers the following moves and
 * the release to that child. Loops that let children draw or handle events run over a copy of the
 * list.
 */
#include "sdk/gui/views/CViewContainer.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/frame/CFrame.h"

#include <algorithm>
#include <type_traits>

namespace vgui {

CViewContainer::CViewContainer (const CRect& size) : CView (size) {}

CViewContainer::CViewContainer (const CViewContainer& other)
	: CView (other), transform (other.transform), backgroundColor (other.backgroundColor),
	  autosizingEnabled (other.autosizingEnabled)
{
	for (const auto& child : other.children)
		if (auto* copy = child->newCopy ())
			addView (copy);
}

CViewContainer::~CViewContainer ()
{
	removeAll ();
}

bool CViewContainer::addView (CView* view)
{
	// Not the virtual one: a subclass that sends views elsewhere (a scroll view into its scroll
	// container) still reaches its own children through CViewContainer::addView.
	return CViewContainer::addView (view, nullptr);
}

bool CViewContainer::addView (CView* view, CView* before)
{
	if (!view || view->getParentView ())
		return false;
	// A container cannot go inside itself.
	for (const CView* v = this; v; v = v->getParentView ())
		if (v == view)
			return false;
	// With a null before, no child matches and the search stops at the end of the list, so the
	// view goes on top.
	auto pos =
		std::find_if (children.begin (), children.end (), [before] (const auto& c) { return c.get () == before; });
	// owned takes over the caller's reference. The false returns above come before this point, so
	// a refused view still belongs to the caller.
	children.insert (pos, owned (view));
	view->setParentView (this);
	if (isAttached ())
		view->attached (this);
	forEachContainerListener ([&] (IViewContainerListener* l) { l->viewContainerViewAdded (this, view); });
	view->invalid ();
	return true;
}

bool CViewContainer::removeView (CView* view, bool withForget)
{
	auto it = std::find_if (children.begin (), children.end (), [view] (const auto& c) { return c.get () == view; });
	if (it == children.end ())
		return false;
	// Takes the reference out of the list, so the view outlives the erase and the listeners below
	// still get a live object. With withForget set, the reference ends with this variable.
	SharedPointer<CView> keep = std::move (*it);
	children.erase (it);
	// mouseDownView is a bare pointer and could dangle if it still named a removed child.
	if (mouseDownView == view)
		mouseDownView = nullptr;
	// The area is repainted through this container, since the view no longer is a child.
	if (view->isVisible ())
		invalidateChildRect (view->getViewSize ());
	// The parent pointer is still set here, so the view and its listeners can reach the frame
	// while it leaves.
	if (view->isAttached ())
		view->removed (this);
	view->setParentView (nullptr);
	forEachContainerListener ([&] (IViewContainerListener* l) { l->viewContainerViewRemoved (this, view); });
	if (!withForget)
		keep.release ();
	return true;
}

bool CViewContainer::removeAll (bool withForget)
{
	auto copy = children;
	for (auto it = copy.rbegin (); it != copy.rend (); ++it)
		removeView (it->get (), withForget);
	return true;
}

bool CViewContainer::changeViewZOrder (CView* view, uint32_t newIndex)
{
	auto it = std::find_if (children.begin (), children.end (), [view] (const auto& c) { return c.get () == view; });
	if (it == children.end ())
		return false;
	auto keep = std::move (*it);
	children.erase (it);
	// The index counts positions after the view was taken out. With A, B, C, moving A to 2 leaves
	// B, C and gives B, C, A; an index of 9 is cut to 2 and does the same.
	newIndex = std::min<uint32_t> (newIndex, static_cast<uint32_t> (children.size ()));
	children.insert (children.begin () + newIndex, std::move (keep));
	forEachContainerListener ([&] (IViewContainerListener* l) { l->viewContainerViewZOrderChanged (this, view); });
	view->invalid ();
	return true;
}

bool CViewContainer::isChild (const CView* view, bool deep) const
{
	for (const auto& child : children)
	{
		if (child.get () == view)
			return true;
		if (deep)
			if (auto* c = child->asViewContainer (); c && c->isChild (view, true))
				return true;
	}
	return false;
}

void CViewContainer::forEachChild (const std::function<void (CView*)>& fn) const
{
	// The copy holds references, so fn may add or remove children; one removed meanwhile is still
	// visited, and one added is not.
	auto copy = children;
	for (const auto& child : copy)
		fn (child.get ());
}

bool CViewContainer::getViewsAt (const CPoint& where, ViewList& views, const GetViewOptions& options) const
{
	auto p = toChildSpace (where);
	auto before = views.size ();
	// Walks from the top child down. A container's hits are added before the container itself, so
	// the deepest view comes first and getViewAt can take the front. A deep search that leaves
	// containers out yields only views that are not containers.
	for (auto it = children.rbegin (); it != children.rend (); ++it)
	{
		CView* child = it->get ();
		if (!options.getIncludeInvisible () && !child->isVisible ())
			continue;
		if (options.getMouseEnabled () && !child->getMouseEnabled ())
			continue;
		if (!child->hitTest (p))
			continue;
		if (auto* container = child->asViewContainer ())
		{
			if (options.getDeep ())
				container->getViewsAt (p, views, options);
			if (options.getIncludeViewContainer ())
				views.push_back (*it);
		}
		else
			views.push_back (*it);
	}
	return views.size () > before;
}

CView* CViewContainer::getViewAt (const CPoint& where, const GetViewOptions& options) const
{
	ViewList views;
	if (!getViewsAt (where, views, options))
		return nullptr;
	return views.front ().get ();
}

void CViewContainer::setTransform (const CGraphicsTransform& t)
{
	if (t == transform)
		return;
	transform = t;
	forEachContainerListener ([&] (IViewContainerListener* l) { l->viewContainerTransformChanged (this); });
	invalid ();
}

CPoint CViewContainer::toChildSpace (const CPoint& where) const
{
	// Takes off the origin first and the transform second, the reverse of toParentSpace. With the
	// view at 10,20 and a scale of 2, the point 110,70 becomes 100,50 and then 50,25.
	CPoint p (where.x - viewSize.left, where.y - viewSize.top);
	if (!transform.isInvariant ())
		transform.inverse ().transform (p);
	return p;
}

CRect CViewContainer::toParentSpace (const CRect& childRect) const
{
	CRect r = childRect;
	transform.transform (r);
	return r.offset (viewSize.left, viewSize.top);
}

void CViewContainer::setBackgroundColor (const CColor& color)
{
	if (color == backgroundColor)
		return;
	backgroundColor = color;
	invalid ();
}

void CViewContainer::drawBackgroundRect (CDrawContext* context, const CRect& rect)
{
	if (auto* bitmap = getDrawBackground ())
	{
		CRect whole (0., 0., getWidth (), getHeight ());
		bitmap->draw (context, whole);
	}
	else if (backgroundColor.alpha > 0)
	{
		context->setFillColor (backgroundColor);
		context->drawRect (rect, kDrawFilled);
	}
}

void CViewContainer::invalidateChildRect (const CRect& childRect)
{
	// What lies outside this container is cut off before the request climbs. In a container at
	// 10,10,110,110 without a transform, the child rectangle 90,90,130,130 becomes 100,100,140,140
	// and is cut to 100,100,110,110.
	auto r = toParentSpace (childRect);
	r.bound (viewSize);
	if (!r.isEmpty ())
		invalidRect (r);
}

void CViewContainer::draw (CDrawContext* context)
{
	drawRect (context, viewSize);
}

void CViewContainer::drawRect (CDrawContext* context, const CRect& updateRect)
{
	CRect area = updateRect;
	area.bound (viewSize);
	if (area.isEmpty ())
		return;
	CDrawContext::Transform origin (*context, CGraphicsTransform ().translate (viewSize.left, viewSize.top));
	// From here on area is in local coordinates, like the context. With the view at 10,10,110,60
	// and an update of 0,0,50,50, area is first 10,10,50,50 and now 0,0,40,40.
	area.offset (-viewSize.left, -viewSize.top);
	context->saveGlobalState ();
	CRect clip;
	context->getClipRect (clip);
	area.bound (clip);
	context->setClipRect (area);
	drawBackgroundRect (context, area);
	{
		// The background is drawn without the transform, the children with it. The inner block
		// ends the transform's scope before the state is restored.
		CDrawContext::Transform childTransform (*context, transform);
		auto childArea = transform.inverse ().transformed (area);
		auto copy = children;
		for (const auto& child : copy)
		{
			if (!child->isVisible () || !child->checkUpdate (childArea))
				continue;
			CRect childClip = child->getViewSize ();
			childClip.bound (childArea);
			if (childClip.isEmpty ())
				continue;
			context->saveGlobalState ();
			context->setClipRect (childClip);
			// Alpha multiplies down the tree: a child at 0.5 in a container drawn at 0.5 is
			// painted at 0.25.
			context->setGlobalAlpha (context->getGlobalAlpha () * child->getAlphaValue ());
			child->drawRect (context, childClip);
			context->restoreGlobalState ();
		}
	}
	context->restoreGlobalState ();
	setDirty (false);
}

void CViewContainer::setViewSize (const CRect& rect, bool doInvalid)
{
	auto oldSize = viewSize;
	CView::setViewSize (rect, doInvalid);
	// A pure move leaves the children alone, since their coordinates start at the container's
	// corner. This has to follow CView::setViewSize, because applyAutosize reads the new size from
	// viewSize.
	if (autosizingEnabled && oldSize.getSize () != rect.getSize ())
		applyAutosize (oldSize);
}

void CViewContainer::applyAutosize (const CRect& oldSize)
{
	// The change measured in the children's coordinates, which a transform may scale.
	auto oldChild = childSpaceSize (oldSize);
	auto newChild = childSpaceSize (viewSize);
	auto dw = newChild.getWidth () - oldChild.getWidth ();
	auto dh = newChild.getHeight () - oldChild.getHeight ();
	forEachChild ([&] (CView* child) {
		auto flags = child->getAutosizeFlags ();
		auto r = child->getViewSize ();
		// The right flag alone moves a child, left and right together stretch it. When the width
		// grows from 100 to 150, dw is 50: a child at 60..90 goes to 110..140 with right alone,
		// and one at 10..90 to 10..140 with both. Bottom and top work the same way.
		if (flags & kAutosizeRight)
		{
			r.right += dw;
			if (!(flags & kAutosizeLeft))
				r.left += dw;
		}
		if (flags & kAutosizeBottom)
		{
			r.bottom += dh;
			if (!(flags & kAutosizeTop))
				r.top += dh;
		}
		if (r != child->getViewSize ())
			child->setViewSize (r);
	});
}

CRect CViewContainer::childSpaceSize (const CRect& size) const
{
	CRect r (0., 0., size.getWidth (), size.getHeight ());
	return transform.inverse ().transform (r);
}

CPoint& CViewContainer::localToFrame (CPoint& point) const
{
	transform.transform (point);
	point.offset (viewSize.left, viewSize.top);
	return CView::localToFrame (point);
}

CPoint& CViewContainer::frameToLocal (CPoint& point) const
{
	// Goes from the outside in: the parents first bring the point into the space this container
	// lies in, then its own origin and transform are taken off.
	CView::frameToLocal (point);
	point = toChildSpace (point);
	return point;
}

bool CViewContainer::attached (CView* parent)
{
	if (!CView::attached (parent))
		return false;
	// The container already counts as attached, so a child added by a listener was attached in
	// addView and this second call does nothing. The parent check skips a child that an earlier
	// callback took out.
	forEachChild ([this] (CView* child) {
		if (child->getParentView () == this)
			child->attached (this);
	});
	return true;
}

bool CViewContainer::removed (CView* parent)
{
	if (!isAttached ())
		return false;
	// Tracking ends with attachment. The children leave first, while this container still counts
	// as attached.
	mouseDownView = nullptr;
	forEachChild ([this] (CView* child) { child->removed (this); });
	return CView::removed (parent);
}

void CViewContainer::endMouseTracking ()
{
	auto* tracked = std::exchange (mouseDownView, nullptr);
	if (auto* container = tracked ? tracked->asViewContainer () : nullptr)
		container->endMouseTracking ();
}

bool CViewContainer::takesMouseAt (const CView* child, const CPoint& childPoint, const CButtonState& buttons) const
{
	// The parent check matters to callers that walk a copy of the list: a child removed by an
	// earlier handler is skipped. hitTest is not const, hence the cast.
	return child->getParentView () == this && acceptsMouseFor (child) && child->getMouseEnabled () &&
		   child->isVisible () && const_cast<CView*> (child)->hitTest (childPoint, buttons);
}

CView* CViewContainer::mouseTargetAt (const CPoint& childPoint, const CButtonState& buttons) const
{
	for (auto it = children.rbegin (); it != children.rend (); ++it)
		if (takesMouseAt (*it, childPoint, buttons))
			return *it;
	return nullptr;
}

bool CViewContainer::mouseChainAt (const CPoint& where, const CButtonState& buttons, ViewList& chain) const
{
	auto p = toChildSpace (where);
	for (auto it = children.rbegin (); it != children.rend (); ++it)
	{
		if (!takesMouseAt (*it, p, buttons))
			continue;
		chain.push_back (*it);
		if (auto* container = (*it)->asViewContainer ())
		{
			// A transparent container with no target under the point is taken back out and the
			// views below it are tried; an opaque one stays as the end of the chain. A failed
			// inner call leaves chain as it was, so pop_back removes exactly this container.
			if (!container->mouseChainAt (p, buttons, chain) && (*it)->getTransparency ())
			{
				chain.pop_back ();
				continue;
			}
		}
		return true;
	}
	return false;
}

void CViewContainer::onMouseDownEvent (MouseDownEvent& event)
{
	// The classic onMouseDown gets just a point and buttons; pendingEvent lets it start from the
	// full event. The previous value is put back so that a nested dispatch does not disturb an
	// outer one.
	auto* previous = std::exchange (pendingEvent, &event);
	CView::onMouseDownEvent (event);
	pendingEvent = previous;
}

void CViewContainer::onMouseMoveEvent (MouseMoveEvent& event)
{
	auto* previous = std::exchange (pendingEvent, &event);
	CView::onMouseMoveEvent (event);
	pendingEvent = previous;
}

void CViewContainer::onMouseUpEvent (MouseUpEvent& event)
{
	auto* previous = std::exchange (pendingEvent, &event);
	CView::onMouseUpEvent (event);
	pendingEvent = previous;
}

void CViewContainer::onMouseWheelEvent (MouseWheelEvent& event)
{
	// The children get the event whole, with both axes, before CView splits it into classic calls.
	// pendingWheel then makes onWheel answer false, or the children would receive the same turn
	// again.
	dispatchWheelToChildren (event);
	if (event.consumed)
		return;
	// The classic handler of a subclass may take it; the children have had their turn.
	auto* previous = std::exchange (pendingWheel, &event);
	CView::onMouseWheelEvent (event);
	pendingWheel = previous;
}

namespace {

// The event a classic call forwards: the new-style event that led to it when there is one, so
// that click count and time survive, with the call's position and buttons.
template <typename EventT>
EventT forwardedEvent (MouseDownUpMoveEvent* pending, const CPoint& where, const CButtonState& buttons)
{
	EventT e;
	// The type must match before the cast. A classic call made directly, with no pending event,
	// starts from a default event.
	if (pending && pending->type == e.type)
		e = static_cast<EventT&> (*pending);
	e.consumed = false;
	e.ignoreFollowUpMoveAndUpEvents (false);
	e.mousePosition = where;
	auto clickCount = e.clickCount;
	applyButtonState (buttons, e);
	if (pending && pending->type == e.type)
		e.clickCount = clickCount;
	return e;
}

} // namespace

CMouseEventResult CViewContainer::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	auto e = forwardedEvent<MouseDownEvent> (pendingEvent, where, buttons);
	dispatchDownToChildren (e);
	return mouseResultFromEvent (e);
}

CMouseEventResult CViewContainer::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
	auto e = forwardedEvent<MouseMoveEvent> (pendingEvent, where, buttons);
	dispatchMoveOrUpToChildren (e);
	return mouseResultFromEvent (e);
}

CMouseEventResult CViewContainer::onMouseUp (CPoint& where, const CButtonState& buttons)
{
	auto e = forwardedEvent<MouseUpEvent> (pendingEvent, where, buttons);
	dispatchMoveOrUpToChildren (e);
	return mouseResultFromEvent (e);
}

CMouseEventResult CViewContainer::onMouseCancel ()
{
	// Tracking is cleared before the child is called, and the reference keeps the child alive
	// while it handles the cancel.
	auto target = shared (std::exchange (mouseDownView, nullptr));
	if (!target)
		return kMouseEventNotHandled;
	MouseCancelEvent e;
	target->dispatchEvent (e);
	return e.consumed ? kMouseEventHandled : kMouseEventNotHandled;
}

bool CViewContainer::onWheel (const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
							  const CButtonState& buttons)
{
	// Here the call came through onMouseWheelEvent, which has already asked the children. A direct
	// call goes on and builds an event with a single axis.
	if (pendingWheel)
		return false;
	MouseWheelEvent e;
	e.mousePosition = where;
	e.modifiers = modifiersFromButtonState (buttons);
	if (buttons & kMouseWheelInverted)
		e.flags |= MouseWheelEvent::DirectionInvertedFromDevice;
	(axis == kMouseWheelAxisX ? e.deltaX : e.deltaY) = distance;
	dispatchWheelToChildren (e);
	return e.consumed;
}

template <typename EventT>
SharedPointer<CView> CViewContainer::offerToChildren (EventT& event)
{
	auto p = toChildSpace (event.mousePosition);
	auto buttons = buttonStateFromEvent (event);
	auto copy = children;
	for (auto it = copy.rbegin (); it != copy.rend (); ++it)
	{
		if (!takesMouseAt (*it, p, buttons))
			continue;
		// Each child gets its own copy in child coordinates, so one that declines cannot alter
		// what the next one sees.
		EventT e (event);
		e.consumed = false;
		e.mousePosition = p;
		if constexpr (std::is_base_of_v<MouseDownUpMoveEvent, EventT>)
			e.ignoreFollowUpMoveAndUpEvents (false);
		// A press on a view that wants the keyboard focus gives it the focus first.
		if (e.type == EventType::MouseDown && (*it)->wantsFocus ())
			if (auto* frame = getFrame ())
				frame->setFocusView (*it);
		(*it)->dispatchEvent (e);
		if (!e.consumed)
		{
			// Only a transparent view lets what it did not handle through to the views below.
			if (!(*it)->getTransparency ())
				return nullptr;
			continue;
		}
		event.consumed = true;
		if constexpr (std::is_base_of_v<MouseDownUpMoveEvent, EventT>)
			event.ignoreFollowUpMoveAndUpEvents (e.ignoreFollowUpMoveAndUpEvents ());
		return *it;
	}
	return nullptr;
}

void CViewContainer::dispatchDownToChildren (MouseDownEvent& event)
{
	// A new press drops whatever was tracked, even when no child takes it. A child can consume the
	// press without being tracked by setting the ignore flag.
	mouseDownView = nullptr;
	auto child = offerToChildren (event);
	// A view that removed itself while handling the press is not tracked.
	if (child && !event.ignoreFollowUpMoveAndUpEvents () && child->getParentView () == this)
		mouseDownView = child;
}

void CViewContainer::dispatchMoveOrUpToChildren (MouseDownUpMoveEvent& event)
{
	auto p = toChildSpace (event.mousePosition);
	// While tracking, moves and the release go to the pressed child even when the mouse is outside
	// it. Otherwise a move goes to the child under the mouse and a release goes to none.
	bool tracking = mouseDownView != nullptr;
	SharedPointer<CView> target;
	if (tracking)
		target = shared (mouseDownView);
	else if (event.type == EventType::MouseMove)
		target = shared (mouseTargetAt (p, buttonStateFromEvent (event)));
	// Cleared before the release is delivered, so tracking that the handler starts anew is not
	// wiped afterwards.
	if (event.type == EventType::MouseUp)
		mouseDownView = nullptr;
	if (!target)
		return;

	// The generic parameter copies the event as its real class, which the casts in dispatchEvent
	// depend on.
	auto forward = [&] (auto e) {
		e.consumed = false;
		e.ignoreFollowUpMoveAndUpEvents (false);
		e.mousePosition = p;
		target->dispatchEvent (e);
		event.consumed = e.consumed;
		event.ignoreFollowUpMoveAndUpEvents (e.ignoreFollowUpMoveAndUpEvents ());
	};
	if (event.type == EventType::MouseMove)
		forward (static_cast<MouseMoveEvent&> (event));
	else
		forward (static_cast<MouseUpEvent&> (event));

	// A tracked child can end tracking by consuming a move with the ignore flag set. The pointer
	// is compared again because the handler may have changed what is tracked.
	if (tracking && event.type == EventType::MouseMove && event.consumed && event.ignoreFollowUpMoveAndUpEvents () &&
		mouseDownView == target.get ())
		mouseDownView = nullptr;
}

void CViewContainer::dispatchWheelToChildren (MouseWheelEvent& event)
{
	offerToChildren (event);
}

} // namespace vgui
