/*
 * Turns mouse and wheel input into a knob's value and draws it as a handle with a corona or as one
 * image of a film strip. A press records its start in editState; moves work out the value from
 * that start or from the pointer's angle, depending on the knob mode, and release or cancel closes
 * the edit. valueToPoint and valueFromPoint must keep the same angle convention: degrees from the
 * start angle, in the direction of the range's sign.
 */
#include "sdk/gui/controls/CKnob.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/frame/CFrame.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vgui {
namespace {

double toRadians (double degrees)
{
	return degrees * std::numbers::pi / 180.;
}

// Degrees in 0 .. 360.
double wrapDegrees (double degrees)
{
	// fmod keeps the sign of its input: -90 stays -90 and becomes 270 in the next line.
	double d = std::fmod (degrees, 360.);
	return d < 0. ? d + 360. : d;
}

} // namespace

CKnobBase::CKnobBase (const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background)
	: CControl (size, listener, tag, background)
{}

void CKnobBase::setStartAngle (float degrees)
{
	startAngle = degrees;
	invalid ();
}

void CKnobBase::setRangeAngle (float degrees)
{
	rangeAngle = degrees;
	invalid ();
}

void CKnobBase::valueToPoint (CPoint& point) const
{
	const CPoint c = viewSize.getCenter ();
	// Half the shorter side less the inset, so the point stays within a view that is not square:
	// 40 by 60 with an inset of 3 gives 17.
	const double radius = std::min (getWidth (), getHeight ()) / 2. - insetValue;
	// With start 135 and range 270, the value 0.5 lands on 270 degrees, straight above the centre
	// because y grows downwards.
	const double angle = toRadians (startAngle + getValueNormalized () * rangeAngle);
	point = {c.x + std::cos (angle) * radius, c.y + std::sin (angle) * radius};
}

float CKnobBase::valueFromPoint (const CPoint& point) const
{
	const CPoint c = viewSize.getCenter ();
	// No range means no direction to measure in, and the division below would be by zero.
	if (rangeAngle == 0.f)
		return 0.f;
	const double angle = std::atan2 (point.y - c.y, point.x - c.x) * 180. / std::numbers::pi;
	const double range = std::abs (rangeAngle);
	// Measured from the start in the direction the range turns.
	double along = wrapDegrees (rangeAngle > 0.f ? angle - startAngle : startAngle - angle);
	// A pointer in the gap snaps to the nearer end. With start 135 and range 270, an angle of 60
	// wraps to 285 along: 15 past the end but 75 short of the start, so the result is 1.
	if (along > range)
		along = (along - range < 360. - along) ? range : 0.;
	return static_cast<float> (along / range);
}

int32_t CKnobBase::knobModeFor (const CButtonState& buttons) const
{
	int32_t mode = kCircularMode;
	if (auto* frame = getFrame (); frame && frame->getEditor ())
		mode = frame->getEditor ()->getKnobMode ();
	// Alt swaps linear and circular; from any other mode it leads to linear.
	if (buttons & kAlt)
		mode = mode == kLinearMode ? kCircularMode : kLinearMode;
	return mode;
}

void CKnobBase::startDrag (const CPoint& where, const CButtonState& buttons)
{
	editState.firstPoint = where;
	editState.lastPoint = where;
	editState.oldButton = buttons;
	// This is the value at the moment of the call, not always that of the press, as a drag may be
	// started over midway.
	editState.entryValue = getValueNormalized ();
	editState.range = kLinearRange * ((buttons & kZoomModifier) ? zoomFactor : 1.f);
	// The share of the value that one unit of movement is worth: a range of 200 gives 0.005.
	editState.coef = static_cast<float> (1. / editState.range);
	editState.modeLinear = knobModeFor (buttons) == kLinearMode;
}

