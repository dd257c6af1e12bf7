#pragma once

#include "sdk/gui/base/CColor.h"
#include "sdk/gui/controls/CControl.h"
#include "sdk/gui/draw/CFontDesc.h"

#include <cstdint>
#include <string>

namespace vgui {

// Toggles between min and max on each press. The bitmap holds two images: off above on.
class COnOffButton : public CControl
{
public:
	COnOffButton (const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
				  CBitmap* background = nullptr);

	bool isOn () const { return getValueNormalized () >= 0.5f; }

	void draw (CDrawContext* context) override;
	CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
	CView* newCopy () const override { return new COnOffButton (*this); }
};

// Max while pressed with the mouse over it, min otherwise; the release goes back to min. The
// bitmap holds two images: released above pressed.
class CKickButton : public CControl
{
public:
	CKickButton (const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
				 CBitmap* background = nullptr);

	void draw (CDrawContext* context) override;
	CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseCancel () override;
	CView* newCopy () const override { return new CKickButton (*this); }

private:
	void release ();

	bool pressed {false};
};

// A box with a tick and a title beside it; a release over it toggles the value.
class CCheckBox : public CControl
{
public:
	CCheckBox (const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1, std::string title = {});

	void setTitle (std::string text);
	const std::string& getTitle () const { return title; }
	void setFont (CFontDesc* font);
	CFontDesc* getFont () const { return font; }
	void setFontColor (const CColor& color);
	CColor getFontColor () const { return fontColor; }
	void setBoxFillColor (const CColor& color);
	CColor getBoxFillColor () const { return boxFillColor; }
	void setBoxFrameColor (const CColor& color);
	CColor getBoxFrameColor () const { return boxFrameColor; }
	void setCheckMarkColor (const CColor& color);
	CColor getCheckMarkColor () const { return checkMarkColor; }
	bool isChecked () const { return getValueNormalized () >= 0.5f; }

	void draw (CDrawContext* context) override;
	CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseCancel () override;
	CView* newCopy () const override { return new CCheckBox (*this); }

private:
	CRect boxRect () const;

	std::string title;
	SharedPointer<CFontDesc> font;
	CColor fontColor {kWhiteCColor};
	CColor boxFillColor {40, 44, 52, 255};
	CColor boxFrameColor {150, 156, 166, 255};
	CColor checkMarkColor {90, 200, 255, 255};
	bool pressed {false};
	bool pressedInside {false};
};

} // namespace vgui
