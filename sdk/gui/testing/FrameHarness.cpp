/*
 * Drives a frame with made-up input and lets a test look at the outcome. The input methods build
 * an event, give it the manual loop's time and pass it to dispatch, which updates the platform
 * frame's mouse state before the frame handles the event. The last mouse position, held buttons
 * and modifiers are kept between calls, so a press, its moves and its release form one gesture.
 * Drags and menu choices are built from these steps or act on the frame's tracker and popup
 * directly.
 */
#include "sdk/gui/testing/FrameHarness.h"

#include "sdk/gui/controls/MenuPopupView.h"

#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/dnd/DropTargetTracker.h"
#include "sdk/gui/draw/CBitmap.h"

#include <algorithm>
#include <type_traits>

namespace vgui::testing {

FrameHarness::FrameHarness (const CPoint& size, double zoom, VSTGUIEditorInterface* editor)
	: loop (makeOwned<ManualRunLoop> ()), frame_ (new CFrame (CRect (0., 0., size.x, size.y), editor))
{
	// The frame gets its loop before it opens, so whatever opening starts already runs on this
	// harness's clock. Zoom is applied to the open frame, after the platform frame has been made
	// from the unzoomed size.
	frame_->setRunLoop (loop);
	platform_ = makeOwned<OffscreenPlatformFrame> (frame_, frame_->getViewSize ());
	frame_->openWithPlatformFrame (platform_);
	if (zoom != 1.)
		frame_->setZoom (zoom);
}

FrameHarness::~FrameHarness ()
{
	frame_->close ();
	// Calls that views posted while closing would outlive the loop.
	loop->runPosted ();
}

template <typename EventT>
EventT& FrameHarness::stamp (EventT& event)
{
	event.timestamp = loop->nowMs ();
	event.modifiers = modifiers;
	return event;
}

void FrameHarness::dispatch (Event& event)
{
	// Code that asks the platform for the mouse while the event is being handled must see the
	// state that belongs to this event, so it is set before the frame gets the event.
	platform_->setMouseState (mousePosition, [this] {
		MouseMoveEvent e;
		e.buttonState = buttons;
		e.modifiers = modifiers;
		return buttonStateFromEvent (static_cast<MouseEvent&> (e));
	}());
	frame_->platformOnEvent (event);
}

template <typename EventT>
EventT FrameHarness::sendMouse (EventT event, const CPoint& where, Modifiers mods)
{
	mousePosition = where;
	modifiers = mods;
	stamp (event);
	event.mousePosition = where;
	// Event types without this base skip the assignment at compile time, which lets one template
	// serve all of them.
	if constexpr (std::is_base_of_v<MouseDownUpMoveEvent, EventT>)
		event.buttonState = buttons;
	dispatch (event);
	return event;
}

MouseDownEvent FrameHarness::mouseDown (const CPoint& where, MouseButton button, Modifiers mods, uint32_t clickCount)
{
	// The button is added before the event is built, so the press reports itself as held. Buttons
	// add up over several presses until mouseUp or cancel clears them all.
	buttons.add (button);
	MouseDownEvent e;
	e.clickCount = clickCount;
	return sendMouse (e, where, mods);
}

MouseMoveEvent FrameHarness::mouseMove (const CPoint& where, Modifiers mods)
{
	return sendMouse (MouseMoveEvent (), where, mods);
}

MouseUpEvent FrameHarness::mouseUp (const CPoint& where, Modifiers mods)
{
	MouseUpEvent e;
	// The event names the buttons being released while the platform state already shows none held.
	// sendMouse would fill in the cleared set instead, so the steps are written out here.
	e.buttonState = buttons;
	buttons.clear ();
	mousePosition = where;
	modifiers = mods;
	stamp (e);
	e.mousePosition = where;
	dispatch (e);
	return e;
}

void FrameHarness::click (const CPoint& where, MouseButton button, Modifiers mods)
{
	mouseDown (where, button, mods);
	mouseUp (where, mods);
}

void FrameHarness::doubleClick (const CPoint& where, Modifiers mods)
{
	click (where, MouseButton::Left, mods);
	mouseDown (where, MouseButton::Left, mods, 2);
	mouseUp (where, mods);
}

void FrameHarness::drag (const CPoint& from, const CPoint& to, int steps, MouseButton button, Modifiers mods)
{
	mouseDown (from, button, mods);
	moveAlong (from, to, steps, mods);
	mouseUp (to, mods);
}

void FrameHarness::moveAlong (const CPoint& from, const CPoint& to, int steps, Modifiers mods)
{
	// Fewer than one step counts as one, a single move straight to the end. Four steps from x 0 to
	// x 100 move to 25, 50, 75 and 100.
	steps = std::max (steps, 1);
	for (int i = 1; i <= steps; ++i)
	{
		double t = static_cast<double> (i) / steps;
		mouseMove ({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}, mods);
	}
}

MouseWheelEvent FrameHarness::wheel (const CPoint& where, double deltaX, double deltaY, Modifiers mods)
{
	MouseWheelEvent e;
	e.deltaX = deltaX;
	e.deltaY = deltaY;
	return sendMouse (e, where, mods);
}

MouseCancelEvent FrameHarness::cancel ()
{
	buttons.clear ();
	MouseCancelEvent e;
	e.timestamp = loop->nowMs ();
	dispatch (e);
	return e;
}

MouseExitEvent FrameHarness::leaveWindow ()
{
	// Leaves from wherever the last input put the mouse, with the modifiers it had.
	return sendMouse (MouseExitEvent (), mousePosition, modifiers);
}

KeyboardEvent FrameHarness::sendKey (EventType type, VirtualKey virt, char32_t character, Modifiers mods)
{
	KeyboardEvent e (type);
	e.timestamp = loop->nowMs ();
	e.virt = virt;
	e.character = character;
	// Key modifiers travel on the event alone; the stored ones, which dispatch reports with the
	// mouse state, stay those of the last mouse input.
	e.modifiers = mods;
	dispatch (e);
	return e;
}

KeyboardEvent FrameHarness::key (VirtualKey virt, char32_t character, Modifiers mods)
{
	auto down = keyDown (virt, character, mods);
	keyUp (virt, character, mods);
	return down;
}

DragOperation FrameHarness::dropFiles (const std::vector<std::string>& paths, const std::vector<CPoint>& points,
									   Modifiers mods)
{
	if (points.empty ())
		return DragOperation::None;
	auto data = makeOwned<CDropSource> ();
	for (const auto& path : paths)
		data->addFilePath (path);
	DropTargetTracker tracker (frame_);
	// Every point is visited as a move, the last one included, so the target under it has been
	// entered before the drop. A single point gives one move and one drop.
	for (const auto& p : points)
	{
		mousePosition = p;
		tracker.move (data, p, mods);
	}
	return tracker.drop (data, points.back (), mods);
}

namespace {

// Keeps the outcome that the drag session reports at its end. It stays None if no end is reported.
struct DragResult : DragCallbackAdapter
{
	DragOperation operation {DragOperation::None};
	void dragEnded (IDraggingSession*, CPoint, DragOperation result) override { operation = result; }
};

} // namespace

DragOperation FrameHarness::dragBinary (const std::vector<uint8_t>& bytes, const CPoint& from, const CPoint& to,
										int steps, Modifiers mods)
{
	auto result = makeOwned<DragResult> ();
	auto data = makeOwned<CDropSource> (bytes.data (), static_cast<uint32_t> (bytes.size ()), IDataPackage::kBinary);
	mouseDown (from, MouseButton::Left, mods);
	// The press comes first because the drag continues from a held button. If the frame refuses
	// the drag, the press is still released, so no button stays down for later input.
	if (!frame_->doDrag (DragDescription (data), result))
	{
		mouseUp (from, mods);
		return DragOperation::None;
	}
	moveAlong (from, to, steps, mods);
	mouseUp (to, mods);
	return result->operation;
}

bool FrameHarness::savePng (const std::string& path)
{
	auto* bitmap = render ();
	return bitmap && writePNGFile (*bitmap, path);
}

CPoint FrameHarness::centerOf (const CView& view)
{
	auto c = view.getViewSize ().getCenter ();
	return view.localToFrame (c);
}

MenuPopupView* FrameHarness::openMenu () const
{
	// The cast gives null both when no modal view is open and when the modal view is something
	// other than a menu.
	return dynamic_cast<MenuPopupView*> (frame_->getModalView ());
}

bool FrameHarness::chooseMenuItem (const std::vector<std::string>& path)
{
	auto* popup = openMenu ();
	if (!popup || path.empty ())
		return false;
	// Choosing an entry may close the popup, so a reference is held until the walk is over.
	SharedPointer<CView> keep = shared<CView> (popup);
	for (size_t step = 0; step < path.size (); ++step)
	{
		// Level 0 is the popup's own menu and each opened submenu adds one. For the path File,
		// Open, step 0 finds File and opens its submenu, then step 1 looks for Open in level 1 and
		// chooses it.
		if (step >= popup->getNumLevels ())
			return false;
		auto* menu = popup->getLevelMenu (step);
		int32_t index = -1;
		// The search stops at the first match, so of two entries with the same title the upper one
		// is taken. Separators are passed over whatever their title.
		for (int32_t i = 0; i < menu->getNbEntries () && index < 0; ++i)
			if (!menu->getEntry (i)->isSeparator () && menu->getEntry (i)->getTitle () == path[step])
				index = i;
		if (index < 0)
			return false;
		if (step + 1 < path.size ())
		{
			if (!popup->openSubmenu (step, index))
				return false;
		}
		else
			popup->choose (menu, index);
	}
	return true;
}

} // namespace vgui::testing
