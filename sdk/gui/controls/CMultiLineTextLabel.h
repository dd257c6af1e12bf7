#pragma once

#include "sdk/gui/controls/CParamDisplay.h"

#include <string>
#include <vector>

namespace vgui {

class IFontEngine;

// A label that shows its text over several lines. Line breaks in the text always start a new
// line; a line wider than the text area is clipped, truncated at its tail, or wrapped at blanks
// (a word wider than the area is broken between code points). The lines stand at the top of the
// text area or are centred in it as a block; with automatic height the view's height follows
// the lines. The layout is kept until the text, the width or the font changes.
class CMultiLineTextLabel : public CTextLabel
{
public:
	enum class LineLayout
	{
		clip,
		truncate,
		wrap
	};

	explicit CMultiLineTextLabel (const CRect& size);

	void setText (std::string text) override;
	void setLineLayout (LineLayout layout);
	LineLayout getLineLayout () const { return lineLayout; }
	// The view's height follows the lines, whenever the text, the width or the font changes.
	void setAutoHeight (bool state);
	bool getAutoHeight () const { return autoHeight; }
	void setVerticalCentered (bool state);
	bool getVerticalCentered () const { return verticalCentered; }

	// The lines as laid out for the current text, width and font, and the widest of them.
	const std::vector<std::string>& getLines () { return layout (nullptr).lines; }
	CCoord getMaxLineWidth () { return layout (nullptr).maxWidth; }
	// The distance from one line's top to the next.
	CCoord getLineHeight () { return layout (nullptr).lineHeight; }

	void setViewSize (const CRect& rect, bool invalid = true) override;
	void draw (CDrawContext* context) override;
	CView* newCopy () const override { return new CMultiLineTextLabel (*this); }

protected:
	void drawStyleChanged () override;

private:
	struct Layout
	{
		LayoutKey key;
		std::vector<std::string> lines;
		CCoord lineHeight {0.};
		CCoord maxWidth {0.};
	};

	// The layout for the text area's width, made again when its key changed. Fonts come from the
	// engine given, else the platform's.
	const Layout& layout (IFontEngine* engine);
	const Layout& layoutForWidth (CCoord width, IFontEngine* engine);
	// The height the view needs for its lines at this width.
	CCoord heightForWidth (CCoord width);
	void updateHeight ();

	LineLayout lineLayout {LineLayout::clip};
	bool autoHeight {false};
	bool verticalCentered {false};
	Layout cached;
};

} // namespace vgui
