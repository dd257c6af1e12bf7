/*
 * Runs the root of a view tree between a platform window and its views. An event goes to a running
 * drag first, then to the keyboard hooks or mouse observers, then to the views, and work queued
 * meanwhile runs once the outermost event has ended. Hovered views, focus, modal sessions and
 * animations refer to views, so onViewRemoved clears a leaving view out of them. Size and zoom
 * changes ask the editor first and then pass through applySize. Drags need an open frame, and
 * close ends by releasing the creation reference.
 */
#include "sdk/gui/frame/CFrame.h"

#include "sdk/gui/dnd/InFrameDragSession.h"
#include "sdk/gui/frame/CTooltipSupport.h"

#include "sdk/gui/animation/Animator.h"
#include "sdk/gui/draw/CDrawContext.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace vgui {
namespace {

std::mutex factoryMutex;
// Built on first use, so a factory can be registered during the static initialisation of another
// source file.
std::map<PlatformType, CFrame::PlatformFrameFactory>& factories ()
{
	static std::map<PlatformType, CFrame::PlatformFrameFactory> map;
	return map;
}

bool contains (const ViewList& list, const CView* view)
{
	return std::any_of (list.begin (), list.end (), [view] (const auto& v) { return v.get () == view; });
}

// The view itself or one of its ancestors is ancestor.
bool isSameOrInside (const CView* view, const CView* ancestor)
{
	for (auto* v = view; v; v = v->getParentView ())
		if (v == ancestor)
			return true;
	return false;
}

// Window sizes are whole pixels, truncated toward zero; the tolerance keeps 813.9999999 at 814.
CCoord wholePixels (CCoord size)
{
	return std::floor (size + 1e-6);
}

// Walks the tree in pre-order, so a container comes before its children. A hidden or
// mouse-disabled view takes its whole subtree out of the Tab order.
void collectFocusable (CView* view, std::vector<CView*>& out)
{
	if (!view->isVisible () || !view->getMouseEnabled ())
		return;
	if (view->wantsFocus ())
		out.push_back (view);
	if (auto* container = view->asViewContainer ())
		container->forEachChild ([&] (CView* child) { collectFocusable (child, out); });
}

} // namespace

// The position of size is dropped: the frame starts at 0, 0. At zoom 1 the unzoomed size equals
// the window size.
CFrame::CFrame (const CRect& size, VSTGUIEditorInterface* editor)
	: CViewContainer (CRect (0., 0., size.getWidth (), size.getHeight ())), editor (editor), baseSize (size.getSize ())
{}

CFrame::~CFrame ()
{
	// Released without close(): the views leave while the frame can still hear them go.
	tooltipSupport = nullptr;
	// The session is moved out first, so the member is already null while abandon runs.
	if (auto session = std::move (dragSession))
		session->abandon ();
	modalSessions.clear ();
	// Cleared directly, not through setFocusView, so no looseFocus or observer call happens during
	// destruction.
	focusView = nullptr;
	if (isAttached ())
		removed (nullptr);
	removeAll ();
	hoveredViews.clear ();
	if (animator)
		animator = nullptr;
	if (platformFrame)
		platformFrame->onFrameClosed ();
}

void CFrame::registerPlatformFrameFactory (PlatformType type, PlatformFrameFactory factory)
{
	std::lock_guard<std::mutex> lock (factoryMutex);
	factories ()[type] = std::move (factory);
}

bool CFrame::open (void* parent, PlatformType type, IPlatformFrameConfig* config)
{
	if (platformFrame)
		return false;
	PlatformFrameFactory factory;
	{
		std::lock_guard<std::mutex> lock (factoryMutex);
		auto it = factories ().find (type);
		if (it == factories ().end ())
			return false;
		// Copied so that the factory runs without the lock; one that registers another factory
		// would otherwise deadlock on the mutex.
		factory = it->second;
	}
	auto platform = factory (this, viewSize, parent, config);
	return platform && openWithPlatformFrame (std::move (platform));
}

