#pragma once

#include "sdk/gui/base/CColor.h"
#include "sdk/gui/controls/CControl.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CFontDesc.h"

#include <cstdint>
#include <string>

namespace vgui {

// A rounded button with a title. As a kick button it is max while pressed over it and goes back
// to min on release; as an on/off button a release over it toggles the value.
class CTextButton : public CControl
{
public:
	enum Style : int32_t
	{
		kKickStyle = 0,
		kOnOffStyle = 1
	};

	CTextButton (const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1, std::string title = {},
				 Style style = kKickStyle);

	void setTitle (std::string text);
	const std::string& getTitle () const { return title; }
	void setStyle (Style newStyle);
	Style getStyle () const { return style; }
	void setFont (CFontDesc* font);
	CFontDesc* getFont () const { return font; }
	void setTextColor (const CColor& color);
	void setTextColorHighlighted (const CColor& color);
	void setBackColor (const CColor& color);
	void setBackColorHighlighted (const CColor& color);
	void setFrameColor (const CColor& color);
	void setFrameColorHighlighted (const CColor& color);
	void setFrameWidth (CCoord width);
	void setRoundRadius (CCoord radius);
	void setTextAlignment (CHoriTxtAlign align);
	// Lit: pressed over it, or on.
	bool isHighlighted () const;

	void draw (CDrawContext* context) override;
	CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseCancel () override;
	CView* newCopy () const override { return new CTextButton (*this); }

private:
	void endPress ();

	std::string title;
	Style style;
	SharedPointer<CFontDesc> font;
	CColor textColor {kBlackCColor};
	CColor textColorHighlighted {kWhiteCColor};
	CColor backColor {220, 222, 226, 255};
	CColor backColorHighlighted {70, 130, 200, 255};
	CColor frameColor {kBlackCColor};
	CColor frameColorHighlighted {kBlackCColor};
	CCoord frameWidth {1.};
	CCoord roundRadius {6.};
	CHoriTxtAlign textAlignment {kCenterText};
	bool pressed {false};
	bool pressedInside {false};
};

} // namespace vgui