CMouseEventResult CKnobBase::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	if (!buttons.isLeftButton ())
		return kMouseEventNotHandled;
	// The listener's offer comes first, so a modifier click it takes does not also reset the
	// value. Either way no edit is left open.
	if (offerModifierClick (buttons) || resetToDefaultIfAsked (buttons))
		return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
	// Taken before the press can move the value.
	valueBeforeLastPress = getValueNormalized ();
	beginEdit ();
	editState.active = true;
	startDrag (where, buttons);
	// Circular mode jumps to the pointer at once; the linear and relative modes wait for a move.
	if (!editState.modeLinear && knobModeFor (buttons) == kCircularMode)
		userChangedValueNormalized (valueFromPoint (where));
	return kMouseEventHandled;
}

CMouseEventResult CKnobBase::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
	if (!editState.active || !buttons.isLeftButton ())
		return kMouseEventNotHandled;
	// A fine-editing key pressed or let go during the drag starts over from here.
	if ((buttons & kZoomModifier) != (editState.oldButton & kZoomModifier))
	{
		// startDrag works out the mode again from the keys now held; putting the old one back
		// keeps a drag from switching between linear and circular midway.
		const bool linear = editState.modeLinear;
		startDrag (where, buttons);
		editState.modeLinear = linear;
	}
	if (editState.modeLinear)
	{
		// Up and right both raise the value: 10 up and 5 left count as 5, which with a coef of
		// 0.005 adds 0.025 to the entry value.
		const CCoord diff = (editState.firstPoint.y - where.y) + (where.x - editState.firstPoint.x);
		userChangedValueNormalized (static_cast<float> (editState.entryValue + diff * editState.coef));
	}
	else if (knobModeFor (editState.oldButton) == kRelativCircularMode)
	{
		// Only the turn since the first point counts: a knob at 0.5 grabbed at 0.3 and moved to
		// 0.4 goes to 0.6.
		const float moved = valueFromPoint (where) - valueFromPoint (editState.firstPoint);
		userChangedValueNormalized (editState.entryValue + moved);
	}
	else
		userChangedValueNormalized (valueFromPoint (where));
	editState.lastPoint = where;
	return kMouseEventHandled;
}

CMouseEventResult CKnobBase::onMouseUp (CPoint& where, const CButtonState& buttons)
{
	if (!editState.active)
		return kMouseEventNotHandled;
	// Cleared before endEdit, so a listener told of the end finds no drag in progress.
	editState.active = false;
	endEdit ();
	return kMouseEventHandled;
}

CMouseEventResult CKnobBase::onMouseCancel ()
{
	if (!editState.active)
		return kMouseEventNotHandled;
	// The value reached so far stays; cancelling does not go back to the entry value.
	editState.active = false;
	endEdit ();
	return kMouseEventHandled;
}

bool CKnobBase::onWheel (const CPoint&, const CMouseWheelAxis&, const float& distance, const CButtonState& buttons)
{
	// Comes before the change so that the first step already falls inside the edit. A wheel has no
	// release, so the rest timer closes it.
	onMouseWheelEditing (this);
	userChangedValueNormalized (getValueNormalized () + wheelStep (distance, buttons));
	return true;
}

// Drawn knob -----------------------------------------------------------------

CKnob::CKnob (const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background, CBitmap* handle)
	: CKnobBase (size, listener, tag, background), handleBitmap (shared (handle))
{}

void CKnob::setHandleBitmap (CBitmap* bitmap)
{
	handleBitmap = shared (bitmap);
	invalid ();
}

void CKnob::setDrawStyle (int32_t style)
{
	drawStyle = style;
	invalid ();
}

void CKnob::setHandleLineWidth (CCoord width)
{
	handleLineWidth = width;
	invalid ();
}

void CKnob::setCoronaInset (CCoord inset)
{
	coronaInset = inset;
	invalid ();
}

void CKnob::setColorHandle (const CColor& color)
{
	colorHandle = color;
	invalid ();
}

void CKnob::setColorShadowHandle (const CColor& color)
{
	colorShadowHandle = color;
	invalid ();
}

void CKnob::setCoronaColor (const CColor& color)
{
	coronaColor = color;
	invalid ();
}

void CKnob::draw (CDrawContext* context)
{
	// Painted from back to front: background, corona, then the handle on top.
	if (auto* bitmap = getDrawBackground ())
		bitmap->draw (context, viewSize);
	if (drawStyle & kCoronaDrawing)
		drawCorona (context);
	if (!(drawStyle & kSkipHandleDrawing))
		drawHandle (context);
	setDirty (false);
}

