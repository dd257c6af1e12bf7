#pragma once

#include "sdk/gui/base/CColor.h"
#include "sdk/gui/controls/CControl.h"

#include <cstdint>

namespace vgui {

// A scroll bar: its value 0 .. 1 is the position of the visible part inside the scroll size (0 =
// start, 1 = end). The scroller's length shows the share of the scroll size that the bar's own
// length stands for. Dragging the scroller moves it, a press beside it moves one page towards
// the press, the wheel moves by the wheel increment.
class CScrollbar : public CControl
{
public:
	enum ScrollbarDirection : int32_t
	{
		kHorizontal = 0,
		kVertical = 1
	};

	CScrollbar (const CRect& size, IControlListener* listener, int32_t tag, ScrollbarDirection direction,
				const CRect& scrollSize);
	CScrollbar (const CScrollbar& other) = default;

	void setDirection (ScrollbarDirection newDirection);
	ScrollbarDirection getDirection () const { return direction; }
	// The size of everything that scrolls; only its extent along the bar counts.
	void setScrollSize (const CRect& size);
	const CRect& getScrollSize () const { return scrollSize; }
	// The part of the bar the scroller moves in (parent coordinates); the view size by default
	// and after each resize.
	void setScrollerArea (const CRect& area);
	const CRect& getScrollerArea () const { return scrollerArea; }
	// The normalized change of one page step.
	void setStep (float value) { stepValue = value; }
	float getStep () const { return stepValue; }

	void setBackgroundColor (const CColor& color);
	const CColor& getBackgroundColor () const { return backgroundColor; }
	void setFrameColor (const CColor& color);
	const CColor& getFrameColor () const { return frameColor; }
	void setScrollerColor (const CColor& color);
	const CColor& getScrollerColor () const { return scrollerColor; }

	// Whether the scroll size exceeds what the bar stands for, so that there is anything to move.
	bool canScroll () const;
	CCoord getScrollerLength () const { return scrollerLength; }
	// The scroller at the current value (parent coordinates).
	CRect getScrollerRect () const;
	// Moves by distance wheel steps (positive = towards the start) as a user edit; false when
	// there is nothing to scroll.
	bool scrollByWheel (float distance, const CButtonState& buttons);

	// CView and CControl
	void draw (CDrawContext* context) override;
	void setViewSize (const CRect& rect, bool invalid = true) override;
	void setValue (float val) override;
	CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;
	bool onWheel (const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
				  const CButtonState& buttons) override;
	CView* newCopy () const override { return new CScrollbar (*this); }

protected:
	// Computes the scroller's length from the bar's length and the scroll size.
	virtual void calculateScrollerLength ();

private:
	static constexpr CCoord kMinScrollerLength = 12.;

	CCoord areaLength () const;
	CCoord along (const CPoint& p) const { return direction == kHorizontal ? p.x : p.y; }
	void changeValue (float normalized);

	ScrollbarDirection direction;
	CRect scrollSize;
	CRect scrollerArea;
	CCoord scrollerLength {0.};
	float stepValue {0.1f};
	CColor backgroundColor {40, 40, 40, 255};
	CColor frameColor {20, 20, 20, 255};
	CColor scrollerColor {150, 150, 150, 255};
	// While the scroller is dragged: where the press was along the bar and the value then.
	bool draggingScroller {false};
	CCoord pressPosition {0.};
	float pressValue {0.f};
};

} // namespace vgui
