#pragma once

#include "sdk/gui/base/CColor.h"
#include "sdk/gui/controls/CControl.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CFontDesc.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vgui {

// Bits of a parameter display's style.
enum CParamDisplayStyle : int32_t
{
	kShadowText = 1 << 0,
	k3DIn = 1 << 1,
	k3DOut = 1 << 2,
	kNoTextStyle = 1 << 3,
	kNoDrawStyle = 1 << 4,
	kRoundRectStyle = 1 << 5,
	kNoFrame = 1 << 6,
	kAntialias = 1 << 7
};

// Shows a control's value as text on a background with a frame. The text comes from the
// value-to-string function, else the value with `precision` decimals; it is aligned inside the
// view inset by the text inset.
class CParamDisplay : public CControl
{
public:
	using ValueToStringFunction2 = std::function<bool (float value, std::string& result, CParamDisplay* display)>;

	CParamDisplay (const CRect& size, CBitmap* background = nullptr, int32_t style = 0);

	void setFont (CFontDesc* font);
	CFontDesc* getFont () const { return font; }
	void setFontColor (const CColor& color);
	CColor getFontColor () const { return fontColor; }
	void setBackColor (const CColor& color);
	CColor getBackColor () const { return backColor; }
	void setFrameColor (const CColor& color);
	CColor getFrameColor () const { return frameColor; }
	void setShadowColor (const CColor& color);
	CColor getShadowColor () const { return shadowColor; }
	void setHoriAlign (CHoriTxtAlign align);
	CHoriTxtAlign getHoriAlign () const { return horiTxtAlign; }
	void setTextInset (const CPoint& inset);
	CPoint getTextInset () const { return textInset; }
	void setRoundRectRadius (CCoord radius);
	CCoord getRoundRectRadius () const { return roundRectRadius; }
	void setFrameWidth (CCoord width);
	CCoord getFrameWidth () const { return frameWidth; }
	void setPrecision (uint8_t digits);
	uint8_t getPrecision () const { return precision; }
	void setStyle (int32_t newStyle);
	int32_t getStyle () const { return style; }
	void setValueToStringFunction2 (ValueToStringFunction2 fn);
	const ValueToStringFunction2& getValueToStringFunction2 () const { return valueToString; }

	// The text for the current value.
	std::string getValueText ();

	void draw (CDrawContext* context) override;
	CView* newCopy () const override { return new CParamDisplay (*this); }

protected:
	// The background bitmap, else the back colour (a rounded rectangle with that style), and the
	// frame or the 3D edges.
	virtual void drawBack (CDrawContext* context, CBitmap* newBack = nullptr);
	// One line of text inside the view less the text inset, with its shadow when the style asks.
	virtual void drawPlatformText (CDrawContext* context, const std::string& text,
								   TextTruncateMode truncate = kTruncateNone);
	virtual void drawStyleChanged () { invalid (); }
	CRect textRect () const;
	// One line of text in the given rectangle, with its shadow when the style asks.
	void drawTextLine (CDrawContext* context, const std::string& text, const CRect& rect,
					   TextTruncateMode truncate = kTruncateNone);

private:
	SharedPointer<CFontDesc> font;
	CColor fontColor {kWhiteCColor};
	CColor backColor {kBlackCColor};
	CColor frameColor {kBlackCColor};
	CColor shadowColor {kGreyCColor};
	CHoriTxtAlign horiTxtAlign {kCenterText};
	CPoint textInset;
	CCoord roundRectRadius {6.};
	CCoord frameWidth {1.};
	uint8_t precision {2};
	int32_t style;
	ValueToStringFunction2 valueToString;
};

// A parameter display that shows a text of its own instead of a value; text too wide for it is
// truncated as the truncate mode says.
class CTextLabel : public CParamDisplay
{
public:
	CTextLabel (const CRect& size, std::string text = {}, CBitmap* background = nullptr, int32_t style = 0);

	virtual void setText (std::string text);
	const std::string& getText () const { return text; }
	void setTextTruncateMode (TextTruncateMode mode);
	TextTruncateMode getTextTruncateMode () const { return truncateMode; }

	// The text as the label last showed it, truncated.
	const std::string& getTruncatedText () const { return truncated.text; }

	void draw (CDrawContext* context) override;
	CView* newCopy () const override { return new CTextLabel (*this); }

protected:
	// What a laid-out text depends on: the text, the width it is laid out in, the font and a mode.
	// A cached layout is made again only when its key changed.
	struct LayoutKey
	{
		std::string text;
		CCoord width {-1.};
		std::string fontName;
		CCoord fontSize {0.};
		int32_t fontStyle {0};
		int32_t mode {0};

		bool operator== (const LayoutKey&) const = default;
	};
	LayoutKey layoutKey (CCoord width, int32_t mode) const;

private:
	// The shown text, cut again only when the text, the width or the font changed.
	const std::string& shownText (CDrawContext* context);

	struct Truncation
	{
		LayoutKey key;
		std::string text;
	};

	std::string text;
	TextTruncateMode truncateMode {kTruncateNone};
	Truncation truncated;
};

} // namespace vgui
