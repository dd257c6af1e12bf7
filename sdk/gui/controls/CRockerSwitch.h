#pragma once

#include "sdk/gui/controls/CControl.h"
#include "sdk/gui/controls/IMultiBitmapControl.h"

#include <cstdint>

namespace vgui {

// A switch that springs back: -1 .. 1 with 0 at rest. A press on the left (or lower) half goes to
// min, on the other half to max, and the release returns to the middle; a wheel step or an arrow
// key pushes it the same way, and it returns 200 ms after the last wheel step or when the key is
// let go. The bitmap holds three images: min, rest, max.
class CRockerSwitch : public CControl, public IMultiBitmapControl
{
public:
	enum Style : int32_t
	{
		kHorizontal = 1 << 0,
		kVertical = 1 << 1
	};
	static constexpr uint32_t kWheelReturnMs = 200;

	CRockerSwitch (const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
				   CBitmap* background = nullptr, int32_t style = kHorizontal);
	~CRockerSwitch () override;

	int32_t getStyle () const { return style; }
	void setStyle (int32_t newStyle)
	{
		style = newStyle;
		invalid ();
	}

	void draw (CDrawContext* context) override;
	CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseCancel () override;
	bool onWheel (const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
				  const CButtonState& buttons) override;
	int32_t onKeyDown (VstKeyCode& keyCode) override;
	int32_t onKeyUp (VstKeyCode& keyCode) override;
	bool removed (CView* parent) override;
	CView* newCopy () const override { return new CRockerSwitch (*this); }

private:
	float rest () const { return (getMin () + getMax ()) / 2.f; }
	// Pushes to min or max (or back to rest), telling the listeners when it moved.
	void push (float target);
	// Which way a key pushes: -1, +1, or 0 for keys the switch does not take.
	int32_t keyDirection (const VstKeyCode& keyCode) const;
	void stopWheelTimer ();

	int32_t style;
	bool pressed {false};
	bool keyHeld {false};
	SharedPointer<CVSTGUITimer> wheelTimer;
};

} // namespace vgui
