#pragma once

#include "sdk/gui/base/CRect.h"
#include "sdk/gui/events/Events.h"

#include <cstdint>

namespace vgui {

class CFrame;
class CView;

// Sees every key event before any view, and may consume it.
class IKeyboardHook
{
public:
	virtual ~IKeyboardHook () = default;
	virtual void onKeyboardEvent (KeyboardEvent& event, CFrame* frame) = 0;
};

// Sees every positioned mouse event after the keyboard hooks and before any view, and may consume
// it; hears the mouse entering and leaving views.
class IMouseObserver
{
public:
	virtual ~IMouseObserver () = default;
	virtual void onMouseEntered (CView* view, CFrame* frame) = 0;
	virtual void onMouseExited (CView* view, CFrame* frame) = 0;
	virtual void onMouseEvent (MouseEvent& event, CFrame* frame) = 0;
};

// Told after the frame's focus view changed (either may be null).
class IFocusViewObserver
{
public:
	virtual ~IFocusViewObserver () = default;
	virtual void onFocusViewChanged (CFrame* frame, CView* newFocus, CView* oldFocus) = 0;
};

class IViewAddedRemovedObserver
{
public:
	virtual ~IViewAddedRemovedObserver () = default;
	virtual void onViewAdded (CFrame* frame, CView* view) = 0;
	virtual void onViewRemoved (CFrame* frame, CView* view) = 0;
};

// The editor that owns a frame.
class VSTGUIEditorInterface
{
public:
	virtual ~VSTGUIEditorInterface () = default;
	virtual void doIdleStuff () {}
	virtual int32_t getKnobMode () const { return 0; }
	virtual void beginEdit (int32_t index) {}
	virtual void endEdit (int32_t index) {}
	// Asked before the frame changes its size (window pixels); false refuses the change.
	virtual bool beforeSizeChange (const CRect& newSize, const CRect& oldSize) { return true; }
};

} // namespace vgui