bool CFrame::openWithPlatformFrame (SharedPointer<IPlatformFrame> platform)
{
	if (platformFrame || !platform)
		return false;
	// Set before attached, so that code running while the views join already sees an open frame.
	platformFrame = std::move (platform);
	attached (nullptr);
	invalid ();
	return true;
}

void CFrame::close ()
{
	closing = true;
	tooltipSupport = nullptr;
	if (auto session = std::move (dragSession))
		session->abandon ();
	// Innermost first, the only order endModalViewSession accepts; each call pops one session, so
	// the loop ends.
	while (!modalSessions.empty ())
		endModalViewSession (modalSessions.back ().id);
	// Done while the views are still attached, so the focus view hears looseFocus before it
	// leaves.
	setFocusView (nullptr);
	if (isAttached ())
		removed (nullptr);
	removeAll ();
	hoveredViews.clear ();
	animator = nullptr;
	runLoop = nullptr;
	if (platformFrame)
	{
		platformFrame->onFrameClosed ();
		platformFrame = nullptr;
	}
	closing = false;
	// May destroy the frame, so nothing may touch a member after it.
	forget ();
}

bool CFrame::setSize (CCoord width, CCoord height)
{
	width = wholePixels (width);
	height = wholePixels (height);
	CRect newSize (0., 0., width, height);
	// An unchanged size succeeds without asking the editor.
	if (newSize == viewSize)
		return true;
	if (width <= 0. || height <= 0.)
		return false;
	if (editor && !editor->beforeSizeChange (newSize, viewSize))
		return false;
	// Taken from the truncated size: a width of 900.7 at zoom 1.5 becomes 900 in the window and
	// 600 unzoomed.
	baseSize = {width / zoom, height / zoom};
	applySize (newSize);
	return true;
}

bool CFrame::setZoom (double newZoom)
{
	// Written as a negated test so that NaN, which compares false with everything, is refused as
	// well.
	if (!(newZoom > 0.) || !std::isfinite (newZoom))
		return false;
	if (newZoom == zoom)
		return true;
	// Computed from the unzoomed size, so truncation does not add up over several zooms. A base
	// width of 333 gives 499 at zoom 1.5 and 333 again at zoom 1.
	CRect newSize (0., 0., wholePixels (baseSize.x * newZoom), wholePixels (baseSize.y * newZoom));
	// A small zoom can truncate to nothing: 400 at 0.001 is 0.4, which becomes 0.
	if (newSize.isEmpty ())
		return false;
	if (editor && !editor->beforeSizeChange (newSize, viewSize))
		return false;
	zoom = newZoom;
	// The children keep their unzoomed layout: only the mapping changes.
	auto autosizing = getAutosizingEnabled ();
	// Otherwise the children would be resized along with the frame and then scaled by the
	// transform on top of that.
	setAutosizingEnabled (false);
	setTransform (CGraphicsTransform ().scale (zoom, zoom));
	applySize (newSize);
	setAutosizingEnabled (autosizing);
	return true;
}

void CFrame::applySize (const CRect& newSize)
{
	if (platformFrame)
		platformFrame->setSize (newSize);
	// Must come before invalid, because invalidRect clips to viewSize: with the old size, the area
	// gained by growing would not be repainted.
	setViewSize (newSize, true);
	invalid ();
}

void CFrame::doAfterEventProcessing (std::function<void ()> fn)
{
	if (!fn)
		return;
	// The queue is emptied only when the outermost event ends, so a function queued in a nested
	// event waits for the outer one too.
	if (inEventProcessing ())
		afterEventFunctions.push_back (std::move (fn));
	else
		fn ();
}

void CFrame::runAfterEventFunctions ()
{
	while (!afterEventFunctions.empty ())
	{
		// Moved out before running, because a function may send a new event that queues more, and
		// growing the vector being iterated would invalidate the loop.
		auto batch = std::move (afterEventFunctions);
		afterEventFunctions.clear ();
		for (auto& fn : batch)
			fn ();
	}
}

