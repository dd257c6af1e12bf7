#pragma once

#include "sdk/gui/base/CRect.h"
#include "sdk/gui/runloop/CVSTGUITimer.h"
#include "sdk/gui/views/CView.h"

#include <string>

namespace vgui {

class CFrame;

// Tooltips of a frame, drawn inside it: the tooltip text of the view under the mouse ('cvtt')
// shows once the mouse has rested on the view for the delay, and hides when the mouse leaves
// the view or presses. Moving from one shown tooltip to another view with one switches after a
// short pause. Tooltips can also be shown and hidden explicitly over a rectangle.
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
	// The view that draws the shown tooltip, or null.
	CView* getTooltipView () const { return tooltipView; }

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
};

} // namespace vgui