void CKnob::drawCorona (CDrawContext* context)
{
	const float v = getValueNormalized ();
	// The span in normalized values. At 0.3 it runs from 0 to 0.3, from the centre 0.3 to 0.5, and
	// inverted 0.3 to 1. The centre style wins when both flags are set.
	float from = 0.f;
	float to = v;
	if (drawStyle & kCoronaFromCenter)
	{
		from = std::min (0.5f, v);
		to = std::max (0.5f, v);
	}
	else if (drawStyle & kCoronaInverted)
	{
		from = v;
		to = 1.f;
	}
	// An empty span draws no arc, such as a value of 0.5 measured from the centre.
	if (to - from <= 0.f)
		return;
	// A stroke is centred on its path, so half its width is added to keep the outer edge at
	// coronaInset: inset 2 and width 4 put the path at 4 and the stroke from 2 to 6.
	const CCoord inset = coronaInset + handleLineWidth / 2.;
	const CRect ring = CRect (viewSize).inset (inset, inset);
	context->saveGlobalState ();
	context->setDrawMode (kAntiAliasing | kNonIntegralMode);
	context->setFrameColor (coronaColor);
	context->setLineWidth (handleLineWidth);
	context->drawArc (ring, getStartAngle () + from * getRangeAngle (), getStartAngle () + to * getRangeAngle (),
					  kDrawStroked);
	context->restoreGlobalState ();
}

void CKnob::drawHandle (CDrawContext* context)
{
	CPoint tip;
	valueToPoint (tip);
	if (handleBitmap)
	{
		// A handle bitmap is centred on the tip and replaces the drawn circle or line.
		const CPoint size = handleBitmap->getSize ();
		const CRect where (tip.x - size.x / 2., tip.y - size.y / 2., tip.x + size.x / 2., tip.y + size.y / 2.);
		handleBitmap->draw (context, where);
		return;
	}
	const CPoint c = viewSize.getCenter ();
	context->saveGlobalState ();
	context->setDrawMode (kAntiAliasing | kNonIntegralMode);
	context->setLineWidth (handleLineWidth);
	if (drawStyle & kHandleCircleDrawing)
	{
		// The circle's radius follows the line width but never falls below 2, so a thin setting
		// still gives a visible dot.
		const CCoord r = std::max<CCoord> (handleLineWidth, 2.);
		context->setFillColor (colorHandle);
		context->drawEllipse (CRect (tip.x - r, tip.y - r, tip.x + r, tip.y + r), kDrawFilled);
	}
	else
	{
		// The shadow goes first, shifted by 1 right and down, so the handle line lies over it.
		context->setFrameColor (colorShadowHandle);
		context->drawLine (CPoint (c.x + 1., c.y + 1.), CPoint (tip.x + 1., tip.y + 1.));
		context->setFrameColor (colorHandle);
		context->drawLine (c, tip);
	}
	context->restoreGlobalState ();
}

// Film-strip knob ------------------------------------------------------------

CAnimKnob::CAnimKnob (const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background,
					  CCoord heightOfOneImage)
	: CKnobBase (size, listener, tag, background)
{
	// Without a given height, one image is taken to be as high as the view.
	setHeightOfOneImage (heightOfOneImage > 0. ? heightOfOneImage : size.getHeight ());
}

void CAnimKnob::setInverseBitmap (bool state)
{
	inverseBitmap = state;
	invalid ();
}

void CAnimKnob::draw (CDrawContext* context)
{
	if (auto* bitmap = getDrawBackground ())
	{
		// Image height and count are asked for with the bitmap at hand, and together with the
		// value they choose the part of the strip to show.
		const CCoord height = getHeightOfOneImage (bitmap);
		bitmap->draw (context, viewSize,
					  filmStripOffset (getValueNormalized (), getImageCount (bitmap), height, inverseBitmap));
	}
	setDirty (false);
}

} // namespace vgui