CButtonState CFrame::getCurrentMouseButtons () const
{
	CButtonState buttons;
	if (platformFrame && platformFrame->getCurrentMouseButtons (buttons))
		return buttons;
	return lastButtons;
}

// The result tells the source: true for the platform's position, false for the last event's, which
// is still written to where.
bool CFrame::getCurrentMouseLocation (CPoint& where) const
{
	if (platformFrame && platformFrame->getCurrentMousePosition (where))
		return true;
	where = lastMousePosition;
	return false;
}

CView* CFrame::getMouseDownView () const
{
	// The base class knows only the child tracked directly by this container. From there the loop
	// descends until it reaches a leaf or a container that tracks no child of its own.
	CView* view = CViewContainer::getMouseDownView ();
	while (view)
	{
		auto* container = view->asViewContainer ();
		auto* inner = container ? container->getMouseDownView () : nullptr;
		if (!inner)
			break;
		view = inner;
	}
	return view;
}

void CFrame::setFocusView (CView* view)
{
	if (view == focusView)
		return;
	// A view that is not attached to this frame is ignored and the present focus stays.
	if (view && (!view->isAttached () || view->getFrame () != this))
		return;
	// The reference keeps the old view alive through its callbacks and until the observers have
	// been told.
	SharedPointer<CView> old = shared (focusView);
	if (old && focusDrawing)
		invalidRect (focusRect ());
	// Cleared after the old rectangle was invalidated, since focusRect reads it, and before the
	// callbacks, so that a focus set by one of them shows up in the test below.
	focusView = nullptr;
	if (old)
	{
		old->looseFocus ();
		old->forEachViewListener ([&] (IViewListener* l) { l->viewLostFocus (old); });
	}
	// A view may move the focus elsewhere while losing it.
	if (focusView)
		return;
	focusView = view;
	if (view)
	{
		SharedPointer<CView> keep (view);
		view->takeFocus ();
		view->forEachViewListener ([&] (IViewListener* l) { l->viewTookFocus (view); });
		if (focusDrawing && focusView)
			invalidRect (focusRect ());
	}
	// Only a change that still holds is told.
	if (focusView == view)
		focusViewObservers.forEach ([&] (IFocusViewObserver* o) { o->onFocusViewChanged (this, view, old.get ()); });
}

bool CFrame::advanceNextFocusView (CView* oldFocus, bool reverse)
{
	std::vector<CView*> candidates;
	// A modal session confines the Tab order to its view and what lies inside it.
	if (auto* modal = getModalView ())
		collectFocusable (modal, candidates);
	else
		forEachChild ([&] (CView* child) { collectFocusable (child, candidates); });
	if (candidates.empty ())
		return false;
	auto it = std::find (candidates.begin (), candidates.end (), oldFocus);
	size_t index;
	// An old focus that is null or no longer focusable starts at the first view, or at the last
	// one in reverse.
	if (it == candidates.end ())
		index = reverse ? candidates.size () - 1 : 0;
	else
	{
		auto pos = static_cast<size_t> (it - candidates.begin ());
		// Adding size - 1 instead of subtracting 1 keeps the unsigned index from wrapping: with
		// three candidates, reverse from 0 gives (0 + 2) % 3 = 2, and forward from 2 gives 3 % 3 =
		// 0.
		index = reverse ? (pos + candidates.size () - 1) % candidates.size () : (pos + 1) % candidates.size ();
	}
	setFocusView (candidates[index]);
	return true;
}

void CFrame::setFocusDrawingEnabled (bool state)
{
	if (state == focusDrawing)
		return;
	if (focusView)
		invalidRect (focusRect ());
	focusDrawing = state;
}

void CFrame::setFocusColor (const CColor& color)
{
	focusColor = color;
	if (focusDrawing && focusView)
		invalidRect (focusRect ());
}

void CFrame::setFocusWidth (CCoord width)
{
	// focusRect depends on the width, so both the old and the new rectangle are repainted; either
	// one alone would miss the outer edge when the width shrinks or grows.
	if (focusDrawing && focusView)
		invalidRect (focusRect ());
	focusWidth = width;
	if (focusDrawing && focusView)
		invalidRect (focusRect ());
}

