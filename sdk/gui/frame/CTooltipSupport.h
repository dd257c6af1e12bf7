#pragma once

#include "sdk/gui/base/CRect.h"
#include "sdk/gui/runloop/CVSTGUITimer.h"
#include "sdk/gui/views/CView.h"

#include <string>
#include <vector>

namespace vgui {

class CFrame;
class IPlatformFont;

// Tooltips of a frame, drawn inside it: the tooltip text of the view under the mouse ('cvtt')
// shows once the mouse has rested on the view for the delay, and hides when the mouse leaves
// the view or presses. Moving from one shown tooltip to another view with one switches after a
// short pause. Tooltips can also be shown and hidden explicitly over a rectangle. The text shows
// its line breaks, and its long lines break at spaces, so that the box stays inside the frame.
class CTooltipSupport
{
public:
	static constexpr uint32_t kSwitchDelayMs = 200;

	CTooltipSupport (CFrame* frame, uint32_t delayMs);
	~CTooltipSupport ();
	CTooltipSupport (const CTooltipSupport&) = delete;
	CTooltipSupport& operator= (const CTooltipSupport&) = delete;

	// The deepest hovered view with a tooltip text changed (null: none); where is the mouse in the
	// frame's unzoomed coordinates.
	void onHoverChanged (CView* view, const CPoint& where);
	void onMouseDown ();

	// Shows the text below rect (frame coordinates, unzoomed), or above it when there is no room.
	void showTooltip (const CRect& rect, const std::string& text);
	void hideTooltip ();
	bool isShowing () const { return tooltipView != nullptr; }
	const std::string& getShownText () const { return shownText; }
	// The lines the shown tooltip draws.
	const std::vector<std::string>& getShownLines () const { return shownLines; }
	// The view that draws the shown tooltip, or null.
	CView* getTooltipView () const { return tooltipView; }

	// A text's lines: broken at its line breaks, then at spaces (between characters within a word
	// too wide) so that none is wider than width in the font.
	static std::vector<std::string> breakLines (const std::string& text, CCoord width, const IPlatformFont& font);

private:
	void fire ();

	CFrame* frame;
	uint32_t delay;
	SharedPointer<CVSTGUITimer> timer;
	SharedPointer<CView> hovered;
	CPoint mousePosition;
	// The hovered view pressed on shows no tooltip until the mouse leaves it.
	bool suppressed {false};
	CView* tooltipView {nullptr};
	std::string shownText;
	std::vector<std::string> shownLines;
};

} // namespace vgui
