/*
 * Breaks a label's text into lines, keeps the result and paints the lines that the dirty area
 * touches. The text is split into paragraphs, and each becomes one line, a truncated line or
 * several wrapped ones, by widths measured with the platform font. The result sits in one cache
 * shared by drawing, the line getters and the height calculation. With automatic height on, a
 * change of text, layout or style passes through setViewSize, which replaces the height asked for
 * with the one the lines need.
 */
#include "sdk/gui/controls/CMultiLineTextLabel.h"

#include "sdk/gui/base/UTF8.h"
#include "sdk/gui/draw/IPlatformFont.h"

#include <algorithm>
#include <string_view>

namespace vgui {
namespace {

// The paragraphs of a text, split at "\n", "\r\n" and "\r".
std::vector<std::string_view> paragraphsOf (std::string_view text)
{
	// Empty text gives one empty paragraph, and a break at the end leaves an empty one after it:
	// "a\r\nb\n" yields "a", "b" and "".
	std::vector<std::string_view> paragraphs;
	size_t start = 0;
	while (true)
	{
		const size_t end = text.find_first_of ("\r\n", start);
		paragraphs.push_back (text.substr (start, end == std::string_view::npos ? end : end - start));
		if (end == std::string_view::npos)
			break;
		start = end + ((text[end] == '\r' && end + 1 < text.size () && text[end + 1] == '\n') ? 2 : 1);
	}
	return paragraphs;
}

// How many code points from the start of the text fit the width; at least one, so that a line
// always takes something.
size_t fittingHead (std::string_view text, CCoord width, const IPlatformFont& font)
{
	size_t low = 1;
	size_t high = utf8::codePointCount (text);
	while (low < high)
	{
		// Rounding up keeps the search moving: with low 1 and high 2 it tests 2, where rounding
		// down would test 1 and, if that fits, repeat for ever.
		const size_t mid = (low + high + 1) / 2;
		if (font.getStringWidth (utf8::substring (text, 0, mid)) <= width)
			low = mid;
		else
			high = mid - 1;
	}
	return low;
}

// Lays a paragraph out in lines no wider than width, breaking at blanks; the blank at a break
// goes, and a word wider than the width is broken between code points.
void wrapParagraph (std::string_view paragraph, CCoord width, const IPlatformFont& font,
					std::vector<std::string>& lines)
{
	std::string line;
	// Tells an untouched line from one holding an empty first word, so that leading blanks
	// survive: " a" gives the words "" and "a", joined again as " a".
	bool lineStarted = false;
	size_t start = 0;
	while (true)
	{
		const size_t end = paragraph.find (' ', start);
		const std::string_view word = paragraph.substr (start, end == std::string_view::npos ? end : end - start);
		std::string candidate = lineStarted ? line + ' ' + std::string (word) : std::string (word);
		if (font.getStringWidth (candidate) <= width)
			line = std::move (candidate);
		else
		{
			if (lineStarted)
				lines.push_back (std::move (line));
			std::string rest (word);
			// Each round takes at least one code point off; what is left starts the next line, and
			// later words may still join it.
			while (font.getStringWidth (rest) > width)
			{
				const size_t head = fittingHead (rest, width, font);
				lines.push_back (utf8::substring (rest, 0, head));
				rest = utf8::substring (rest, head);
			}
			line = std::move (rest);
		}
		lineStarted = true;
		if (end == std::string_view::npos)
			break;
		start = end + 1;
	}
	lines.push_back (std::move (line));
}

} // namespace

CMultiLineTextLabel::CMultiLineTextLabel (const CRect& size) : CTextLabel (size) {}

void CMultiLineTextLabel::setText (std::string newText)
{
	// Passed as a copy: GCC 12 reports the moved-from temporary as maybe uninitialized.
	CTextLabel::setText (newText);
	updateHeight ();
}

void CMultiLineTextLabel::setLineLayout (LineLayout newLayout)
{
	if (newLayout == lineLayout)
		return;
	lineLayout = newLayout;
	updateHeight ();
	invalid ();
}

void CMultiLineTextLabel::setAutoHeight (bool state)
{
	autoHeight = state;
	updateHeight ();
}

void CMultiLineTextLabel::setVerticalCentered (bool state)
{
	verticalCentered = state;
	invalid ();
}

void CMultiLineTextLabel::drawStyleChanged ()
{
	CTextLabel::drawStyleChanged ();
	updateHeight ();
}

const CMultiLineTextLabel::Layout& CMultiLineTextLabel::layout (IFontEngine* engine)
{
	return layoutForWidth (textRect ().getWidth (), engine);
}

const CMultiLineTextLabel::Layout& CMultiLineTextLabel::layoutForWidth (CCoord width, IFontEngine* engine)
{
	// Answered when there is no platform font; it is not cached, so the next call tries again.
	static const Layout none;
	auto key = layoutKey (width, static_cast<int32_t> (lineLayout));
	// A line height of 0 marks the cache as never filled, since a finished layout has at least 1.
	if (cached.lineHeight > 0. && cached.key == key)
		return cached;
	auto* font = getFont ();
	auto platformFont = font ? font->getPlatformFont (engine) : nullptr;
	if (!platformFont)
		return none;
	Layout made {std::move (key), {}, 0., 0.};
	made.lineHeight =
		std::max (1., platformFont->getAscent () + platformFont->getDescent () + platformFont->getLeading ());
	// Empty text has no lines at all, so an automatic height shrinks to the two vertical insets.
	if (!getText ().empty ())
		for (auto paragraph : paragraphsOf (getText ()))
		{
			// Wrapping needs a positive width; without one the paragraph stays whole in the last
			// branch.
			if (lineLayout == LineLayout::wrap && width > 0.)
				wrapParagraph (paragraph, width, *platformFont, made.lines);
			else if (lineLayout == LineLayout::truncate)
				made.lines.push_back (truncateText (paragraph, width, *platformFont, kTruncateTail));
			else
				made.lines.emplace_back (paragraph);
		}
	for (const auto& line : made.lines)
		made.maxWidth = std::max (made.maxWidth, platformFont->getStringWidth (line));
	cached = std::move (made);
	return cached;
}

CCoord CMultiLineTextLabel::heightForWidth (CCoord width)
{
	const CPoint inset = getTextInset ();
	const auto& lines = layoutForWidth (width - 2. * inset.x, nullptr);
	// With an inset of 2 by 2, a width of 100 and three lines of 15, the lines are laid out for 96
	// and need 3 * 15 + 4 = 49.
	return static_cast<CCoord> (lines.lines.size ()) * lines.lineHeight + 2. * inset.y;
}

void CMultiLineTextLabel::updateHeight ()
{
	if (autoHeight)
		setViewSize (getViewSize ());
}

void CMultiLineTextLabel::setViewSize (const CRect& rect, bool doInvalid)
{
	CRect size (rect);
	if (autoHeight)
		size.setHeight (heightForWidth (size.getWidth ()));
	CTextLabel::setViewSize (size, doInvalid);
}

void CMultiLineTextLabel::draw (CDrawContext* context)
{
	if (!(getStyle () & kNoDrawStyle))
	{
		drawBack (context);
		const auto& lines = layout (context->getFontEngine ());
		if (!(getStyle () & kNoTextStyle) && !lines.lines.empty ())
		{
			const CRect area = textRect ();
			CRect clip;
			context->getClipRect (clip);
			const CCoord blockHeight = static_cast<CCoord> (lines.lines.size ()) * lines.lineHeight;
			// A block taller than the area sticks out evenly at both ends: 60 in an area of 40
			// starts 10 above its top.
			CCoord top = verticalCentered ? area.top + (area.getHeight () - blockHeight) / 2. : area.top;
			for (const auto& line : lines.lines)
			{
				const CRect lineRect (area.left, top, area.right, top + lines.lineHeight);
				top += lines.lineHeight;
				// Lines outside the view or the dirty area cost nothing.
				if (lineRect.bottom <= std::max (area.top, clip.top))
					continue;
				if (lineRect.top >= std::min (area.bottom, clip.bottom))
					break;
				drawTextLine (context, line, lineRect);
			}
		}
	}
	setDirty (false);
}

} // namespace vgui
