#pragma once

#include "sdk/gui/base/CColor.h"
#include "sdk/gui/controls/CControl.h"

#include <cstdint>

namespace vgui {

// A control whose handle runs along a straight track. A press on the handle drags it from where
// it was taken; a press beside it brings the handle's centre there first. Shift drags finer by
// the zoom factor. The handle runs within its range: positions along the track, measured from the
// view's top (vertical) or left edge (horizontal); a new view size or orientation makes the range
// the view's whole length.
class CSlider : public CControl, protected CMouseWheelEditingSupport
{
public:
	enum Style : int32_t
	{
		kHorizontal = 1 << 0,
		kVertical = 1 << 1,
		kLeft = 1 << 2,
		kRight = 1 << 3,
		kTop = 1 << 4,
		kBottom = 1 << 5
	};

	// The handle travels from the offset to the far end of the view less the handle's size.
	CSlider (const CRect& size, IControlListener* listener, int32_t tag, int32_t style, CBitmap* handle = nullptr,
			 CBitmap* background = nullptr, const CPoint& offsetHandle = {});
	// The handle travels from minPos plus the offset to maxPos less the offset and its size.
	CSlider (const CRect& size, IControlListener* listener, int32_t tag, int32_t minPos, int32_t maxPos,
			 CBitmap* handle, CBitmap* background, const CPoint& offsetHandle, int32_t style);

	void setStyle (int32_t style);
	void setHandleRange (CCoord minPos, CCoord maxPos);
	CCoord getHandleRangeMin () const { return rangeMin; }
	CCoord getHandleRangeMax () const { return rangeMax; }
	int32_t getStyle () const { return style; }
	bool isHorizontal () const { return (style & kHorizontal) != 0; }
	void setHandle (CBitmap* bitmap);
	CBitmap* getHandle () const { return handle; }
	void setOffsetHandle (const CPoint& offset);
	CPoint getOffsetHandle () const { return offsetHandle; }
	// The handle's size when it has no bitmap.
	void setHandleSizeWithoutBitmap (const CPoint& size);
	void setZoomFactor (float factor) { zoomFactor = factor > 0.f ? factor : 1.f; }
	float getZoomFactor () const { return zoomFactor; }
	void setHandleColor (const CColor& color);
	void setTrackColor (const CColor& color);
	void setValueColor (const CColor& color);

	// The handle's rectangle for the current value, in parent coordinates.
	CRect getHandleRect () const;

	void setViewSize (const CRect& rect, bool invalid = true) override;
	void draw (CDrawContext* context) override;
	CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseCancel () override;
	bool onWheel (const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
				  const CButtonState& buttons) override;
	CView* newCopy () const override { return new CSlider (*this); }

private:
	CPoint handleSize () const;
	// Pixels the handle can travel, and its position along the track for a normalized value.
	CCoord travel () const;
	float normalizedAt (CCoord along) const;
	CCoord alongTrack (const CPoint& where) const;
	// Whether the value grows towards the right or the top.
	bool reversed () const;
	CCoord trackLength () const { return isHorizontal () ? getWidth () : getHeight (); }

	int32_t style;
	CCoord rangeMin {0.};
	CCoord rangeMax {0.};
	SharedPointer<CBitmap> handle;
	CPoint offsetHandle;
	CPoint handleSizeWithoutBitmap {8., 8.};
	float zoomFactor {10.f};
	CColor handleColor {kWhiteCColor};
	CColor trackColor {60, 64, 72, 255};
	CColor valueColor {90, 200, 255, 255};

	bool dragging {false};
	CCoord grabOffset {0.}; // where on the handle it was taken
	CCoord dragStart {0.};
	float dragStartValue {0.f};
	CButtonState dragButtons;
};

// A slider that runs bottom to top.
class CVerticalSlider : public CSlider
{
public:
	CVerticalSlider (const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
					 CBitmap* handle = nullptr, CBitmap* background = nullptr, const CPoint& offsetHandle = {},
					 int32_t style = kBottom)
		: CSlider (size, listener, tag, style | kVertical, handle, background, offsetHandle)
	{}
	CVerticalSlider (const CRect& size, IControlListener* listener, int32_t tag, int32_t minPos, int32_t maxPos,
					 CBitmap* handle, CBitmap* background, const CPoint& offsetHandle, int32_t style = kBottom)
		: CSlider (size, listener, tag, minPos, maxPos, handle, background, offsetHandle, style | kVertical)
	{}
};

// A slider that runs left to right.
class CHorizontalSlider : public CSlider
{
public:
	CHorizontalSlider (const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
					   CBitmap* handle = nullptr, CBitmap* background = nullptr, const CPoint& offsetHandle = {},
					   int32_t style = kLeft)
		: CSlider (size, listener, tag, style | kHorizontal, handle, background, offsetHandle)
	{}
};

} // namespace vgui
