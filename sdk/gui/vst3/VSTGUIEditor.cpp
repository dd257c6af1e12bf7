/*
 * Connects the host's plug-in view calls to a toolkit frame. attached takes the run loop, has the
 * subclass open the frame and starts an idle timer; removed takes all of this down again. Sizes
 * travel both ways, and resizeInProgress with requestedSize tells the directions apart: the
 * frame's wishes go through beforeSizeChange to the host, while the host's own sizes arrive in
 * onSize and go to the frame. Content scale and user zoom are stored separately and multiplied
 * whenever they are applied.
 */
#include "sdk/gui/vst3/VSTGUIEditor.h"

#include "sdk/gui/x11/X11Frame.h"
#include "sdk/vst3/updatehandler.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <cstring>
#include <exception>

namespace vgui {
namespace {

// The highest host key code that is cast straight to VirtualKey, which relies on both enumerations
// using the same numbers up to here.
constexpr vst3::int16 kLastVirtualKey = static_cast<vst3::int16> (VirtualKey::Equals);

// Whatever a subclass throws stays on this side of the host.
template <typename Fn>
bool guarded (const char* what, Fn&& fn)
{
	try
	{
		return fn ();
	}
	catch (const std::exception& e)
	{
		std::fprintf (stderr, "editor: %s failed: %s\n", what, e.what ());
	}
	catch (...)
	{
		std::fprintf (stderr, "editor: %s failed\n", what);
	}
	// An exception ends in the same answer as a failed fn, so callers need one check for both.
	return false;
}

int32_t wholePixels (double v)
{
	// Rounds down, with a small allowance for products that land just under a whole number:
	// 299.9999999 gives 300, and 300.7 gives 300 too.
	return static_cast<int32_t> (std::floor (v + 1e-6));
}

constexpr const char* kZoomCategory = "Zoom";

} // namespace

KeyboardEvent keyboardEventFromHost (EventType type, vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers)
{
	KeyboardEvent event (type);
	if (keyCode > 0 && keyCode <= kLastVirtualKey)
		event.virt = static_cast<VirtualKey> (keyCode);
	event.character = key;
	if (modifiers & vst3::kShiftKey)
		event.modifiers.add (ModifierKey::Shift);
	if (modifiers & vst3::kAlternateKey)
		event.modifiers.add (ModifierKey::Alt);
	// VST3 uses its command bit for the Ctrl key outside the Mac and its control bit for the
	// Windows key, hence the crossed names here and below.
	if (modifiers & vst3::kCommandKey)
		event.modifiers.add (ModifierKey::Control);
	if (modifiers & vst3::kControlKey)
		event.modifiers.add (ModifierKey::Super);
	return event;
}

VSTGUIEditor::VSTGUIEditor (void* controller, const vst3::ViewRect& size) : controller (controller), rect (size) {}

VSTGUIEditor::~VSTGUIEditor ()
{
	// A host that released the view without removed() still gets its handlers back.
	if (frame)
		closeFrame ();
	// The idle timer's callback captures this view, so the handlers have to go before the view
	// does.
	if (runLoop)
		runLoop->shutdown ();
}

vst3::tresult VSTGUIEditor::isPlatformTypeSupported (vst3::FIDString type)
{
	return type && std::strcmp (type, vst3::kPlatformTypeX11EmbedWindowID) == 0 ? vst3::kResultTrue
																				: vst3::kResultFalse;
}

vst3::tresult VSTGUIEditor::attached (void* parent, vst3::FIDString type)
{
	if (frame)
		return vst3::kResultFalse;
	if (isPlatformTypeSupported (type) != vst3::kResultTrue)
		return vst3::kInvalidArgument;
	auto* hostLoop = plugFrame ? vst3::queryAs<vst3::Linux::IRunLoop> (plugFrame.get ()) : nullptr;
	if (!hostLoop)
	{
		std::fprintf (stderr, "editor: the host offers no run loop (Linux::IRunLoop); the editor does not open\n");
		return vst3::kResultFalse;
	}
	runLoop = owned (new HostRunLoop (hostLoop));
	// HostRunLoop holds its own reference by now, so the one the query returned is given back.
	hostLoop->release ();

	X11::X11Frame::registerFactory ();
	X11::FrameConfig config;
	config.runLoop = runLoop;
	bool opened = guarded ("opening", [&] { return open (parent, PlatformType::kX11EmbedWindowID, &config); });
	// A subclass may return true without having opened a frame, so the frame itself is checked as
	// well.
	if (!opened || !frame || !frame->isOpen ())
	{
		if (frame)
			closeFrame ();
		runLoop->shutdown ();
		runLoop = nullptr;
		std::fprintf (stderr, "editor: the editor did not open\n");
		return vst3::kResultFalse;
	}
	// The rate is read once here, so setIdleRate takes effect at the next attach. The timer is
	// ended by the run loop's shutdown rather than by its id.
	idleTimer = runLoop->addTimer (idleRate, [this] {
		doIdleStuff ();
		vst3::UpdateHandler::instance ().processDeferredUpdates ();
	});
	guarded ("attaching", [this] {
		attachedToParent ();
		return true;
	});
	return vst3::kResultOk;
}

vst3::tresult VSTGUIEditor::removed ()
{
	if (!frame && !runLoop)
		return vst3::kResultFalse;
	// Keeps this view alive should a callback drop the host's last reference.
	vst3::IPtr<vst3::IPlugView> keep = vst3::IPtr<vst3::IPlugView>::share (this);
	// If one of these hooks throws, the rest of the block is skipped; the frame and the run loop
	// are still taken down below.
	guarded ("removing", [this] {
		removedFromParent ();
		close ();
		return true;
	});
	if (frame)
		closeFrame ();
	if (runLoop)
	{
		runLoop->shutdown ();
		runLoop = nullptr;
	}
	idleTimer = IRunLoopService::kInvalidTimer;
	return vst3::kResultOk;
}

vst3::tresult VSTGUIEditor::onWheel (float)
{
	// The window receives the wheel itself.
	return vst3::kResultFalse;
}

vst3::tresult VSTGUIEditor::onKeyDown (vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers)
{
	if (!frame)
		return vst3::kResultFalse;
	auto event = keyboardEventFromHost (EventType::KeyDown, key, keyCode, modifiers);
	guarded ("a key", [&] {
		frame->platformOnEvent (event);
		return true;
	});
	// The answer comes from the event and not from guarded, so the host learns whether the frame
	// used the key.
	return event.consumed ? vst3::kResultTrue : vst3::kResultFalse;
}

vst3::tresult VSTGUIEditor::onKeyUp (vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers)
{
	if (!frame)
		return vst3::kResultFalse;
	auto event = keyboardEventFromHost (EventType::KeyUp, key, keyCode, modifiers);
	guarded ("a key", [&] {
		frame->platformOnEvent (event);
		return true;
	});
	return event.consumed ? vst3::kResultTrue : vst3::kResultFalse;
}

vst3::tresult VSTGUIEditor::getSize (vst3::ViewRect* size)
{
	if (!size)
		return vst3::kInvalidArgument;
	*size = rect;
	return vst3::kResultTrue;
}

template <typename Fn>
void VSTGUIEditor::imposingSize (const CPoint& size, Fn&& fn)
{
	resizeInProgress = true;
	// onSize compares the host's reply with this size. Both pass through wholePixels, so a wish
	// for 640.5 by 480 matches a reply of 640 by 480.
	requestedSize = size;
	fn ();
	resizeInProgress = false;
	requestedSize = {};
}

vst3::tresult VSTGUIEditor::onSize (vst3::ViewRect* newSize)
{
	if (!newSize || newSize->getWidth () <= 0 || newSize->getHeight () <= 0)
		return vst3::kInvalidArgument;
	const auto width = newSize->getWidth ();
	const auto height = newSize->getHeight ();
	if (resizeInProgress)
	{
		// The host answers our own request: the frame applies the size once the host agreed.
		if (wholePixels (requestedSize.x) != width || wholePixels (requestedSize.y) != height)
			return vst3::kResultFalse;
		rect = *newSize;
		return vst3::kResultOk;
	}
	if (frame)
	{
		CRect current;
		auto* platform = frame->getPlatformFrame ();
		// Asks the platform window, not rect, for the current size. If the window still has
		// another size, the frame is resized with the flag raised, so that beforeSizeChange agrees
		// at once and the host's own size is not sent back to it as a request.
		bool alreadyThere = platform && platform->getSize (current) && wholePixels (current.getWidth ()) == width &&
							wholePixels (current.getHeight ()) == height;
		if (alreadyThere)
			frame->setSize (width, height);
		else
			imposingSize (CPoint (width, height), [&] { frame->setSize (width, height); });
	}
	rect = *newSize;
	return vst3::kResultOk;
}

vst3::tresult VSTGUIEditor::onFocus (vst3::TBool state)
{
	if (frame)
		frame->platformOnActivate (state != 0);
	return vst3::kResultTrue;
}

vst3::tresult VSTGUIEditor::setFrame (vst3::IPlugFrame* newFrame)
{
	// The run loop taken at attach stays until removed(), whatever happens to the plug frame.
	plugFrame = vst3::IPtr<vst3::IPlugFrame>::share (newFrame);
	return vst3::kResultTrue;
}

vst3::tresult VSTGUIEditor::canResize ()
{
	// Tells the host that the user cannot drag the view to a new size; the view's own resizeView
	// requests are a separate matter.
	return vst3::kResultFalse;
}

vst3::tresult VSTGUIEditor::checkSizeConstraint (vst3::ViewRect*)
{
	return vst3::kResultFalse;
}

vst3::tresult VSTGUIEditor::setContentScaleFactor (ScaleFactor factor)
{
	// The negated comparison refuses zero, negative values and NaN; isfinite adds infinity.
	if (!(factor > 0.f) || !std::isfinite (factor))
		return vst3::kInvalidArgument;
	contentScaleFactor = factor;
	// A content scale of 2 and a zoom factor of 1.5 give the frame a zoom of 3. The result is not
	// passed on: the host's scale counts as taken even if the new size is refused.
	if (frame)
		frame->setZoom (zoomFactor * contentScaleFactor);
	return vst3::kResultOk;
}

bool VSTGUIEditor::setZoomFactor (double factor)
{
	if (!(factor > 0.) || !std::isfinite (factor))
		return false;
	if (factor == zoomFactor)
		return true;
	zoomFactor = factor;
	if (!frame)
		return true;
	return frame->setZoom (contentScaleFactor * zoomFactor);
}

bool VSTGUIEditor::beforeSizeChange (const CRect& newSize, const CRect&)
{
	if (resizeInProgress)
		return true;
	bool accepted = false;
	// The flag is up during the request because a host may call onSize from inside resizeView.
	// That call then just checks and records the size instead of resizing the frame a second time.
	imposingSize (newSize.getSize (), [&] { accepted = requestResize (newSize.getSize ()); });
	return accepted;
}

bool VSTGUIEditor::requestResize (const CPoint& newSize)
{
	if (!plugFrame)
		return false;
	vst3::ViewRect r (0, 0, wholePixels (newSize.x), wholePixels (newSize.y));
	return plugFrame->resizeView (this, &r) == vst3::kResultOk;
}

bool VSTGUIEditor::openFrame (CFrame* newFrame, void* parent, PlatformType type, IPlatformFrameConfig* config)
{
	if (frame || !newFrame)
		return false;
	// The editor's reference besides the creation one, which close() gives up.
	frame = shared (newFrame);
	frame->registerMouseObserver (this);
	frame->setRunLoop (runLoop);
	// Restored when opening fails, and compared at the end to see whether the host must be asked
	// for another size.
	const auto before = rect;
	CPoint size;
	// Zooming resizes the frame before its window exists, so the size is imposed here and the host
	// is asked once, after the open. A 400 by 300 frame at a total zoom of 1.5 makes the view 600
	// by 450.
	imposingSize (frame->getViewSize ().getSize (), [&] {
		frame->setZoom (contentScaleFactor * zoomFactor);
		size = frame->getViewSize ().getSize ();
	});
	rect = vst3::ViewRect (0, 0, wholePixels (size.x), wholePixels (size.y));
	if (!frame->open (parent, type, config))
	{
		closeFrame ();
		rect = before;
		return false;
	}
	// No size is being imposed at this point, so an onSize the host sends in reply takes the
	// ordinary path to the frame.
	if (plugFrame && (before.getWidth () != rect.getWidth () || before.getHeight () != rect.getHeight ()))
		requestResize (size);
	return true;
}

void VSTGUIEditor::closeFrame ()
{
	if (!frame)
		return;
	// The member is emptied before the frame closes, so a nested closeFrame returns at once. The
	// local reference keeps the frame alive through its own close.
	auto closing = std::move (frame);
	frame = nullptr;
	closing->unregisterMouseObserver (this);
	closing->close ();
}

void VSTGUIEditor::setAllowedZoomFactors (std::vector<double> factors)
{
	std::erase_if (factors, [] (double f) { return !(f > 0.) || !std::isfinite (f); });
	allowedZoomFactors = std::move (factors);
}

bool VSTGUIEditor::onCommandMenuItemSelected (CCommandMenuItem* item)
{
	if (!item || !item->isCommandCategory (kZoomCategory))
		return false;
	const auto index = item->getTag ();
	// The factors may have been replaced since the menu was built, so the tag is checked against
	// the current list.
	if (index < 0 || static_cast<size_t> (index) >= allowedZoomFactors.size ())
		return false;
	if (allowedZoomFactors[static_cast<size_t> (index)] != zoomFactor)
		setZoomFactor (allowedZoomFactors[static_cast<size_t> (index)]);
	// The entry counts as handled even if the zoom stays the same or the host refuses the size.
	return true;
}

SharedPointer<COptionMenu> VSTGUIEditor::createContextMenu (const CPoint&, CView*)
{
	return nullptr;
}

void VSTGUIEditor::onMouseEvent (MouseEvent& event, CFrame* eventFrame)
{
	if (event.type != EventType::MouseDown || !event.buttonState.isRight () || !eventFrame || eventFrame != frame)
		return;
	guarded ("the context menu", [&] {
		const double zoom = eventFrame->getZoom ();
		// createContextMenu and popup take unzoomed coordinates, while getViewAt below gets the
		// event's position as it came. At zoom 1.5 a press at (300, 150) becomes (200, 100).
		const CPoint where (event.mousePosition.x / zoom, event.mousePosition.y / zoom);
		CView* view = eventFrame->getViewAt (event.mousePosition, GetViewOptions ().deep ().includeViewContainer ());
		auto menu = createContextMenu (where, view ? view : eventFrame);
		if (allowedZoomFactors.size () > 0)
		{
			if (!menu)
				menu = makeOwned<COptionMenu> ();
			auto zoomMenu = makeOwned<COptionMenu> ();
			for (size_t i = 0; i < allowedZoomFactors.size (); ++i)
			{
				// Rounding matters for the label: 1.15 * 100 comes out just below 115 and would be
				// cut to "114%". The index serves as the tag that onCommandMenuItemSelected looks
				// up.
				auto* item = new CCommandMenuItem (
					{std::to_string (static_cast<int> (std::lround (allowedZoomFactors[i] * 100.))) + "%",
					 static_cast<int32_t> (i),
					 this,
					 kZoomCategory,
					 {}});
				// Exact comparison works for a factor chosen here, since it was copied from this
				// list; a zoom set to a value outside the list leaves the entries unchecked.
				item->setChecked (allowedZoomFactors[i] == zoomFactor);
				zoomMenu->addEntry (item);
			}
			if (menu->getNbEntries () > 0)
				menu->addSeparator ();
			menu->addEntry (zoomMenu, "Zoom");
		}
		if (!menu || menu->getNbEntries () == 0)
			return false;
		event.consumed = true;
		// The menu opens once the press has been dispatched, so that it sees none of it.
		eventFrame->doAfterEventProcessing (
			[menu, where, keep = shared (eventFrame)] { menu->popup (keep.get (), where); });
		return true;
	});
}

} // namespace vgui
