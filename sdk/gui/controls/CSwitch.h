#pragma once

#include "sdk/gui/controls/CControl.h"
#include "sdk/gui/controls/IMultiBitmapControl.h"

#include <cstdint>

namespace vgui {

// A control with one position per image of its bitmap, chosen by where the mouse is along the
// view: top to bottom (vertical) or left to right (horizontal). The value steps evenly from min
// to max.
class CSwitchBase : public CControl, public IMultiBitmapControl
{
public:
	CSwitchBase (const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background, bool horizontal);

	// The number of positions: the bitmap's images, else the sub-pixmaps set.
	int32_t getPositionCount () const;
	// The position the value shows.
	int32_t getPosition () const;

	void draw (CDrawContext* context) override;
	CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseCancel () override;

private:
	void moveTo (const CPoint& where);

	bool horizontal;
	bool tracking {false};
};

class CVerticalSwitch : public CSwitchBase
{
public:
	CVerticalSwitch (const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
					 CBitmap* background = nullptr)
		: CSwitchBase (size, listener, tag, background, false)
	{}
	CView* newCopy () const override { return new CVerticalSwitch (*this); }
};

class CHorizontalSwitch : public CSwitchBase
{
public:
	CHorizontalSwitch (const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
					   CBitmap* background = nullptr)
		: CSwitchBase (size, listener, tag, background, true)
	{}
	CView* newCopy () const override { return new CHorizontalSwitch (*this); }
};

} // namespace vgui
