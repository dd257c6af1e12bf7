/*
 * Draws a rounded, titled button and turns presses into value changes, either momentary or
 * toggling. A press opens an edit and sets two flags, one for the press itself and one for whether
 * the pointer is still over the button; moves update the second, and release or cancel ends both
 * the press and the edit through endPress. Drawing picks its colours from those flags and the
 * value, so a change to any of them is followed by a redraw request.
 */
#include "sdk/gui/controls/CTextButton.h"

namespace vgui {

CTextButton::CTextButton (const CRect& size, IControlListener* listener, int32_t tag, std::string title, Style style)
	: CControl (size, listener, tag), title (std::move (title)), style (style), font (shared<CFontDesc> (kSystemFont))
{}

void CTextButton::setTitle (std::string text)
{
	title = std::move (text);
	invalid ();
}

void CTextButton::setStyle (Style newStyle)
{
	style = newStyle;
	invalid ();
}

void CTextButton::setFont (CFontDesc* newFont)
{
	font = shared (newFont);
	invalid ();
}

void CTextButton::setTextColor (const CColor& color)
{
	textColor = color;
	invalid ();
}

void CTextButton::setTextColorHighlighted (const CColor& color)
{
	textColorHighlighted = color;
	invalid ();
}

void CTextButton::setBackColor (const CColor& color)
{
	backColor = color;
	invalid ();
}

void CTextButton::setBackColorHighlighted (const CColor& color)
{
	backColorHighlighted = color;
	invalid ();
}

void CTextButton::setFrameColor (const CColor& color)
{
	frameColor = color;
	invalid ();
}

void CTextButton::setFrameColorHighlighted (const CColor& color)
{
	frameColorHighlighted = color;
	invalid ();
}

void CTextButton::setFrameWidth (CCoord width)
{
	frameWidth = width;
	invalid ();
}

void CTextButton::setRoundRadius (CCoord radius)
{
	roundRadius = radius;
	invalid ();
}

void CTextButton::setTextAlignment (CHoriTxtAlign align)
{
	textAlignment = align;
	invalid ();
}

bool CTextButton::isHighlighted () const
{
	// While pressed, an on/off button previews what a release would give: over the button, off
	// shows lit and on shows unlit; outside it, the current value shows. A kick button is lit only
	// while the pointer is over it.
	if (pressed)
		return style == kOnOffStyle ? (pressedInside != (getValueNormalized () >= 0.5f)) : pressedInside;
	return getValueNormalized () >= 0.5f;
}

void CTextButton::draw (CDrawContext* context)
{
	const bool lit = isHighlighted ();
	context->saveGlobalState ();
	context->setDrawMode (kAntiAliasing | kNonIntegralMode);
	// A stroke is centred on its path, so insetting by half the frame width keeps the whole frame
	// inside the view.
	const CRect outline = CRect (viewSize).inset (frameWidth / 2., frameWidth / 2.);
	auto path = context->createRoundRectGraphicsPath (outline, roundRadius);
	context->setFillColor (lit ? backColorHighlighted : backColor);
	context->drawGraphicsPath (*path, CDrawContext::kPathFilled);
	if (frameWidth > 0.)
	{
		context->setFrameColor (lit ? frameColorHighlighted : frameColor);
		context->setLineWidth (frameWidth);
		context->drawGraphicsPath (*path, CDrawContext::kPathStroked);
	}
	context->restoreGlobalState ();
	if (!title.empty () && font)
	{
		context->setFont (font);
		context->setFontColor (lit ? textColorHighlighted : textColor);
		// Keeps the title off the frame and the round corners: a radius of 6 and a frame of 1
		// leave 4 on each side.
		const CCoord inset = roundRadius / 2. + frameWidth;
		context->drawString (title, CRect (viewSize).inset (inset, 0.), textAlignment, true, kTruncateTail);
	}
	setDirty (false);
}

CMouseEventResult CTextButton::onMouseDown (CPoint&, const CButtonState& buttons)
{
	if (!buttons.isLeftButton ())
		return kMouseEventNotHandled;
	if (offerModifierClick (buttons))
		return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
	beginEdit ();
	pressed = pressedInside = true;
	if (style == kKickStyle)
		userChangedValueNormalized (1.f);
	invalid ();
	return kMouseEventHandled;
}

CMouseEventResult CTextButton::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
	if (!pressed)
		return kMouseEventNotHandled;
	const bool inside = hitTest (where, buttons);
	if (inside != pressedInside)
	{
		pressedInside = inside;
		// The value changes only when the pointer crosses the edge, not on each move.
		if (style == kKickStyle)
			userChangedValueNormalized (inside ? 1.f : 0.f);
		invalid ();
	}
	return kMouseEventHandled;
}

CMouseEventResult CTextButton::onMouseUp (CPoint& where, const CButtonState& buttons)
{
	if (!pressed)
		return kMouseEventNotHandled;
	const bool inside = hitTest (where, buttons);
	// Cleared before the value changes, so isHighlighted goes by the value alone from here on.
	pressed = false;
	if (style == kOnOffStyle && inside)
		userChangedValueNormalized (getValueNormalized () >= 0.5f ? 0.f : 1.f);
	endPress ();
	return kMouseEventHandled;
}

CMouseEventResult CTextButton::onMouseCancel ()
{
	if (!pressed)
		return kMouseEventNotHandled;
	// An on/off button keeps its value on cancel, since only a release toggles it.
	pressed = false;
	endPress ();
	return kMouseEventHandled;
}

void CTextButton::endPress ()
{
	// Goes back to 0 before endEdit, so that the change belongs to the edit begun by the press.
	if (style == kKickStyle)
		userChangedValueNormalized (0.f);
	invalid ();
	endEdit ();
}

} // namespace vgui
