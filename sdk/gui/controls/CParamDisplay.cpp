/*
 * Paints a value or a fixed text in two steps: drawBack() fills the background and adds the frame
 * or 3D edges, then drawPlatformText() puts one line inside the text inset. The plain display
 * builds its string with getValueText() at each draw, while the label goes through shownText(),
 * which keeps the last cut text together with a key of what it depended on. The setters only store
 * their value and ask for a redraw; those for the look do so through drawStyleChanged(), which a
 * subclass can override to react to them.
 */
#include "sdk/gui/controls/CParamDisplay.h"

#include <cstdio>

namespace vgui {

CParamDisplay::CParamDisplay (const CRect& size, CBitmap* background, int32_t style)
	: CControl (size, nullptr, -1, background), font (shared<CFontDesc> (kNormalFont)), style (style)
{}

// The display holds a shared reference to the font, not a copy of it. While there is no font,
// drawTextLine() draws nothing.
void CParamDisplay::setFont (CFontDesc* newFont)
{
	font = shared (newFont);
	drawStyleChanged ();
}

void CParamDisplay::setFontColor (const CColor& color)
{
	fontColor = color;
	drawStyleChanged ();
}

void CParamDisplay::setBackColor (const CColor& color)
{
	backColor = color;
	drawStyleChanged ();
}

void CParamDisplay::setFrameColor (const CColor& color)
{
	frameColor = color;
	drawStyleChanged ();
}

void CParamDisplay::setShadowColor (const CColor& color)
{
	shadowColor = color;
	drawStyleChanged ();
}

void CParamDisplay::setHoriAlign (CHoriTxtAlign align)
{
	horiTxtAlign = align;
	drawStyleChanged ();
}

void CParamDisplay::setTextInset (const CPoint& inset)
{
	textInset = inset;
	drawStyleChanged ();
}

void CParamDisplay::setRoundRectRadius (CCoord radius)
{
	roundRectRadius = radius;
	drawStyleChanged ();
}

void CParamDisplay::setFrameWidth (CCoord width)
{
	frameWidth = width;
	drawStyleChanged ();
}

void CParamDisplay::setPrecision (uint8_t digits)
{
	precision = digits;
	drawStyleChanged ();
}

void CParamDisplay::setStyle (int32_t newStyle)
{
	style = newStyle;
	drawStyleChanged ();
}

void CParamDisplay::setValueToStringFunction2 (ValueToStringFunction2 fn)
{
	valueToString = std::move (fn);
	invalid ();
}

std::string CParamDisplay::getValueText ()
{
	std::string text;
	// A function that returns false declines the value: whatever it wrote into text is dropped and
	// the number is formatted below.
	if (valueToString && valueToString (value, text, this))
		return text;
	char buffer[64];
	// With a precision of 2, 0.5 becomes "0.50". snprintf stays within the buffer and ends it with
	// a zero, so longer output is cut to 63 characters.
	std::snprintf (buffer, sizeof (buffer), "%.*f", static_cast<int> (precision), static_cast<double> (value));
	return buffer;
}

CRect CParamDisplay::textRect () const
{
	return CRect (viewSize).inset (textInset.x, textInset.y);
}

void CParamDisplay::draw (CDrawContext* context)
{
	if (!(style & kNoDrawStyle))
	{
		drawBack (context);
		if (!(style & kNoTextStyle))
			drawPlatformText (context, getValueText ());
	}
	// Cleared even when kNoDrawStyle skipped the painting, or the view would stay marked as
	// needing a redraw.
	setDirty (false);
}

void CParamDisplay::drawBack (CDrawContext* context, CBitmap* newBack)
{
	// The draw mode, colours and line width set below last only until restoreGlobalState(), so the
	// text drawn afterwards does not inherit them.
	context->saveGlobalState ();
	const bool antialias = (style & kAntialias) != 0;
	if (antialias)
		context->setDrawMode (kAntiAliasing | kNonIntegralMode);
	const bool round = (style & kRoundRectStyle) != 0;
	// Either 3D bit replaces the flat frame. kNoFrame removes only the flat frame, so 3D edges
	// still appear when both are set.
	const bool framed = !(style & (kNoFrame | k3DIn | k3DOut)) && frameWidth > 0.;
	// The frame lies inside the view.
	const CRect outline = CRect (viewSize).inset (frameWidth / 2., frameWidth / 2.);
	if (auto* bitmap = newBack ? newBack : getDrawBackground ())
		bitmap->draw (context, viewSize);
	else if (!getTransparency () && backColor.alpha > 0)
	{
		context->setFillColor (backColor);
		if (round)
			context->drawGraphicsPath (*context->createRoundRectGraphicsPath (viewSize, roundRectRadius),
									   CDrawContext::kPathFilled);
		else
			context->drawRect (viewSize, kDrawFilled);
	}
	if (framed)
	{
		context->setFrameColor (frameColor);
		context->setLineWidth (frameWidth);
		if (round)
			context->drawGraphicsPath (*context->createRoundRectGraphicsPath (outline, roundRectRadius),
									   CDrawContext::kPathStroked);
		else
			context->drawRect (viewSize, kDrawStroked);
	}
	else if (style & (k3DIn | k3DOut))
	{
		// Light edges on the top and left for a raised look, on the bottom and right for a sunken one.
		const CColor light {255, 255, 255, 110};
		const CColor dark {0, 0, 0, 140};
		// With both 3D bits set the raised look wins.
		const bool raised = (style & k3DOut) != 0;
		// A line is centred on its path, so the half pixel of inset keeps a line of width 1 inside
		// the view: for a left edge at 0 it runs at 0.5 and covers 0 to 1.
		const CRect r = CRect (viewSize).inset (0.5, 0.5);
		context->setLineWidth (1.);
		context->setFrameColor (raised ? light : dark);
		context->drawLine (r.getBottomLeft (), r.getTopLeft ());
		context->drawLine (r.getTopLeft (), r.getTopRight ());
		context->setFrameColor (raised ? dark : light);
		context->drawLine (r.getTopRight (), r.getBottomRight ());
		context->drawLine (r.getBottomRight (), r.getBottomLeft ());
	}
	context->restoreGlobalState ();
}

void CParamDisplay::drawPlatformText (CDrawContext* context, const std::string& text, TextTruncateMode truncate)
{
	drawTextLine (context, text, textRect (), truncate);
}

void CParamDisplay::drawTextLine (CDrawContext* context, const std::string& text, const CRect& rect,
								  TextTruncateMode truncate)
{
	if (text.empty () || !font)
		return;
	// Text is smoothed whatever the style says; kAntialias matters only in drawBack().
	const bool antialias = true;
	context->setFont (font);
	// The shadow goes first, one unit right and down, so that the text itself lies over it.
	if (style & kShadowText)
	{
		context->setFontColor (shadowColor);
		context->drawString (text, CRect (rect).offset (1., 1.), horiTxtAlign, antialias, truncate);
	}
	context->setFontColor (fontColor);
	context->drawString (text, rect, horiTxtAlign, antialias, truncate);
}

// Label ----------------------------------------------------------------------

CTextLabel::CTextLabel (const CRect& size, std::string text, CBitmap* background, int32_t style)
	: CParamDisplay (size, background, style), text (std::move (text))
{}

void CTextLabel::setText (std::string newText)
{
	if (newText == text)
		return;
	text = std::move (newText);
	invalid ();
}

void CTextLabel::setTextTruncateMode (TextTruncateMode mode)
{
	// The cached cut needs no reset here: the mode is part of its key, so the next draw finds a
	// mismatch and cuts again.
	truncateMode = mode;
	invalid ();
}

// The font enters by name, size and style instead of by pointer, so a change made inside the same
// font object also changes the key.
CTextLabel::LayoutKey CTextLabel::layoutKey (CCoord width, int32_t mode) const
{
	auto* font = getFont ();
	return {text,
			width,
			font ? font->getName () : std::string (),
			font ? font->getSize () : 0.,
			font ? font->getStyle () : 0,
			mode};
}

// Returns a reference to a member, either the full text or the cached cut, so it holds only until
// one of them is next changed.
const std::string& CTextLabel::shownText (CDrawContext* context)
{
	auto* font = getFont ();
	if (truncateMode == kTruncateNone || !font)
		return text;
	auto key = layoutKey (textRect ().getWidth (), truncateMode);
	if (truncated.key != key)
	{
		// Without a platform font nothing can be measured: the full text is shown and the cache
		// keeps its old key, so the next draw tries again.
		auto platformFont = font->getPlatformFont (context->getFontEngine ());
		if (!platformFont)
			return text;
		// This has to come before the key is moved into the cache, because it still reads the
		// width from it.
		std::string shown = truncateText (text, key.width, *platformFont, truncateMode);
		truncated = {std::move (key), std::move (shown)};
	}
	return truncated.text;
}

void CTextLabel::draw (CDrawContext* context)
{
	if (!(getStyle () & kNoDrawStyle))
	{
		drawBack (context);
		// The text arrives already cut, so drawPlatformText() is left at its default of no
		// truncation.
		if (!(getStyle () & kNoTextStyle))
			drawPlatformText (context, shownText (context));
	}
	setDirty (false);
}

} // namespace vgui