CRect CFrame::focusRect () const
{
	if (!focusView)
		return {};
	auto size = focusView->getViewSize ();
	auto topLeft = size.getTopLeft ();
	auto bottomRight = size.getBottomRight ();
	focusView->localToFrame (topLeft);
	focusView->localToFrame (bottomRight);
	CRect r (topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
	// A transform can swap the corners, so they are put in order before the rectangle grows by the
	// focus width.
	r.normalize ();
	return r.extend (focusWidth, focusWidth);
}

void CFrame::drawFocus (CDrawContext* context)
{
	if (!focusDrawing || !focusView || !focusView->isVisible ())
		return;
	auto r = focusRect ();
	// focusRect is larger than the view by the full width, so half is taken back: at width 2 the
	// path runs 1 outside the view, and a stroke centred on it covers 0 to 2, within the rectangle
	// that gets invalidated.
	r.inset (focusWidth / 2., focusWidth / 2.);
	context->saveGlobalState ();
	context->setFrameColor (focusColor);
	context->setLineWidth (focusWidth);
	context->drawRect (r, kDrawStroked);
	context->restoreGlobalState ();
}

void CFrame::setCursor (CCursorType type)
{
	cursor = type;
	if (platformFrame)
		platformFrame->setMouseCursor (type);
}

void CFrame::enableTooltips (bool state, uint32_t delayTimeMs)
{
	tooltips = state;
	tooltipDelay = delayTimeMs;
	// Enabling again replaces the support object so that the new delay applies; disabling also
	// drops one that showTooltip made.
	tooltipSupport = state ? std::make_unique<CTooltipSupport> (this, delayTimeMs) : nullptr;
}

void CFrame::showTooltip (const CRect& rect, const std::string& text)
{
	// Made on demand without setting tooltips, so hovering still shows nothing while tooltips are
	// disabled.
	if (!tooltipSupport)
		tooltipSupport = std::make_unique<CTooltipSupport> (this, tooltipDelay);
	tooltipSupport->showTooltip (rect, text);
}

void CFrame::hideTooltip ()
{
	if (tooltipSupport)
		tooltipSupport->hideTooltip ();
}

std::optional<ModalViewSessionID> CFrame::beginModalViewSession (CView* view)
{
	if (!view)
		return std::nullopt;
	if (view->getParentView () != this)
	{
		// A view that sits in another container is refused, not moved.
		if (view->getParentView () || !addView (view))
			return std::nullopt;
	}
	auto id = nextModalID++;
	modalSessions.push_back ({id, view});
	// Views outside the session stop being hovered at the next move.
	return id;
}

bool CFrame::endModalViewSession (ModalViewSessionID id)
{
	if (modalSessions.empty () || modalSessions.back ().id != id)
		return false;
	auto* view = modalSessions.back ().view;
	// Popped before the view is removed, so onViewRemoved no longer finds this session and the one
	// below is already in force.
	modalSessions.pop_back ();
	if (view->getParentView () == this)
		removeView (view);
	return true;
}

CView* CFrame::getModalView () const
{
	return modalSessions.empty () ? nullptr : modalSessions.back ().view;
}

bool CFrame::acceptsMouseFor (const CView* child) const
{
	return modalSessions.empty () || child == modalSessions.back ().view;
}

void CFrame::setRunLoop (IRunLoopService* newRunLoop)
{
	if (newRunLoop == runLoop.get ())
		return;
	// The animator was made for the old run loop, so it goes first; getAnimator makes a new one
	// when next asked.
	animator = nullptr;
	runLoop = shared (newRunLoop);
}

Animation::Animator* CFrame::getAnimator ()
{
	if (!animator && runLoop)
		animator = makeOwned<Animation::Animator> (runLoop.get ());
	return animator;
}

void CFrame::invalidRect (const CRect& rect)
{
	if (postInvalidToUIThread (rect))
		return;
	if (!platformFrame || !hasViewFlag (kViewVisible))
		return;
	auto r = toDevicePixels (rect);
	// Clipped after rounding, because growing outward can pass the window's edge.
	r.bound (viewSize);
	if (!r.isEmpty ())
		platformFrame->invalidRect (r);
}

CRect CFrame::toDevicePixels (const CRect& rect) const
{
	const double scale = platformFrame ? platformFrame->getScaleFactor () : 1.;
	// A little slack keeps edges that are whole pixels up to rounding noise where they are.
	constexpr double slack = 1e-6;
	// At scale 1.5 a left edge of 10.2 is 15.3 device pixels, which floors to 15 and gives 10; a
	// right edge of 20.1 is 30.15, which rounds up to 31 and gives about 20.67. Normalised first,
	// since floor belongs on the smaller edge and ceil on the larger.
	CRect r = CRect (rect).normalize ();
	r.left = std::floor (r.left * scale + slack) / scale;
	r.top = std::floor (r.top * scale + slack) / scale;
	r.right = std::ceil (r.right * scale - slack) / scale;
	r.bottom = std::ceil (r.bottom * scale - slack) / scale;
	return r;
}

void CFrame::onViewAttached (CView* view)
{
	if (view != this && addedRemovedObserver)
		addedRemovedObserver->onViewAdded (this, view);
}

void CFrame::onViewRemoved (CView* view)
{
	if (view == this)
		return;
	if (focusView == view)
		setFocusView (nullptr);
	// Erased without an exit event. updateHoveredViews relies on this to notice views that left
	// during its callbacks.
	hoveredViews.erase (std::remove_if (hoveredViews.begin (), hoveredViews.end (),
										[view] (const auto& v) { return v.get () == view; }),
						hoveredViews.end ());
	// Sessions hold plain pointers, so a view that leaves by any other way takes its session
	// along, at whatever depth it lies.
	modalSessions.erase (std::remove_if (modalSessions.begin (), modalSessions.end (),
										 [view] (const ModalSession& s) { return s.view == view; }),
						 modalSessions.end ());
	if (animator)
		animator->removeAnimations (view);
	if (addedRemovedObserver)
		addedRemovedObserver->onViewRemoved (this, view);
}

void CFrame::platformDrawRect (CDrawContext* context, const CRect& rect)
{
	// Keeps the frame alive if drawing code releases it.
	SharedPointer<CFrame> keep (this);
	auto area = toDevicePixels (rect);
	context->saveGlobalState ();
	context->setClipRect (area);
	// Whatever was there goes first: a frame without a background must not keep removed views.
	context->clearRect (area);
	drawRect (context, area);
	// Drawn last, so the focus ring lies on top of the views.
	drawFocus (context);
	context->restoreGlobalState ();
}

void CFrame::platformOnEvent (Event& event)
{
	// A handler may close the frame, which releases the creation reference; this one keeps the
	// members valid until the end.
	SharedPointer<CFrame> keep (this);
	++eventDepth;
	// False means the drag left the event alone, as it does for keys other than Escape, and normal
	// dispatch goes on.
	if (dragSession && dispatchToDragSession (event))
		;
	else if (isKeyboardEvent (event))
		dispatchKeyboardEvent (static_cast<KeyboardEvent&> (event));
	else if (isMouseEvent (event))
		dispatchMouseEvent (event);
	if (--eventDepth == 0)
		runAfterEventFunctions ();
}

bool CFrame::doDrag (const DragDescription& description, const SharedPointer<IDragCallback>& callback)
{
	if (dragSession || !isOpen () || closing || !description.data)
		return false;
	dragSession = std::make_unique<InFrameDragSession> (this, description, callback);
	dragSession->start (lastMousePosition, lastModifiers);
	// The press that started the drag is over for the views: the tracked one hears a cancel
	// once the event that started the drag has been dispatched.
	doAfterEventProcessing ([this] {
		// Sent straight to the views: through platformOnEvent the new drag session would take this
		// cancel as its own and end.
		MouseCancelEvent cancel;
		dispatchEvent (cancel);
		endMouseTracking ();
	});
	return true;
}

bool CFrame::dispatchToDragSession (Event& event)
{
	// The session may end here; it stays alive until this returns.
	auto finish = [this] { return std::unique_ptr<InFrameDragSession> (std::move (dragSession)); };
	if (auto* key = isKeyboardEvent (event) ? static_cast<KeyboardEvent*> (&event) : nullptr)
	{
		if (key->type == EventType::KeyDown && key->virt == VirtualKey::Escape)
		{
			event.consumed = true;
			// The member is already empty when cancel runs, so code called from it finds no
			// running drag and may start another.
			finish ()->cancel ();
			return true;
		}
		return false;
	}
	auto* mouse = asMouseEvent (event);
	if (mouse)
	{
		// Recorded here too, because dispatchMouseEvent does not run for events the drag takes.
		lastMousePosition = mouse->mousePosition;
		lastModifiers = mouse->modifiers;
	}
	switch (event.type)
	{
		case EventType::MouseMove:
			dragSession->move (mouse->mousePosition, mouse->modifiers);
			break;
		case EventType::MouseUp:
			finish ()->release (mouse->mousePosition, mouse->modifiers);
			break;
		case EventType::MouseCancel:
			finish ()->cancel ();
			break;
		default:
			break; // presses, wheel, enter and exit do nothing while dragging
	}
	event.consumed = true;
	return true;
}

void CFrame::platformOnActivate (bool state)
{
	if (!state && focusView)
		invalidRect (focusRect ());
}

void CFrame::platformScaleFactorChanged (double)
{
	// The new factor is not stored: toDevicePixels asks the platform frame each time, so a full
	// repaint is enough.
	invalid ();
}

void CFrame::dispatchMouseEvent (Event& event)
{
	auto* mouseEvent = asMouseEvent (event);
	if (mouseEvent)
	{
		// Stored before any observer runs, so one that asks the frame for the mouse position gets
		// at least this event's.
		lastMousePosition = mouseEvent->mousePosition;
		lastModifiers = mouseEvent->modifiers;
		if (auto* e = asMouseDownUpMoveEvent (event))
			lastButtons = buttonStateFromEvent (*e);
		mouseObservers.anyOf ([&] (IMouseObserver* o) {
			o->onMouseEvent (*mouseEvent, this);
			return event.consumed;
		});
		if (event.consumed)
		{
			// The press ends even when an observer took its release.
			if (event.type == EventType::MouseUp)
				endMouseTracking ();
			// A consumed event also skips the hover update and the tooltip's onMouseDown.
			return;
		}
	}
	switch (event.type)
	{
		case EventType::MouseDown:
			if (tooltipSupport)
				tooltipSupport->onMouseDown ();
			// Synthesised presses come without a move first.
			if (!CViewContainer::getMouseDownView ())
				updateHoveredViews (mouseEvent->mousePosition, mouseEvent);
			dispatchEvent (event);
			break;
		case EventType::MouseMove:
			// The hovered views stay frozen while a press is tracked; otherwise they are brought
			// up to date before the view gets the move.
			if (!CViewContainer::getMouseDownView ())
				updateHoveredViews (mouseEvent->mousePosition, mouseEvent);
			dispatchEvent (event);
			break;
		case EventType::MouseUp:
			dispatchEvent (event);
			// Runs after the dispatch, which may end the tracking; the hover then catches up with
			// wherever the mouse went during the press.
			if (!CViewContainer::getMouseDownView ())
				updateHoveredViews (mouseEvent->mousePosition, mouseEvent);
			break;
		case EventType::MouseEnter:
			updateHoveredViews (mouseEvent->mousePosition, mouseEvent);
			break;
		case EventType::MouseExit:
			// A point far outside the layout yields an empty chain, so the hovered views hear
			// their exit.
			updateHoveredViews ({-1e9, -1e9}, mouseEvent);
			break;
		default:
			dispatchEvent (event);
			break;
	}
}

void CFrame::dispatchKeyboardEvent (KeyboardEvent& event)
{
	keyboardHooks.anyOf ([&] (IKeyboardHook* h) {
		h->onKeyboardEvent (event, this);
		return event.consumed;
	});
	if (event.consumed)
		return;

	auto* modal = getModalView ();
	SharedPointer<CView> target = shared (focusView);
	// With a modal session, a focus outside its view is passed over and the modal view gets the
	// key instead.
	if (modal && (!target || !isSameOrInside (target, modal)))
		target = shared (modal);
	// The focus view first, then its parents up to the frame (or the modal view).
	for (SharedPointer<CView> view = target; view && !event.consumed;)
	{
		view->dispatchEvent (event);
		if (view.get () == modal || view.get () == this)
			break;
		view = shared (view->getParentView ());
	}
	// Tab moves the focus only when no hook and no view on the way has consumed it.
	if (event.consumed || event.type != EventType::KeyDown || event.virt != VirtualKey::Tab)
		return;
	auto mods = event.modifiers;
	// Shift only picks the direction, so it is left out of the test: Tab and Shift+Tab move the
	// focus, Control+Tab does not.
	mods.remove (ModifierKey::Shift);
	if (mods.empty () && advanceNextFocusView (focusView, event.modifiers.has (ModifierKey::Shift)))
		event.consumed = true;
}

void CFrame::updateHoveredViews (const CPoint& where, const MouseEvent* source)
{
	ViewList chain;
	auto buttons = source ? buttonStateFromEvent (*source) : CButtonState ();
	mouseChainAt (where, buttons, chain);
	auto previous = hoveredViews;
	// Replaced before the callbacks, so they see the new state; the copy in previous still holds
	// references to the views that are left.
	hoveredViews = chain;
	// Exits run innermost first, enters outermost first. Moving from B to C inside A sends an exit
	// to B and an enter to C, and A hears nothing.
	for (auto it = previous.rbegin (); it != previous.rend (); ++it)
		if (!contains (chain, it->get ()))
			sendEnterExit (it->get (), false, where, source);
	// The second test skips a view that an earlier callback removed from the frame, since
	// onViewRemoved takes it out of hoveredViews.
	for (const auto& view : chain)
		if (!contains (previous, view.get ()) && contains (hoveredViews, view.get ()))
			sendEnterExit (view.get (), true, where, source);
	if (tooltips && tooltipSupport)
	{
		CView* withTooltip = nullptr;
		// Searched from the innermost view outward, so a child's tooltip wins over its
		// container's.
		for (auto it = hoveredViews.rbegin (); it != hoveredViews.rend () && !withTooltip; ++it)
			if (!(*it)->getTooltipText ().empty ())
				withTooltip = it->get ();
		tooltipSupport->onHoverChanged (withTooltip, toChildSpace (where));
	}
}

void CFrame::sendEnterExit (CView* view, bool enter, const CPoint& where, const MouseEvent* source)
{
	// An observer may remove the view before its own event is sent.
	SharedPointer<CView> keep (view);
	if (enter)
		mouseObservers.forEach ([&] (IMouseObserver* o) { o->onMouseEntered (view, this); });
	else
		mouseObservers.forEach ([&] (IMouseObserver* o) { o->onMouseExited (view, this); });

	auto fill = [&] (MouseEvent& e) {
		e.mousePosition = where;
		// The view gets the position in its parent's coordinates, not in window pixels.
		if (auto* parent = view->getParentView ())
			parent->frameToLocal (e.mousePosition);
		if (source)
		{
			e.modifiers = source->modifiers;
			e.buttonState = source->buttonState;
			e.timestamp = source->timestamp;
		}
		view->dispatchEvent (e);
	};
	// Only the event's type differs between the two branches; fill sets the same fields and
	// dispatches, after the observers have been told.
	if (enter)
	{
		MouseEnterEvent e;
		fill (e);
	}
	else
	{
		MouseExitEvent e;
		fill (e);
	}
}

} // namespace vgui
