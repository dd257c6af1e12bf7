#pragma once

#include "sdk/gui/base/CBaseObject.h"
#include "sdk/gui/base/CButtonState.h"
#include "sdk/gui/base/CRect.h"
#include "sdk/gui/base/CViewAutosize.h"
#include "sdk/gui/dnd/DragAndDrop.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/events/LegacyEvents.h"
#include "sdk/gui/views/DispatchList.h"
#include "sdk/gui/views/IViewListener.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vgui {

class CBitmap;
class CDrawContext;
class CFrame;
class CViewContainer;
class IRunLoopService;

using CViewAttributeID = uint32_t;

constexpr CViewAttributeID makeAttributeID (const char (&id)[5])
{
	return (static_cast<uint32_t> (static_cast<uint8_t> (id[0])) << 24) |
		   (static_cast<uint32_t> (static_cast<uint8_t> (id[1])) << 16) |
		   (static_cast<uint32_t> (static_cast<uint8_t> (id[2])) << 8) |
		   static_cast<uint32_t> (static_cast<uint8_t> (id[3]));
}

// The tooltip text (UTF-8, no terminating NUL needed).
inline constexpr CViewAttributeID kCViewTooltipAttribute = makeAttributeID ("cvtt");
// The sub-controller the view owns.
inline constexpr CViewAttributeID kCViewControllerAttribute = makeAttributeID ("ictr");

// Bits of the view-flag word. The toolkit keeps to the low 16 bits; the rest belong to the
// program's own views.
enum CViewFlags : int32_t
{
	kViewMouseEnabled = 1 << 0,
	kViewTransparencyEnabled = 1 << 1,
	kViewWantsFocus = 1 << 2,
	kViewIsAttached = 1 << 3,
	kViewVisible = 1 << 4,
	kViewDirty = 1 << 5,
	kViewWantsIdle = 1 << 6,
	// Invalidation requested from another thread is carried out on the user-interface thread.
	// Every view behaves so; the bit is kept for views that state it.
	kViewDirtyCallAlwaysOnMainThread = 1 << 7,
	kLastToolkitViewFlag = 15
};

// A rectangle of the user interface. Its view size is in the coordinates of its parent
// container; a new view holds one reference, which a container takes over in addView.
class CView : public CBaseObject
{
public:
	explicit CView (const CRect& size);
	CView (const CView& other);
	~CView () override;

	// Drawing.
	virtual void draw (CDrawContext* context);
	// Draws the part of the view inside updateRect (parent coordinates) and clears the dirty state.
	virtual void drawRect (CDrawContext* context, const CRect& updateRect);
	virtual bool checkUpdate (const CRect& updateRect) const { return updateRect.rectOverlap (viewSize); }
	// Marking dirty also invalidates the view.
	virtual void setDirty (bool state = true);
	virtual bool isDirty () const { return hasViewFlag (kViewDirty); }
	void invalid () { invalidRect (viewSize); }
	// Asks for a repaint of rect (parent coordinates). From any thread but the one of its frame's
	// run loop the request is posted there and carried out on it.
	virtual void invalidRect (const CRect& rect);

	// Geometry.
	const CRect& getViewSize () const { return viewSize; }
	// Also moves the mouseable area along; listeners hear viewSizeChanged.
	virtual void setViewSize (const CRect& rect, bool invalid = true);
	CCoord getWidth () const { return viewSize.getWidth (); }
	CCoord getHeight () const { return viewSize.getHeight (); }
	const CRect& getMouseableArea () const { return mouseableArea; }
	virtual void setMouseableArea (const CRect& rect) { mouseableArea = rect; }
	// Whether a point (parent coordinates) lies on the view.
	virtual bool hitTest (const CPoint& where, const CButtonState& buttons = -1);
	// Between this view's coordinates and the frame's (window pixels, zoom included).
	virtual CPoint& localToFrame (CPoint& point) const;
	virtual CPoint& frameToLocal (CPoint& point) const;
	virtual bool sizeToFit () { return false; }
	void setAutosizeFlags (int32_t flags) { autosizeFlags = flags; }
	int32_t getAutosizeFlags () const { return autosizeFlags; }

	// State.
	virtual void setVisible (bool state);
	bool isVisible () const { return hasViewFlag (kViewVisible) && alphaValue > 0.f; }
	virtual void setMouseEnabled (bool state);
	bool getMouseEnabled () const { return hasViewFlag (kViewMouseEnabled); }
	virtual void setTransparency (bool state);
	bool getTransparency () const { return hasViewFlag (kViewTransparencyEnabled); }
	virtual void setAlphaValue (float alpha);
	float getAlphaValue () const { return alphaValue; }
	virtual void setBackground (CBitmap* bitmap);
	CBitmap* getBackground () const { return background; }
	virtual void setDisabledBackground (CBitmap* bitmap);
	CBitmap* getDisabledBackground () const { return disabledBackground; }
	// The disabled background while the mouse is disabled, else the background.
	CBitmap* getDrawBackground () const;
	// A new view like this one (size, flags, attributes, backgrounds), with no parent.
	virtual CView* newCopy () const { return new CView (*this); }

