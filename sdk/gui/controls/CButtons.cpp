/*
 * Three mouse-driven controls with two states: a toggle, a momentary button and a check box. A
 * left press is first offered to the listener as a modifier click; if it is not taken, an edit
 * opens and the value changes inside it. The toggle finishes within the press, while the other two
 * set a pressed flag that lets moves, release and cancel take part, and close the edit on release
 * or cancel.
 */
#include "sdk/gui/controls/CButtons.h"

#include "sdk/gui/draw/CDrawContext.h"

namespace vgui {
namespace {

// Draws image 0 or 1 of a two-image bitmap.
void drawTwoStates (CView& view, CDrawContext* context, bool second)
{
	// The second image starts half-way down: a bitmap 60 high is drawn from offset 0 or 30.
	// Without a bitmap nothing is drawn.
	if (auto* bitmap = view.getDrawBackground ())
		bitmap->draw (context, view.getViewSize (), CPoint (0., second ? bitmap->getHeight () / 2. : 0.));
}

} // namespace

// On/off ---------------------------------------------------------------------

COnOffButton::COnOffButton (const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background)
	: CControl (size, listener, tag, background)
{}

void COnOffButton::draw (CDrawContext* context)
{
	drawTwoStates (*this, context, isOn ());
	// Also records the value as drawn; without it the control would stay dirty after a change.
	setDirty (false);
}

CMouseEventResult COnOffButton::onMouseDown (CPoint&, const CButtonState& buttons)
{
	if (!buttons.isLeftButton ())
		return kMouseEventNotHandled;
	// A click the listener took leaves the value alone but still counts as handled.
	if (!offerModifierClick (buttons))
	{
		beginEdit ();
		userChangedValueNormalized (isOn () ? 0.f : 1.f);
		endEdit ();
	}
	return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// Kick -----------------------------------------------------------------------

CKickButton::CKickButton (const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background)
	: CControl (size, listener, tag, background)
{}

void CKickButton::draw (CDrawContext* context)
{
	drawTwoStates (*this, context, getValueNormalized () >= 0.5f);
	setDirty (false);
}

CMouseEventResult CKickButton::onMouseDown (CPoint&, const CButtonState& buttons)
{
	if (!buttons.isLeftButton ())
		return kMouseEventNotHandled;
	if (offerModifierClick (buttons))
		return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
	// This edit stays open across the moves until release closes it.
	beginEdit ();
	pressed = true;
	userChangedValueNormalized (1.f);
	return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
	if (!pressed)
		return kMouseEventNotHandled;
	// Dragging off the button drops the value to 0 and coming back raises it to 1, all within the
	// one edit. Moves that change nothing notify nobody.
	userChangedValueNormalized (hitTest (where, buttons) ? 1.f : 0.f);
	return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseUp (CPoint&, const CButtonState&)
{
	// Release and cancel end alike, wherever the mouse is: the value goes back to 0.
	return onMouseCancel ();
}

CMouseEventResult CKickButton::onMouseCancel ()
{
	if (!pressed)
		return kMouseEventNotHandled;
	release ();
	return kMouseEventHandled;
}

void CKickButton::release ()
{
	pressed = false;
	// The value drops before the edit closes, so listeners hear of the change inside the edit.
	userChangedValueNormalized (0.f);
	endEdit ();
}

// Check box ------------------------------------------------------------------

CCheckBox::CCheckBox (const CRect& size, IControlListener* listener, int32_t tag, std::string title)
	: CControl (size, listener, tag), title (std::move (title)), font (shared<CFontDesc> (kSystemFont))
{}

void CCheckBox::setTitle (std::string text)
{
	title = std::move (text);
	invalid ();
}

void CCheckBox::setFont (CFontDesc* newFont)
{
	font = shared (newFont);
	invalid ();
}

void CCheckBox::setFontColor (const CColor& color)
{
	fontColor = color;
	invalid ();
}

void CCheckBox::setBoxFillColor (const CColor& color)
{
	boxFillColor = color;
	invalid ();
}

void CCheckBox::setBoxFrameColor (const CColor& color)
{
	boxFrameColor = color;
	invalid ();
}

void CCheckBox::setCheckMarkColor (const CColor& color)
{
	checkMarkColor = color;
	invalid ();
}

CRect CCheckBox::boxRect () const
{
	// The box is at most 14 high, smaller in a low view, and centred vertically: a view 20 high
	// gives a side of 14 and 3 above it.
	const CCoord side = std::min<CCoord> (14., getHeight ());
	CRect box (0., 0., side, side);
	box.offset (viewSize.left, viewSize.top + (getHeight () - side) / 2.);
	return box;
}

void CCheckBox::draw (CDrawContext* context)
{
	const CRect box = boxRect ();
	context->saveGlobalState ();
	context->setFillColor (boxFillColor);
	context->drawRect (box, kDrawFilled);
	context->setFrameColor (boxFrameColor);
	context->setLineWidth (1.);
	context->drawRect (box, kDrawStroked);
	// Pressing over an unchecked box already shows the tick as a preview. While pressed, the tick
	// takes the frame colour, also on a box that is checked.
	if (isChecked () || (pressed && pressedInside))
	{
		context->setDrawMode (kAntiAliasing | kNonIntegralMode);
		context->setFrameColor (pressed ? boxFrameColor : checkMarkColor);
		context->setLineWidth (2.);
		// The tick's corners are fractions of the side, so it scales with the box.
		const CCoord s = box.getWidth ();
		context->drawPolygon ({{box.left + s * 0.22, box.top + s * 0.52},
							   {box.left + s * 0.42, box.top + s * 0.72},
							   {box.left + s * 0.78, box.top + s * 0.28}});
	}
	// Undoes the draw mode, colours and line width of the box before the title is drawn.
	context->restoreGlobalState ();
	if (!title.empty () && font)
	{
		context->setFont (font);
		context->setFontColor (fontColor);
		CRect text (box.right + 5., viewSize.top, viewSize.right, viewSize.bottom);
		context->drawString (title, text, kLeftText, true, kTruncateTail);
	}
	setDirty (false);
}

CMouseEventResult CCheckBox::onMouseDown (CPoint&, const CButtonState& buttons)
{
	if (!buttons.isLeftButton ())
		return kMouseEventNotHandled;
	if (offerModifierClick (buttons))
		return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
	beginEdit ();
	// Only the look changes here; the value waits for the release.
	pressed = pressedInside = true;
	invalid ();
	return kMouseEventHandled;
}

CMouseEventResult CCheckBox::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
	if (!pressed)
		return kMouseEventNotHandled;
	// Repaints only when the mouse crosses the edge, not on every move.
	if (const bool inside = hitTest (where, buttons); inside != pressedInside)
	{
		pressedInside = inside;
		invalid ();
	}
	return kMouseEventHandled;
}

CMouseEventResult CCheckBox::onMouseUp (CPoint& where, const CButtonState& buttons)
{
	if (!pressed)
		return kMouseEventNotHandled;
	// Cleared before the value changes, so listeners and drawing see the press as over.
	pressed = false;
	// A release outside leaves the value as it is, yet the edit below still closes to match the
	// begin of the press.
	if (hitTest (where, buttons))
		userChangedValueNormalized (isChecked () ? 0.f : 1.f);
	invalid ();
	endEdit ();
	return kMouseEventHandled;
}

CMouseEventResult CCheckBox::onMouseCancel ()
{
	if (!pressed)
		return kMouseEventNotHandled;
	// Ends the press and its edit without toggling.
	pressed = false;
	invalid ();
	endEdit ();
	return kMouseEventHandled;
}

} // namespace vgui
