/*
 * Maps the pointer's place along the view to one of a set of evenly spaced values and draws the
 * matching image of a vertical strip. A press opens an edit and sets the value, moves keep setting
 * it while tracking is on, and a release or cancel closes that edit once.
 */
#include "sdk/gui/controls/CSwitch.h"

#include "sdk/gui/draw/CDrawContext.h"

#include <algorithm>
#include <cmath>

namespace vgui {

CSwitchBase::CSwitchBase (const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background,
						  bool horizontal)
	: CControl (size, listener, tag, background), horizontal (horizontal)
{
	setHeightOfOneImage (size.getHeight ());
}

int32_t CSwitchBase::getPositionCount () const
{
	if (auto* bitmap = getDrawBackground ())
		return getImageCount (bitmap);
	return getNumSubPixmaps ();
}

int32_t CSwitchBase::getPosition () const
{
	const int32_t count = getPositionCount ();
	// Rounds to the nearest position: with 4 images a value of 0.5 gives 1.5, so position 2. A
	// single image stays at 0.
	return count > 1 ? static_cast<int32_t> (std::lround (getValueNormalized () * (count - 1))) : 0;
}

void CSwitchBase::draw (CDrawContext* context)
{
	if (auto* bitmap = getDrawBackground ())
		bitmap->draw (context, viewSize, CPoint (0., getPosition () * getHeightOfOneImage (bitmap)));
	setDirty (false);
}

void CSwitchBase::moveTo (const CPoint& where)
{
	const int32_t count = getPositionCount ();
	if (count < 2)
		return;
	const CCoord along = horizontal ? (where.x - viewSize.left) / getWidth () : (where.y - viewSize.top) / getHeight ();
	// The clamp keeps the far edge, where along is 1, in the last position. With 4 positions over
	// 100 pixels, 60 gives 2.4, so position 2 and the value 2/3.
	const auto position = std::clamp (static_cast<int32_t> (std::floor (along * count)), 0, count - 1);
	userChangedValueNormalized (static_cast<float> (position) / static_cast<float> (count - 1));
}

CMouseEventResult CSwitchBase::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	if (!buttons.isLeftButton ())
		return kMouseEventNotHandled;
	// Comes before beginEdit, because no release follows these clicks to end an edit.
	if (offerModifierClick (buttons) || resetToDefaultIfAsked (buttons))
		return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
	beginEdit ();
	tracking = true;
	moveTo (where);
	return kMouseEventHandled;
}

CMouseEventResult CSwitchBase::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
	if (!tracking || !buttons.isLeftButton ())
		return kMouseEventNotHandled;
	moveTo (where);
	return kMouseEventHandled;
}

CMouseEventResult CSwitchBase::onMouseUp (CPoint&, const CButtonState&)
{
	return onMouseCancel ();
}

CMouseEventResult CSwitchBase::onMouseCancel ()
{
	if (!tracking)
		return kMouseEventNotHandled;
	tracking = false;
	endEdit ();
	return kMouseEventHandled;
}

} // namespace vgui
