#pragma once

#include "sdk/gui/base/CColor.h"
#include "sdk/gui/controls/CControl.h"
#include "sdk/gui/controls/IMultiBitmapControl.h"

#include <cstdint>

namespace vgui {

// How a drag turns a knob, as the editor chooses it; Alt swaps circular and linear for one drag.
enum CKnobMode : int32_t
{
	kCircularMode = 0,
	kRelativCircularMode = 1,
	kLinearMode = 2
};

// A rotary control. The value follows the mouse around the centre (circular modes) or its
// vertical and horizontal travel (linear mode: 200 pixels for the whole range, times the zoom
// factor while Shift is held). Angles are degrees on screen, 0 at 3 o'clock, clockwise.
class CKnobBase : public CControl, protected CMouseWheelEditingSupport
{
public:
	static constexpr CCoord kLinearRange = 200.;

	CKnobBase (const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
			   CBitmap* background = nullptr);

	void setStartAngle (float degrees);
	float getStartAngle () const { return startAngle; }
	void setRangeAngle (float degrees);
	float getRangeAngle () const { return rangeAngle; }
	// How much finer a drag gets with Shift.
	void setZoomFactor (float factor) { zoomFactor = factor > 0.f ? factor : 1.f; }
	float getZoomFactor () const { return zoomFactor; }
	void setInsetValue (CCoord inset) { insetValue = inset; }
	CCoord getInsetValue () const { return insetValue; }

	// The point on the circle (inset by insetValue) where the value lies, in parent coordinates.
	virtual void valueToPoint (CPoint& point) const;
	// The normalized value for a point (parent coordinates) by its angle around the centre; points
	// in the gap between end and start go to the nearer end.
	virtual float valueFromPoint (const CPoint& point) const;

	CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseCancel () override;
	bool onWheel (const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
				  const CButtonState& buttons) override;
	// The value before the last press of the left button changed it.
	float getValueBeforeLastPress () const { return valueBeforeLastPress; }

protected:
	// The state of a drag, kept from the press to the release.
	struct MouseEditingState
	{
		CPoint firstPoint;
		CPoint lastPoint;
		float entryValue {0.f};
		CCoord range {kLinearRange};
		float coef {0.f};
		CButtonState oldButton;
		bool modeLinear {false};
		bool active {false};
	};
	int32_t knobModeFor (const CButtonState& buttons) const;
	const MouseEditingState& getEditingState () const { return editState; }

private:
	void startDrag (const CPoint& where, const CButtonState& buttons);

	float startAngle {135.f};
	float rangeAngle {270.f};
	float zoomFactor {1.5f};
	CCoord insetValue {3.};
	MouseEditingState editState;
	float valueBeforeLastPress {0.f};
};

// A knob drawn in code: an optional background bitmap, a corona arc and a handle line (or a
// handle bitmap). Subclasses redraw the parts through drawCorona and drawHandle.
class CKnob : public CKnobBase
{
public:
	enum DrawStyle : int32_t
	{
		kHandleLineDrawing = 0,
		kHandleCircleDrawing = 1 << 0,
		kCoronaDrawing = 1 << 1,
		kCoronaFromCenter = 1 << 2,
		kCoronaInverted = 1 << 3,
		kSkipHandleDrawing = 1 << 7
	};

	CKnob (const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1, CBitmap* background = nullptr,
		   CBitmap* handle = nullptr);

	void setHandleBitmap (CBitmap* bitmap);
	CBitmap* getHandleBitmap () const { return handleBitmap; }
	void setDrawStyle (int32_t style);
	int32_t getDrawStyle () const { return drawStyle; }
	void setHandleLineWidth (CCoord width);
	CCoord getHandleLineWidth () const { return handleLineWidth; }
	void setCoronaInset (CCoord inset);
	CCoord getCoronaInset () const { return coronaInset; }
	void setColorHandle (const CColor& color);
	CColor getColorHandle () const { return colorHandle; }
	void setColorShadowHandle (const CColor& color);
	CColor getColorShadowHandle () const { return colorShadowHandle; }
	void setCoronaColor (const CColor& color);
	CColor getCoronaColor () const { return coronaColor; }

	void draw (CDrawContext* context) override;
	virtual void drawCorona (CDrawContext* context);
	virtual void drawHandle (CDrawContext* context);
	CView* newCopy () const override { return new CKnob (*this); }

private:
	SharedPointer<CBitmap> handleBitmap;
	int32_t drawStyle {kHandleLineDrawing};
	CCoord handleLineWidth {1.};
	CCoord coronaInset {0.};
	CColor colorHandle {kWhiteCColor};
	CColor colorShadowHandle {kGreyCColor};
	CColor coronaColor {kWhiteCColor};
};

// A knob drawn from a film strip: one image per step, chosen by the normalized value (from the
// bottom up when inverted).
class CAnimKnob : public CKnobBase, public IMultiBitmapControl
{
public:
	CAnimKnob (const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1, CBitmap* background = nullptr,
			   CCoord heightOfOneImage = 0.);

	void setInverseBitmap (bool state);
	bool getInverseBitmap () const { return inverseBitmap; }

	void draw (CDrawContext* context) override;
	CView* newCopy () const override { return new CAnimKnob (*this); }

private:
	bool inverseBitmap {false};
};

} // namespace vgui
