#pragma once

#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/testing/ManualRunLoop.h"
#include "sdk/gui/testing/OffscreenPlatformFrame.h"

#include <string>
#include <vector>

namespace vgui {
class MenuPopupView;
}

namespace vgui::testing {

// An open frame on an offscreen platform frame and a manual run loop of its own, with synthetic
// input. Positions are window pixels.
class FrameHarness
{
public:
	explicit FrameHarness (const CPoint& size = {400., 300.}, double zoom = 1.,
						   VSTGUIEditorInterface* editor = nullptr);
	~FrameHarness ();
	FrameHarness (const FrameHarness&) = delete;
	FrameHarness& operator= (const FrameHarness&) = delete;

	CFrame& frame () { return *frame_; }
	ManualRunLoop& runLoop () { return *loop; }
	OffscreenPlatformFrame& platform () { return *platform_; }

	// Adds a view to the frame (taking over its creation reference) and answers it.
	template <typename T>
	T* add (T* view)
	{
		frame_->addView (view);
		return view;
	}

	// Input. Each answers the event after dispatch, so a test can see whether it was consumed.
	MouseDownEvent mouseDown (const CPoint& where, MouseButton button = MouseButton::Left, Modifiers mods = {},
							  uint32_t clickCount = 1);
	MouseMoveEvent mouseMove (const CPoint& where, Modifiers mods = {});
	MouseUpEvent mouseUp (const CPoint& where, Modifiers mods = {});
	void click (const CPoint& where, MouseButton button = MouseButton::Left, Modifiers mods = {});
	// A click, then a second press with a click count of 2, and its release.
	void doubleClick (const CPoint& where, Modifiers mods = {});
	// Press at from, steps moves in a straight line ending at to, release there.
	void drag (const CPoint& from, const CPoint& to, int steps = 4, MouseButton button = MouseButton::Left,
			   Modifiers mods = {});
	MouseWheelEvent wheel (const CPoint& where, double deltaX, double deltaY, Modifiers mods = {});
	MouseCancelEvent cancel ();
	MouseExitEvent leaveWindow ();
	KeyboardEvent keyDown (VirtualKey virt, char32_t character = 0, Modifiers mods = {})
	{
		return sendKey (EventType::KeyDown, virt, character, mods);
	}
	KeyboardEvent keyUp (VirtualKey virt, char32_t character = 0, Modifiers mods = {})
	{
		return sendKey (EventType::KeyUp, virt, character, mods);
	}
	// Down and up; answers the down event.
	KeyboardEvent key (VirtualKey virt, char32_t character = 0, Modifiers mods = {});

	// Menus. The popup open in the frame, or null.
	MenuPopupView* openMenu () const;
	// Picks an entry of the open popup by the titles on the way to it: each title but the last
	// opens its submenu, the last is chosen. False when no popup is open or a title is missing.
	bool chooseMenuItem (const std::vector<std::string>& path);

	// Drags. Files dragged in from outside the frame, as a platform drag brings them: the paths
	// enter at the first point, move along the others and drop at the last. A binary item
	// dragged inside the frame: a press at from starts the frame's own drag session as a view
	// would, moves in steps and releases at to. Both answer the operation the drop took (None
	// when refused or nothing took it).
	DragOperation dropFiles (const std::vector<std::string>& paths, const std::vector<CPoint>& points,
							 Modifiers mods = {});
	DragOperation dragBinary (const std::vector<uint8_t>& bytes, const CPoint& from, const CPoint& to, int steps = 4,
							  Modifiers mods = {});

	// Time and output.
	void advance (uint64_t ms) { loop->advance (ms); }
	// Paints what is pending and answers the back buffer.
	CBitmap* render () { return platform_->render (); }
	bool savePng (const std::string& path);

	uint64_t numPaints () const { return platform_->numPaints (); }
	uint64_t numInvalidations () const { return platform_->numInvalidations (); }
	size_t numPendingRects () const { return platform_->getPendingRects ().size (); }
	uint64_t numTimersFired () const { return loop->timersFired (); }
	void resetCounters () { platform_->resetCounters (); }

	// The position of a view's centre in window pixels.
	static CPoint centerOf (const CView& view);

private:
	template <typename EventT>
	EventT& stamp (EventT& event);
	template <typename EventT>
	EventT sendMouse (EventT event, const CPoint& where, Modifiers mods);
	// Moves in steps on a straight line from from (excluded) to to.
	void moveAlong (const CPoint& from, const CPoint& to, int steps, Modifiers mods);
	KeyboardEvent sendKey (EventType type, VirtualKey virt, char32_t character, Modifiers mods);
	void dispatch (Event& event);

	SharedPointer<ManualRunLoop> loop;
	CFrame* frame_;
	SharedPointer<OffscreenPlatformFrame> platform_;
	CPoint mousePosition;
	MouseEventButtonState buttons;
	Modifiers modifiers;
};

} // namespace vgui::testing
