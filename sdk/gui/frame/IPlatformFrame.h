#pragma once

#include "sdk/gui/base/CBaseObject.h"
#include "sdk/gui/base/CButtonState.h"
#include "sdk/gui/base/CRect.h"
#include "sdk/gui/base/EventTypes.h"

#include <functional>

namespace vgui {

class CFrame;
class CNewFileSelector;
class IDataPackage;
struct DragDescription;

class CDrawContext;
struct Event;

// What a platform window calls on the frame it shows. Rectangles and positions are in window
// pixels.
class IPlatformFrameCallback
{
public:
	virtual ~IPlatformFrameCallback () = default;
	virtual void platformDrawRect (CDrawContext* context, const CRect& rect) = 0;
	virtual void platformOnEvent (Event& event) = 0;
	virtual void platformOnActivate (bool state) = 0;
	virtual void platformScaleFactorChanged (double newScaleFactor) = 0;
};

// The platform side of a frame: a window (or an offscreen stand-in) that paints, takes input and
// shows the cursor.
class IPlatformFrame : public ReferenceCounted
{
public:
	virtual bool getSize (CRect& size) const = 0;
	virtual bool setSize (const CRect& size) = 0;
	// Schedules a repaint of the rectangle.
	virtual bool invalidRect (const CRect& rect) = 0;
	virtual bool getCurrentMousePosition (CPoint& where) const = 0;
	virtual bool getCurrentMouseButtons (CButtonState& buttons) const = 0;
	virtual bool setMouseCursor (CCursorType type) = 0;
	virtual double getScaleFactor () const = 0;
	// The frame closes: no more calls on the callback.
	virtual void onFrameClosed () = 0;
	// A file selector of this platform for the frame (the caller owns the creation reference),
	// or null when the platform shows none. style is a CNewFileSelector::Style.
	virtual CNewFileSelector* createFileSelector (CFrame* frame, int32_t style) { return nullptr; }
	// Takes every key of the display for the window while on (a menu that is open), whichever
	// window of the host holds the keyboard's focus; off gives it back.
	virtual void grabKeyboard (bool state) {}

	// A drag of file paths whose pointer is outside the window (where, window pixels): the
	// platform offers the items to the program under the pointer and shows the drag's image
	// there. False when the platform carries no drags to other programs.
	virtual bool externalDragMove (const DragDescription& description, const CPoint& where) { return false; }
	// The pointer came back into the window: the program under it hears that the drag left.
	virtual void externalDragLeave () {}
	// The release outside the window: the program under the pointer takes the drop. ended is
	// called once with the operation it performed (None when refused), at once or later; never
	// after the frame closed.
	virtual void externalDragDrop (std::function<void (DragOperation)> ended) { ended (DragOperation::None); }
};

// Platform-specific settings for opening a frame.
class IPlatformFrameConfig
{
public:
	virtual ~IPlatformFrameConfig () = default;
};

enum class PlatformType
{
	kX11EmbedWindowID,
	kOffscreen
};

} // namespace vgui
