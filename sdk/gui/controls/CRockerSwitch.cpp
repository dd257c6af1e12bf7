/*
 * Turns mouse, wheel and arrow key input into short excursions of the value to one end and back to
 * rest. Every such move goes through push(), inside an edit that the input opens when it starts
 * and closes when the value has returned. The members pressed, keyHeld and wheelTimer record which
 * input has an edit open; a mouse press or an arrow key first ends a pending wheel edit through
 * stopWheelTimer().
 */
#include "sdk/gui/controls/CRockerSwitch.h"

#include "sdk/gui/draw/CDrawContext.h"

namespace vgui {

CRockerSwitch::CRockerSwitch (const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background,
							  int32_t style)
	: CControl (size, listener, tag, background), style (style)
{
	setHeightOfOneImage (size.getHeight ());
	setMin (-1.f);
	setMax (1.f);
	setDefaultValue (0.f);
	setValue (0.f);
	setOldValue (0.f);
}

CRockerSwitch::~CRockerSwitch ()
{
	stopWheelTimer ();
}

void CRockerSwitch::draw (CDrawContext* context)
{
	if (auto* bitmap = getDrawBackground ())
	{
		// The images are stacked from top to bottom. With images 20 high, a value above rest picks
		// image 2 and starts reading at y = 40.
		const int32_t image = value < rest () ? 0 : (value > rest () ? 2 : 1);
		bitmap->draw (context, viewSize, CPoint (0., image * getHeightOfOneImage (bitmap)));
	}
	setDirty (false);
}

void CRockerSwitch::push (float target)
{
	const float before = value;
	setValue (target);
	// Compares what was really stored, so a push to the end where the switch already is, such as a
	// second wheel step the same way, reports nothing.
	if (value != before)
	{
		valueChanged ();
		invalid ();
	}
}

void CRockerSwitch::stopWheelTimer ()
{
	// The timer exists only while a wheel edit is open, so this check keeps endEdit() paired with
	// the beginEdit() in onWheel() and makes the call harmless at other times.
	if (!wheelTimer)
		return;
	wheelTimer->stop ();
	wheelTimer = nullptr;
	endEdit ();
}

CMouseEventResult CRockerSwitch::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	if (!buttons.isLeftButton ())
		return kMouseEventNotHandled;
	if (offerModifierClick (buttons))
		return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
	stopWheelTimer ();
	beginEdit ();
	pressed = true;
	// y grows downwards, so the upper half of a vertical switch is the max side. A press exactly
	// on the centre goes to max when horizontal and to min when vertical.
	const bool second = (style & kVertical) ? where.y < viewSize.getCenter ().y : where.x >= viewSize.getCenter ().x;
	push (second ? getMax () : getMin ());
	return kMouseEventHandled;
}

CMouseEventResult CRockerSwitch::onMouseMoved (CPoint&, const CButtonState&)
{
	// Moves are claimed during a press but change nothing, even when the pointer crosses to the
	// other half.
	return pressed ? kMouseEventHandled : kMouseEventNotHandled;
}

CMouseEventResult CRockerSwitch::onMouseUp (CPoint&, const CButtonState&)
{
	return onMouseCancel ();
}

CMouseEventResult CRockerSwitch::onMouseCancel ()
{
	if (!pressed)
		return kMouseEventNotHandled;
	pressed = false;
	push (rest ());
	endEdit ();
	return kMouseEventHandled;
}

bool CRockerSwitch::onWheel (const CPoint&, const CMouseWheelAxis&, const float& distance, const CButtonState& buttons)
{
	if (pressed || distance == 0.f)
		return false;
	const float step = wheelStep (distance, buttons);
	auto* runLoop = getRunLoop ();
	if (!wheelTimer)
	{
		// Only the first step of a series opens an edit; later ones find the timer running and
		// merely postpone the return.
		beginEdit ();
		if (runLoop)
			wheelTimer = makeOwned<CVSTGUITimer> (
				runLoop,
				[this] (CVSTGUITimer*) {
					// The extra reference keeps the switch alive to the end of the callback, even
					// if a listener told by push() lets go of it.
					SharedPointer<CRockerSwitch> keep (this);
					push (rest ());
					stopWheelTimer ();
				},
				kWheelReturnMs);
	}
	else
		wheelTimer->setFireTime (kWheelReturnMs);
	// Only the sign of the step counts, not its size.
	push (step > 0.f ? getMax () : getMin ());
	// Without a run loop nothing would bring it back later: it returns at once.
	if (!wheelTimer)
	{
		push (rest ());
		endEdit ();
	}
	return true;
}

int32_t CRockerSwitch::keyDirection (const VstKeyCode& keyCode) const
{
	if (keyCode.modifier != 0)
		return 0;
	switch (static_cast<VirtualKey> (keyCode.virt))
	{
		case VirtualKey::Up:
		case VirtualKey::Right:
			return 1;
		case VirtualKey::Down:
		case VirtualKey::Left:
			return -1;
		default:
			return 0;
	}
}

int32_t CRockerSwitch::onKeyDown (VstKeyCode& keyCode)
{
	const int32_t direction = keyDirection (keyCode);
	if (direction == 0 || pressed)
		return -1;
	stopWheelTimer ();
	// Key repeat calls this again while the key is down, and the flag keeps that from opening a
	// second edit.
	if (!keyHeld)
		beginEdit ();
	keyHeld = true;
	push (direction > 0 ? getMax () : getMin ());
	return 1;
}

int32_t CRockerSwitch::onKeyUp (VstKeyCode& keyCode)
{
	if (keyDirection (keyCode) == 0 || !keyHeld)
		return -1;
	keyHeld = false;
	push (rest ());
	endEdit ();
	return 1;
}

bool CRockerSwitch::removed (CView* parent)
{
	if (wheelTimer)
		wheelTimer->stop ();
	wheelTimer = nullptr;
	pressed = keyHeld = false;
	// Set directly and not through push(), so valueChanged() is not called for a switch that is
	// leaving its parent.
	setValue (rest ());
	return CControl::removed (parent);
}

} // namespace vgui
