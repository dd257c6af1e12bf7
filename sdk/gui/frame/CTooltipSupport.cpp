/*
 * Shows the tooltip of the hovered view after a wait and fits its text into the frame.
 * onHoverChanged records the view and restarts the timer; fire then checks that the view is still
 * attached and not pressed, and passes its text to showTooltip. That breaks the text into lines,
 * sizes and places a box, and adds a TooltipView to the frame. hideTooltip undoes this and runs
 * before a new box is made, so one selector of text is shown at a time.
 */
#include "sdk/gui/frame/CTooltipSupport.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/draw/IPlatformFont.h"
#include "sdk/gui/frame/CFrame.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace vgui {
namespace {

constexpr CCoord kPaddingX = 6.;
constexpr CCoord kPaddingY = 3.;
constexpr CCoord kMouseOffset = 18.;
// The widest line of text before it breaks, and the room kept to the frame's edges.
constexpr CCoord kMaxTextWidth = 420.;
constexpr CCoord kFrameMargin = 4.;

// The length of the UTF-8 sequence that starts with this byte (1 for a stray continuation byte).
size_t utf8Length (unsigned char lead)
{
	// For example, lead byte 0x41 gives 1, 0xC3 gives 2 and 0xE2 gives 3.
	return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// One paragraph broken at spaces into lines no wider than the width; a word wider than that is
// broken between its characters.
void breakParagraph (std::string_view paragraph, CCoord width, const IPlatformFont& font,
					 std::vector<std::string>& lines)
{
	const auto fits = [&] (std::string_view text) { return font.getStringWidth (text) <= width; };
	std::string line;
	size_t at = 0;
	while (at < paragraph.size ())
	{
		const size_t space = paragraph.find (' ', at);
		const size_t end = space == std::string_view::npos ? paragraph.size () : space;
		std::string_view word = paragraph.substr (at, end - at);
		// Steps over one space only. A double space inside a line yields an empty word, and
		// joining that keeps the second space.
		at = end == paragraph.size () ? end : end + 1;
		const std::string joined = line.empty () ? std::string (word) : line + " " + std::string (word);
		if (fits (joined))
		{
			line = joined;
			continue;
		}
		if (!line.empty ())
			lines.push_back (std::exchange (line, {}));
		while (!word.empty () && !fits (word))
		{
			// The first character is taken even when it alone is too wide, so each pass shortens
			// the word and the loop ends.
			size_t cut = utf8Length (static_cast<unsigned char> (word[0]));
			for (size_t next = cut; next < word.size ();)
			{
				const size_t step = utf8Length (static_cast<unsigned char> (word[next]));
				if (!fits (word.substr (0, next + step)))
					break;
				next += step;
				cut = next;
			}
			// A sequence cut short at the end of the word would otherwise count bytes beyond it.
			cut = std::min (cut, word.size ());
			lines.emplace_back (word.substr (0, cut));
			word.remove_prefix (cut);
		}
		// What is left of the word opens the next line, where later words can still join it.
		line = std::string (word);
	}
	// Pushed even when empty, so a blank paragraph keeps its row.
	lines.push_back (std::move (line));
}

// A rounded box with the lines of a text; it never takes the mouse.
class TooltipView : public CView
{
public:
	TooltipView (const CRect& size, std::vector<std::string> lines, CCoord lineHeight)
		: CView (size), lines (std::move (lines)), lineHeight (lineHeight)
	{
		setMouseEnabled (false);
	}

	void draw (CDrawContext* context) override
	{
		context->saveGlobalState ();
		context->setDrawMode (kAntiAliasing);
		// The stroke is 1 wide and reaches 0.5 to either side of the path, so this inset keeps it
		// within the view.
		auto path = context->createRoundRectGraphicsPath (CRect (getViewSize ()).inset (0.5, 0.5), 3.);
		context->setFillColor ({250, 248, 226, 245});
		context->setFrameColor ({70, 70, 70, 255});
		context->setLineWidth (1.);
		context->drawGraphicsPath (*path, CDrawContext::kPathFilled);
		context->drawGraphicsPath (*path, CDrawContext::kPathStroked);
		context->setFont (kNormalFontSmall);
		context->setFontColor ({20, 20, 20, 255});
		CRect row (getViewSize ());
		row.inset (kPaddingX, 0.);
		row.top += kPaddingY;
		for (const auto& line : lines)
		{
			row.bottom = row.top + lineHeight;
			// showTooltip may cap the box's height to the frame, and rows that no longer fit whole
			// are left out.
			if (row.bottom > getViewSize ().bottom)
				break;
			context->drawString (line, row, kLeftText);
			row.top = row.bottom;
		}
		context->restoreGlobalState ();
		setDirty (false);
	}

private:
	std::vector<std::string> lines;
	CCoord lineHeight;
};

} // namespace

std::vector<std::string> CTooltipSupport::breakLines (const std::string& text, CCoord width, const IPlatformFont& font)
{
	std::vector<std::string> lines;
	size_t at = 0;
	// The test includes the end of the text: "a\n" gives "a" and an empty line, and an empty text
	// gives one empty line.
	while (at <= text.size ())
	{
		const size_t end = std::min (text.find ('\n', at), text.size ());
		std::string_view paragraph (text.data () + at, end - at);
		if (!paragraph.empty () && paragraph.back () == '\r')
			paragraph.remove_suffix (1);
		breakParagraph (paragraph, width, font, lines);
		at = end + 1;
	}
	return lines;
}

CTooltipSupport::CTooltipSupport (CFrame* frame, uint32_t delayMs) : frame (frame), delay (delayMs) {}

CTooltipSupport::~CTooltipSupport ()
{
	// The timer's callback captures this object, so it must not fire once the object is gone.
	if (timer)
		timer->stop ();
	hideTooltip ();
}

void CTooltipSupport::onHoverChanged (CView* view, const CPoint& where)
{
	mousePosition = where;
	// Moves within the same view only update the position; the wait goes on, and the tooltip
	// appears where the mouse was last reported.
	if (view == hovered.get ())
		return;
	const bool wasShowing = isShowing ();
	hovered = shared (view);
	suppressed = false;
	if (!view)
	{
		if (timer)
			timer->stop ();
		hideTooltip ();
		return;
	}
	// A tooltip already shown stays up during this shorter wait, until fire replaces it.
	const uint32_t wait = wasShowing ? kSwitchDelayMs : delay;
	if (!timer)
		timer = makeOwned<CVSTGUITimer> (
			frame->getRunLoop (), [this] (CVSTGUITimer*) { fire (); }, wait, false);
	// This restarts a running timer with the full new wait; start then serves one that was
	// stopped.
	timer->setFireTime (wait);
	timer->start ();
}

void CTooltipSupport::onMouseDown ()
{
	if (timer)
		timer->stop ();
	suppressed = hovered != nullptr;
	hideTooltip ();
}

void CTooltipSupport::fire ()
{
	// The timer is periodic, so it is stopped here to fire once for each wait.
	timer->stop ();
	if (!hovered || suppressed || !hovered->isAttached ())
	{
		hideTooltip ();
		return;
	}
	const auto text = hovered->getTooltipText ();
	if (text.empty ())
		return;
	// With the mouse at y 100 the rectangle ends at 118, so the box starts at 120, clear of the
	// pointer.
	showTooltip (CRect (mousePosition.x, mousePosition.y, mousePosition.x, mousePosition.y + kMouseOffset), text);
}

void CTooltipSupport::showTooltip (const CRect& rect, const std::string& text)
{
	hideTooltip ();
	if (text.empty () || !frame)
		return;
	auto font = kNormalFontSmall->getPlatformFont ();
	if (!font)
		return;
	const CPoint area = frame->getBaseSize ();
	// The lines break so that the box stays inside the frame, however long the text.
	const CCoord roomX = std::max (0., area.x - 2. * kFrameMargin);
	// A frame 300 wide leaves 292 inside the margins and 280 for text; one 800 wide would leave
	// 780, so the cap of 420 applies. The minimum of 1 keeps the width positive in a tiny frame.
	const CCoord textWidth = std::max (1., std::min (kMaxTextWidth, roomX - 2. * kPaddingX));
	shownLines = breakLines (text, textWidth, *font);
	CCoord widest = 0.;
	for (const auto& line : shownLines)
		widest = std::max (widest, font->getStringWidth (line));
	const CCoord lineHeight = std::ceil (font->getAscent () + font->getDescent ());
	const CCoord roomY = std::max (0., area.y - 2. * kFrameMargin);
	const CCoord width = std::min (std::ceil (widest + 2. * kPaddingX), roomX);
	const CCoord height = std::min (lineHeight * static_cast<CCoord> (shownLines.size ()) + 2. * kPaddingY, roomY);
	CRect box (0, 0, width, height);
	CPoint topLeft (rect.left, rect.bottom + 2.);
	// In a frame 200 high, a box 30 high at 170 would end at 200, past the limit of 196, so it
	// moves above the rectangle.
	if (topLeft.y + height > area.y - kFrameMargin)
		topLeft.y = rect.top - 2. - height;
	// The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
	// requires.
	topLeft.x = std::clamp (topLeft.x, kFrameMargin, std::max (kFrameMargin, area.x - kFrameMargin - width));
	topLeft.y = std::clamp (topLeft.y, kFrameMargin, std::max (kFrameMargin, area.y - kFrameMargin - height));
	box.offset (topLeft.x, topLeft.y);
	auto* view = new TooltipView (box, shownLines, lineHeight);
	if (!frame->addView (view))
	{
		view->forget ();
		shownLines.clear ();
		return;
	}
	tooltipView = view;
	shownText = text;
}

void CTooltipSupport::hideTooltip ()
{
	if (!tooltipView)
		return;
	// Cleared before the view is removed, so a nested call finds nothing to hide.
	auto* view = std::exchange (tooltipView, nullptr);
	shownText.clear ();
	shownLines.clear ();
	if (frame && view->getParentView () == frame)
		frame->removeView (view);
}

} // namespace vgui