	// The tree.
	CView* getParentView () const { return parentView; }
	// The frame this view is in, also before the frame opened; null outside a frame.
	virtual CFrame* getFrame () const;
	// The run loop of the frame the view is in, or null.
	IRunLoopService* getRunLoop () const;
	bool isAttached () const { return hasViewFlag (kViewIsAttached); }
	virtual CViewContainer* asViewContainer () { return nullptr; }
	virtual const CViewContainer* asViewContainer () const { return nullptr; }
	// Called when the frame the view is in opens or the view joins an open frame, and when it
	// leaves; false when already in that state.
	virtual bool attached (CView* parent);
	virtual bool removed (CView* parent);

	// Flags.
	bool hasViewFlag (int32_t bit) const { return (viewFlags & bit) != 0; }
	void setViewFlag (int32_t bit, bool state)
	{
		if (state)
			viewFlags |= bit;
		else
			viewFlags &= ~bit;
	}

	// Attributes: byte blobs under 32-bit ids.
	bool setAttribute (CViewAttributeID id, uint32_t size, const void* data);
	bool getAttributeSize (CViewAttributeID id, uint32_t& outSize) const;
	// False when missing or when inSize is too small.
	bool getAttribute (CViewAttributeID id, uint32_t inSize, void* outData, uint32_t& outSize) const;
	bool removeAttribute (CViewAttributeID id);
	template <typename T>
	bool setAttribute (CViewAttributeID id, const T& value)
	{
		return setAttribute (id, sizeof (T), &value);
	}
	template <typename T>
	bool getAttribute (CViewAttributeID id, T& value) const
	{
		uint32_t size = 0;
		return getAttribute (id, sizeof (T), &value, size) && size == sizeof (T);
	}
	bool setTooltipText (const std::string& text);
	std::string getTooltipText () const;

	// Listeners.
	void registerViewListener (IViewListener* listener) { viewListeners.add (listener); }
	void unregisterViewListener (IViewListener* listener) { viewListeners.remove (listener); }
	void registerViewEventListener (IViewEventListener* listener) { eventListeners.add (listener); }
	void unregisterViewEventListener (IViewEventListener* listener) { eventListeners.remove (listener); }
	template <typename Fn>
	void forEachViewListener (Fn&& fn)
	{
		viewListeners.forEach (fn);
	}

	// Focus.
	void setWantsFocus (bool state) { setViewFlag (kViewWantsFocus, state); }
	bool wantsFocus () const { return hasViewFlag (kViewWantsFocus); }
	// Called by the frame when the view gains and loses the keyboard focus.
	virtual void takeFocus () {}
	virtual void looseFocus () {}

	// Events, new style. Positions are in parent coordinates. The defaults call the classic
	// handlers below.
	virtual void onMouseDownEvent (MouseDownEvent& event);
	virtual void onMouseMoveEvent (MouseMoveEvent& event);
	virtual void onMouseUpEvent (MouseUpEvent& event);
	virtual void onMouseCancelEvent (MouseCancelEvent& event);
	virtual void onMouseEnterEvent (MouseEnterEvent& event);
	virtual void onMouseExitEvent (MouseExitEvent& event);
	virtual void onMouseWheelEvent (MouseWheelEvent& event);
	virtual void onKeyboardEvent (KeyboardEvent& event);

	// Events, classic style.
	virtual CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons);
	virtual CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons);
	virtual CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons);
	virtual CMouseEventResult onMouseEntered (CPoint& where, const CButtonState& buttons);
	virtual CMouseEventResult onMouseExited (CPoint& where, const CButtonState& buttons);
	virtual CMouseEventResult onMouseCancel ();
	virtual bool onWheel (const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
						  const CButtonState& buttons);
	// 1 when handled, -1 when not.
	virtual int32_t onKeyDown (VstKeyCode& keyCode);
	virtual int32_t onKeyUp (VstKeyCode& keyCode);

	// Drag and drop. The view's drop target, null when it takes no drops.
	virtual SharedPointer<IDropTarget> getDropTarget () { return dropTarget; }
	void setDropTarget (const SharedPointer<IDropTarget>& target) { dropTarget = target; }
	// Starts a drag of the description's items inside the frame (during a press); the frame
	// takes the mouse until the release. False outside an open frame or while a drag runs.
	bool doDrag (const DragDescription& description, const SharedPointer<IDragCallback>& callback = nullptr);

	// The view event listeners first, then the handler for the event's type, unless a listener
	// consumed it. The view stays alive until this returns, even if a handler removes it.
	void dispatchEvent (Event& event);

protected:
	friend class CViewContainer;

	void setParentView (CView* parent) { parentView = parent; }
	// Off the user-interface thread, posts the repaint of rect there and answers true.
	bool postInvalidToUIThread (const CRect& rect);
	void beforeDelete () override;

	CRect viewSize;
	CRect mouseableArea;

private:
	CView* parentView {nullptr};
	int32_t viewFlags {kViewMouseEnabled | kViewVisible};
	int32_t autosizeFlags {kAutosizeNone};
	float alphaValue {1.f};
	SharedPointer<CBitmap> background;
	SharedPointer<CBitmap> disabledBackground;
	SharedPointer<IDropTarget> dropTarget;
	std::map<CViewAttributeID, std::vector<uint8_t>> attributes;
	DispatchList<IViewListener> viewListeners;
	DispatchList<IViewEventListener> eventListeners;
};

} // namespace vgui
