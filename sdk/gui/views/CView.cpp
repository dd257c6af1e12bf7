/*
 * Holds the state and default behaviour of a rectangle in a user-interface tree: size, flags,
 * bitmaps, attribute blobs and listeners. Changes that affect the look end in invalidRect, which
 * hands the rectangle to the parent container, so a repaint request climbs the tree. Input enters
 * through dispatchEvent, which asks the event listeners and then the new-style handler; by default
 * that one calls the classic handler, whose result decides whether the event is consumed. A view
 * outside a frame has no run loop, and its calls run on the calling thread.
 */
#include "sdk/gui/views/CView.h"

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/runloop/IRunLoopService.h"
#include "sdk/gui/views/CViewContainer.h"

#include <algorithm>
#include <cstring>

namespace vgui {

CView::CView (const CRect& size) : viewSize (size), mouseableArea (size) {}

// The copy starts detached, not dirty and without a parent; listeners and the drop target are not
// taken over. The bitmaps are shared with the original, while the attribute bytes are duplicated.
CView::CView (const CView& other)
	: CBaseObject (other), viewSize (other.viewSize), mouseableArea (other.mouseableArea),
	  viewFlags (other.viewFlags & ~(kViewIsAttached | kViewDirty)), autosizeFlags (other.autosizeFlags),
	  alphaValue (other.alphaValue), background (other.background), disabledBackground (other.disabledBackground),
	  attributes (other.attributes)
{}

CView::~CView () = default;

void CView::beforeDelete ()
{
	// Listeners are told here rather than in the destructor, because by then the derived parts of
	// the view are already destroyed.
	viewListeners.forEach ([this] (IViewListener* l) { l->viewWillDelete (this); });
}

void CView::draw (CDrawContext* context)
{
	if (auto* bitmap = getDrawBackground ())
		bitmap->draw (context, viewSize);
}

void CView::drawRect (CDrawContext* context, const CRect& updateRect)
{
	// Draws the whole view whatever updateRect is; CViewContainer sets the clip to the wanted part
	// before it calls drawRect on a child.
	draw (context);
	setDirty (false);
}

void CView::setDirty (bool state)
{
	// The flag word is the user-interface thread's: a worker's write could undo a flag set there.
	if (auto* service = getRunLoop (); service && !service->isLoopThread ())
	{
		// The shared reference keeps the view alive until the task runs. The call then takes the
		// direct path below; until then isDirty still gives the old answer.
		service->post ([self = shared (this), state] { self->setDirty (state); });
		return;
	}
	setViewFlag (kViewDirty, state);
	if (state)
		invalid ();
}

bool CView::postInvalidToUIThread (const CRect& rect)
{
	auto* service = getRunLoop ();
	// Without a run loop there is no thread to post to, so false lets the caller carry on where it
	// is.
	if (!service || service->isLoopThread ())
		return false;
	service->post ([self = shared (this), rect] { self->invalidRect (rect); });
	return true;
}

void CView::invalidRect (const CRect& rect)
{
	if (postInvalidToUIThread (rect))
		return;
	// Requests from detached or hidden views end here. Only the flag counts, so an alpha of 0 does
	// not stop a repaint.
	if (!isAttached () || !hasViewFlag (kViewVisible) || !parentView)
		return;
	if (auto* container = parentView->asViewContainer ())
		container->invalidateChildRect (rect);
}

void CView::setViewSize (const CRect& rect, bool doInvalid)
{
	if (rect == viewSize)
		return;
	// The old area has to be invalidated before viewSize changes and the new one after, or the
	// place the view left would keep its old pixels.
	if (doInvalid)
		invalid ();
	// Listeners get the old size, which is gone once viewSize is set. The mouseable area is
	// compared with the old size, so it must be handled before that too. Example: a view
	// 0,0,100,20 with the area -5,-5,105,25 moved to 50,0,150,20 gets the area 45,-5,155,25.
	auto oldSize = viewSize;
	// A widened mouseable area moves along with the view; an unchanged one follows its size.
	if (mouseableArea == viewSize)
		mouseableArea = rect;
	else
		mouseableArea.offset (rect.left - viewSize.left, rect.top - viewSize.top);
	viewSize = rect;
	if (doInvalid)
		invalid ();
	viewListeners.forEach ([&] (IViewListener* l) { l->viewSizeChanged (this, oldSize); });
}

bool CView::hitTest (const CPoint& where, const CButtonState& buttons)
{
	return mouseableArea.pointInside (where);
}

CPoint& CView::localToFrame (CPoint& point) const
{
	if (parentView)
		parentView->localToFrame (point);
	return point;
}

CPoint& CView::frameToLocal (CPoint& point) const
{
	if (parentView)
		parentView->frameToLocal (point);
	return point;
}

void CView::setVisible (bool state)
{
	if (state == hasViewFlag (kViewVisible))
		return;
	// Hiding invalidates before the flag is cleared and showing after it is set, because
	// invalidRect ignores a view whose visible flag is off.
	if (!state)
		invalid ();
	setViewFlag (kViewVisible, state);
	if (state)
		invalid ();
}

void CView::setMouseEnabled (bool state)
{
	if (state == getMouseEnabled ())
		return;
	setViewFlag (kViewMouseEnabled, state);
	if (disabledBackground)
		invalid ();
	viewListeners.forEach ([&] (IViewListener* l) { l->viewOnMouseEnabled (this, state); });
}

void CView::setTransparency (bool state)
{
	if (state == getTransparency ())
		return;
	setViewFlag (kViewTransparencyEnabled, state);
	invalid ();
}

void CView::setAlphaValue (float alpha)
{
	// Clamping comes first, so setting 1.5 on a view already at 1 changes nothing and asks for no
	// repaint.
	alpha = std::clamp (alpha, 0.f, 1.f);
	if (alpha == alphaValue)
		return;
	// Invalidate before and after: a view fading to 0 stops counting as visible.
	invalid ();
	alphaValue = alpha;
	invalid ();
}

void CView::setBackground (CBitmap* bitmap)
{
	background = shared (bitmap);
	invalid ();
}

void CView::setDisabledBackground (CBitmap* bitmap)
{
	disabledBackground = shared (bitmap);
	invalid ();
}

CBitmap* CView::getDrawBackground () const
{
	if (!getMouseEnabled () && disabledBackground)
		return disabledBackground;
	return background;
}

CFrame* CView::getFrame () const
{
	// Climbs to the topmost ancestor and asks it through the virtual call, which a frame class can
	// override. For a topmost plain view this loop has nothing to climb and the answer is null.
	for (auto* view = parentView; view; view = view->parentView)
		if (!view->parentView)
			return view->getFrame ();
	return nullptr;
}

IRunLoopService* CView::getRunLoop () const
{
	auto* frame = getFrame ();
	return frame ? frame->getRunLoop () : nullptr;
}

bool CView::attached (CView* parent)
{
	if (isAttached ())
		return false;
	// Parent and flag are set before anyone is told, so listeners and the frame already see the
	// view as attached and can reach its frame.
	parentView = parent;
	setViewFlag (kViewIsAttached, true);
	viewListeners.forEach ([this] (IViewListener* l) { l->viewAttached (this); });
	if (auto* frame = getFrame ())
		frame->onViewAttached (this);
	return true;
}

bool CView::removed (CView* parent)
{
	if (!isAttached ())
		return false;
	// The flag is cleared last, so listeners and the frame still find the view attached. The
	// parent pointer stays; CViewContainer::removeView clears it afterwards.
	viewListeners.forEach ([this] (IViewListener* l) { l->viewRemoved (this); });
	if (auto* frame = getFrame ())
		frame->onViewRemoved (this);
	setViewFlag (kViewIsAttached, false);
	return true;
}

bool CView::setAttribute (CViewAttributeID id, uint32_t size, const void* data)
{
	// A size of 0 is allowed with null data and stores an empty blob, which still counts as
	// present.
	if (size > 0 && !data)
		return false;
	auto bytes = static_cast<const uint8_t*> (data);
	attributes[id].assign (bytes, bytes + size);
	return true;
}

bool CView::getAttributeSize (CViewAttributeID id, uint32_t& outSize) const
{
	auto it = attributes.find (id);
	if (it == attributes.end ())
		return false;
	outSize = static_cast<uint32_t> (it->second.size ());
	return true;
}

bool CView::getAttribute (CViewAttributeID id, uint32_t inSize, void* outData, uint32_t& outSize) const
{
	auto it = attributes.find (id);
	// On failure outSize and the buffer are left untouched. A null buffer passes only for an empty
	// blob, which needs no copy.
	if (it == attributes.end () || inSize < it->second.size () || (!outData && !it->second.empty ()))
		return false;
	outSize = static_cast<uint32_t> (it->second.size ());
	if (outSize)
		std::memcpy (outData, it->second.data (), outSize);
	return true;
}

bool CView::removeAttribute (CViewAttributeID id)
{
	return attributes.erase (id) > 0;
}

bool CView::setTooltipText (const std::string& text)
{
	if (text.empty ())
	{
		removeAttribute (kCViewTooltipAttribute);
		return true;
	}
	return setAttribute (kCViewTooltipAttribute, static_cast<uint32_t> (text.size ()), text.data ());
}

std::string CView::getTooltipText () const
{
	auto it = attributes.find (kCViewTooltipAttribute);
	if (it == attributes.end ())
		return {};
	// The text ends at the first NUL: 5 bytes holding "Gain" and a NUL give 4 characters, and a
	// blob without a NUL is used whole.
	std::string text (it->second.begin (), it->second.end ());
	// Descriptions store the text with its terminating NUL.
	if (auto nul = text.find ('\0'); nul != std::string::npos)
		text.resize (nul);
	return text;
}

void CView::onMouseDownEvent (MouseDownEvent& event)
{
	auto where = event.mousePosition;
	applyMouseResult (onMouseDown (where, buttonStateFromEvent (event)), event);
}

void CView::onMouseMoveEvent (MouseMoveEvent& event)
{
	auto where = event.mousePosition;
	applyMouseResult (onMouseMoved (where, buttonStateFromEvent (event)), event);
}

void CView::onMouseUpEvent (MouseUpEvent& event)
{
	auto where = event.mousePosition;
	applyMouseResult (onMouseUp (where, buttonStateFromEvent (event)), event);
}

void CView::onMouseCancelEvent (MouseCancelEvent& event)
{
	if (onMouseCancel () == kMouseEventHandled)
		event.consumed = true;
}

void CView::onMouseEnterEvent (MouseEnterEvent& event)
{
	auto where = event.mousePosition;
	if (onMouseEntered (where, buttonStateFromEvent (event)) == kMouseEventHandled)
		event.consumed = true;
}

void CView::onMouseExitEvent (MouseExitEvent& event)
{
	auto where = event.mousePosition;
	if (onMouseExited (where, buttonStateFromEvent (event)) == kMouseEventHandled)
		event.consumed = true;
}

void CView::onMouseWheelEvent (MouseWheelEvent& event)
{
	auto buttons = buttonStateFromEvent (event);
	bool handled = false;
	// The classic call carries one axis, so a diagonal turn makes two calls and a zero delta makes
	// none. The |= still runs the second call when the first was handled, and one handled axis is
	// enough to consume the event.
	if (event.deltaX != 0.)
		handled |= onWheel (event.mousePosition, kMouseWheelAxisX, static_cast<float> (event.deltaX), buttons);
	if (event.deltaY != 0.)
		handled |= onWheel (event.mousePosition, kMouseWheelAxisY, static_cast<float> (event.deltaY), buttons);
	if (handled)
		event.consumed = true;
}

void CView::onKeyboardEvent (KeyboardEvent& event)
{
	auto key = toVstKeyCode (event);
	auto result = event.type == EventType::KeyUp ? onKeyUp (key) : onKeyDown (key);
	if (result == 1)
		event.consumed = true;
}

CMouseEventResult CView::onMouseDown (CPoint&, const CButtonState&)
{
	return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseMoved (CPoint&, const CButtonState&)
{
	return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseUp (CPoint&, const CButtonState&)
{
	return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseEntered (CPoint&, const CButtonState&)
{
	return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseExited (CPoint&, const CButtonState&)
{
	return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseCancel ()
{
	return kMouseEventNotImplemented;
}

bool CView::onWheel (const CPoint&, const CMouseWheelAxis&, const float&, const CButtonState&)
{
	return false;
}

int32_t CView::onKeyDown (VstKeyCode&)
{
	return -1;
}

int32_t CView::onKeyUp (VstKeyCode&)
{
	return -1;
}

void CView::dispatchEvent (Event& event)
{
	SharedPointer<CView> keep (this);
	eventListeners.anyOf ([&] (IViewEventListener* l) {
		l->viewOnEvent (this, event);
		return event.consumed;
	});
	if (event.consumed)
		return;
	// The casts rely on type naming the event's real class. Types without a case leave the event
	// unconsumed.
	switch (event.type)
	{
		case EventType::MouseDown:
			onMouseDownEvent (static_cast<MouseDownEvent&> (event));
			break;
		case EventType::MouseMove:
			onMouseMoveEvent (static_cast<MouseMoveEvent&> (event));
			break;
		case EventType::MouseUp:
			onMouseUpEvent (static_cast<MouseUpEvent&> (event));
			break;
		case EventType::MouseCancel:
			onMouseCancelEvent (static_cast<MouseCancelEvent&> (event));
			break;
		case EventType::MouseEnter:
			onMouseEnterEvent (static_cast<MouseEnterEvent&> (event));
			break;
		case EventType::MouseExit:
			onMouseExitEvent (static_cast<MouseExitEvent&> (event));
			break;
		case EventType::MouseWheel:
			onMouseWheelEvent (static_cast<MouseWheelEvent&> (event));
			break;
		case EventType::KeyDown:
		case EventType::KeyUp:
			onKeyboardEvent (static_cast<KeyboardEvent&> (event));
			break;
		default:
			break;
	}
}

bool CView::doDrag (const DragDescription& description, const SharedPointer<IDragCallback>& callback)
{
	auto* frame = getFrame ();
	// getFrame can answer before the frame opens, so attachment is checked as well.
	return frame && isAttached () && frame->doDrag (description, callback);
}

} // namespace vgui
