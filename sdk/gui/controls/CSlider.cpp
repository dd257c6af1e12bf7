/*
 * Converts between a normalized value and the place of a handle on a horizontal or vertical track.
 * getHandleRect() goes from value to place, alongTrack() and normalizedAt() go back, and both ways
 * share travel() and reversed(), so a change to one direction needs the matching change in the
 * other. The mouse methods keep the grab point and the start of the drag between calls and hold
 * one edit open from press to release or cancel.
 */
#include "sdk/gui/controls/CSlider.h"

#include "sdk/gui/draw/CDrawContext.h"

#include <algorithm>

namespace vgui {

CSlider::CSlider (const CRect& size, IControlListener* listener, int32_t tag, int32_t style, CBitmap* handle,
				  CBitmap* background, const CPoint& offsetHandle)
	: CControl (size, listener, tag, background), style (style), handle (shared (handle)), offsetHandle (offsetHandle)
{
	rangeMax = trackLength ();
}

CSlider::CSlider (const CRect& size, IControlListener* listener, int32_t tag, int32_t minPos, int32_t maxPos,
				  CBitmap* handle, CBitmap* background, const CPoint& offsetHandle, int32_t style)
	: CControl (size, listener, tag, background), style (style), rangeMin (minPos), rangeMax (maxPos),
	  handle (shared (handle)), offsetHandle (offsetHandle)
{}

void CSlider::setStyle (int32_t newStyle)
{
	// The XOR leaves only bits that differ, so this is true just for a turn between horizontal and
	// vertical. A turn replaces a custom handle range; a change of kTop or kRight alone keeps it.
	const bool turned = ((newStyle ^ style) & kHorizontal) != 0;
	style = newStyle;
	if (turned)
		setHandleRange (0., trackLength ());
	invalid ();
}

void CSlider::setHandleRange (CCoord minPos, CCoord maxPos)
{
	rangeMin = minPos;
	rangeMax = maxPos;
	invalid ();
}

// A resize also drops a range set by the constructor or setHandleRange(), so a custom one has to
// be set again afterwards.
void CSlider::setViewSize (const CRect& rect, bool invalidate)
{
	CControl::setViewSize (rect, invalidate);
	rangeMin = 0.;
	rangeMax = trackLength ();
}

void CSlider::setHandle (CBitmap* bitmap)
{
	handle = shared (bitmap);
	invalid ();
}

void CSlider::setOffsetHandle (const CPoint& offset)
{
	offsetHandle = offset;
	invalid ();
}

void CSlider::setHandleSizeWithoutBitmap (const CPoint& size)
{
	handleSizeWithoutBitmap = size;
	invalid ();
}

void CSlider::setHandleColor (const CColor& color)
{
	handleColor = color;
	invalid ();
}

void CSlider::setTrackColor (const CColor& color)
{
	trackColor = color;
	invalid ();
}

void CSlider::setValueColor (const CColor& color)
{
	valueColor = color;
	invalid ();
}

// The offset counts on both sides across the track: a horizontal slider 20 high with an offset of
// 2 gets a handle 16 high.
CPoint CSlider::handleSize () const
{
	if (handle)
		return handle->getSize ();
	// Without a bitmap the handle spans the track's width.
	return isHorizontal () ? CPoint (handleSizeWithoutBitmap.x, getHeight () - 2. * offsetHandle.y)
						   : CPoint (getWidth () - 2. * offsetHandle.x, handleSizeWithoutBitmap.y);
}

// How far the handle's leading edge can move. A range of 0 to 100 with a handle of 20 and an
// offset of 5 at each end leaves 70. The floor of 0 covers a handle larger than its range.
CCoord CSlider::travel () const
{
	const CPoint h = handleSize ();
	const CCoord t = isHorizontal () ? rangeMax - rangeMin - h.x - 2. * offsetHandle.x
									 : rangeMax - rangeMin - h.y - 2. * offsetHandle.y;
	return std::max<CCoord> (t, 0.);
}

// True when the value grows against the coordinates. A vertical slider is reversed unless kTop is
// set, because y grows downwards while its minimum sits at the bottom.
bool CSlider::reversed () const
{
	return isHorizontal () ? (style & kRight) != 0 : (style & kTop) == 0;
}

CRect CSlider::getHandleRect () const
{
	const CPoint h = handleSize ();
	// A vertical slider without kTop, at 0.25 and with a travel of 80, gives v = 0.75 and a handle
	// 60 below the start of its range.
	const CCoord v = reversed () ? 1. - getValueNormalized () : getValueNormalized ();
	const CCoord pos = v * travel ();
	CRect r (CPoint (viewSize.left + offsetHandle.x, viewSize.top + offsetHandle.y), h);
	return isHorizontal () ? r.offset (rangeMin + pos, 0.) : r.offset (0., rangeMin + pos);
}

// Takes off the same view edge, range start and offset that getHandleRect() adds, so the handle's
// own top left corner gives exactly its position within the travel.
CCoord CSlider::alongTrack (const CPoint& where) const
{
	return isHorizontal () ? where.x - viewSize.left - rangeMin - offsetHandle.x
						   : where.y - viewSize.top - rangeMin - offsetHandle.y;
}

float CSlider::normalizedAt (CCoord along) const
{
	const CCoord t = travel ();
	// Clamping holds the value at an end while the pointer is dragged past it; the test avoids
	// dividing by a travel of 0.
	const float v = t > 0. ? static_cast<float> (std::clamp (along / t, 0., 1.)) : 0.f;
	return reversed () ? 1.f - v : v;
}

void CSlider::draw (CDrawContext* context)
{
	if (auto* bitmap = getDrawBackground ())
		bitmap->draw (context, viewSize);
	else
	{
		context->setFillColor (trackColor);
		context->drawRect (viewSize, kDrawFilled);
	}
	const CRect h = getHandleRect ();
	if (handle)
		handle->draw (context, h);
	else
	{
		// The value as a bar from the value's origin to the handle, and the handle over it.
		CRect bar = h;
		// The bar starts as a copy of the handle's rectangle and only its edge at the minimum end
		// is moved, so it also runs beneath the whole handle.
		if (isHorizontal ())
			reversed () ? (bar.right = viewSize.left + rangeMax - offsetHandle.x)
						: (bar.left = viewSize.left + rangeMin + offsetHandle.x);
		else
			reversed () ? (bar.bottom = viewSize.top + rangeMax - offsetHandle.y)
						: (bar.top = viewSize.top + rangeMin + offsetHandle.y);
		context->setFillColor (valueColor);
		context->drawRect (bar, kDrawFilled);
		context->setFillColor (handleColor);
		context->drawRect (h, kDrawFilled);
	}
	setDirty (false);
}

CMouseEventResult CSlider::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	if (!buttons.isLeftButton ())
		return kMouseEventNotHandled;
	// A click taken by either of these never starts a drag, so no edit is opened here for it.
	if (offerModifierClick (buttons) || resetToDefaultIfAsked (buttons))
		return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
	beginEdit ();
	dragging = true;
	const CRect h = getHandleRect ();
	const CCoord handleStart = alongTrack (h.getTopLeft ());
	const CCoord handleLength = isHorizontal () ? h.getWidth () : h.getHeight ();
	const CCoord at = alongTrack (where);
	// A press on the handle keeps its distance from the handle's edge, so the value does not jump.
	// A press elsewhere centres the handle on the pointer: with a handle of 20 and a travel of 80,
	// a press at 50 gives 40 / 80 = 0.5.
	if (at >= handleStart && at < handleStart + handleLength)
		grabOffset = at - handleStart;
	else
	{
		grabOffset = handleLength / 2.;
		userChangedValueNormalized (normalizedAt (at - grabOffset));
	}
	dragStart = at;
	// Read after the possible jump above, so fine editing starts from the value now shown.
	dragStartValue = getValueNormalized ();
	dragButtons = buttons;
	return kMouseEventHandled;
}

CMouseEventResult CSlider::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
	if (!dragging || !buttons.isLeftButton ())
		return kMouseEventNotHandled;
	const CCoord at = alongTrack (where);
	// Fine editing moves the value by the travel divided by the zoom factor, from where the key
	// went down.
	if ((buttons & kZoomModifier) != (dragButtons & kZoomModifier))
	{
		dragStart = at;
		dragStartValue = getValueNormalized ();
		dragButtons = buttons;
		// After fine editing the handle lags behind the pointer. Measuring the grab offset afresh,
		// even if it now lies outside the handle, lets normal dragging go on without a jump.
		grabOffset = at - alongTrack (getHandleRect ().getTopLeft ());
	}
	if (buttons & kZoomModifier)
	{
		const CCoord t = travel ();
		// With a travel of 80 and a zoom factor of 10, for instance, moving 80 changes the value
		// by 0.1.
		const float delta = t > 0. ? static_cast<float> ((at - dragStart) / (t * zoomFactor)) : 0.f;
		userChangedValueNormalized (dragStartValue + (reversed () ? -delta : delta));
	}
	else
		userChangedValueNormalized (normalizedAt (at - grabOffset));
	return kMouseEventHandled;
}

CMouseEventResult CSlider::onMouseUp (CPoint&, const CButtonState&)
{
	return onMouseCancel ();
}

CMouseEventResult CSlider::onMouseCancel ()
{
	// Also reached from onMouseUp(). The check keeps endEdit() from running without a drag, and
	// the value stays where the drag left it.
	if (!dragging)
		return kMouseEventNotHandled;
	dragging = false;
	endEdit ();
	return kMouseEventHandled;
}

bool CSlider::onWheel (const CPoint&, const CMouseWheelAxis&, const float& distance, const CButtonState& buttons)
{
	onMouseWheelEditing (this);
	// The step is added without asking reversed(), so the same wheel direction raises the value in
	// every style.
	userChangedValueNormalized (getValueNormalized () + wheelStep (distance, buttons));
	return true;
}

} // namespace vgui
