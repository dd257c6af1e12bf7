#pragma once

#include "sdk/gui/base/CColor.h"
#include "sdk/gui/frame/FrameInterfaces.h"
#include "sdk/gui/frame/IPlatformFrame.h"
#include "sdk/gui/runloop/IRunLoopService.h"
#include "sdk/gui/views/CViewContainer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vgui {

namespace Animation {
class Animator;
}

using ModalViewSessionID = uint32_t;

// The root of a view tree, shown by a platform frame. The frame's own size and the positions of
// events are in window pixels; its children live in unzoomed coordinates, mapped by the zoom
// transform.
//
// Event dispatch: keyboard hooks (keys) or mouse observers (mouse) first, then the view event
// listeners of each view on the way, then the view; any stage may consume the event. Keys go to
// the focus view and up through its parents; a press is tracked by the view that handled it,
// which gets the moves and the up wherever the mouse goes.
class CTooltipSupport;
class InFrameDragSession;

class CFrame : public CViewContainer, public IPlatformFrameCallback
{
public:
	using PlatformFrameFactory = std::function<SharedPointer<IPlatformFrame> (
		IPlatformFrameCallback* frame, const CRect& size, void* parent, IPlatformFrameConfig* config)>;

	CFrame (const CRect& size, VSTGUIEditorInterface* editor = nullptr);
	~CFrame () override;

	// Makes the platform frames that open uses.
	static void registerPlatformFrameFactory (PlatformType type, PlatformFrameFactory factory);
	// False when no factory serves the type or it could not make a window.
	bool open (void* parent, PlatformType type = PlatformType::kX11EmbedWindowID,
			   IPlatformFrameConfig* config = nullptr);
	// Opens on a platform frame made by the caller, whose callback is this frame.
	bool openWithPlatformFrame (SharedPointer<IPlatformFrame> platform);
	bool isOpen () const { return platformFrame != nullptr; }
	// True while close runs: views leaving then must not call back into their owners.
	bool isClosing () const { return closing; }
	// Removes every view, lets the platform frame go and releases the creation reference.
	void close ();
	IPlatformFrame* getPlatformFrame () const { return platformFrame; }
	VSTGUIEditorInterface* getEditor () const { return editor; }

	// Size in window pixels, truncated to whole ones; the editor may refuse. The unzoomed size
	// follows.
	bool setSize (CCoord width, CCoord height);
	// Scales the unzoomed size, truncated to whole window pixels; the editor is asked first with
	// the new and old sizes.
	bool setZoom (double zoom);
	double getZoom () const { return zoom; }
	CPoint getBaseSize () const { return baseSize; }

	// Events.
	bool inEventProcessing () const { return eventDepth > 0; }
	// Runs fn after the event being processed, or at once outside an event.
	void doAfterEventProcessing (std::function<void ()> fn);
	// Buttons and modifiers as the platform sees them now, else as the last event had them.
	CButtonState getCurrentMouseButtons () const;
	// The mouse position in window pixels.
	bool getCurrentMouseLocation (CPoint& where) const;
	// The deepest view tracking the current press, or null.
	CView* getMouseDownView () const;
	// The views under the mouse, outermost first.
	const ViewList& getHoveredViews () const { return hoveredViews; }

	void registerKeyboardHook (IKeyboardHook* hook) { keyboardHooks.add (hook); }
	void unregisterKeyboardHook (IKeyboardHook* hook) { keyboardHooks.remove (hook); }
	void registerMouseObserver (IMouseObserver* observer) { mouseObservers.add (observer); }
	void unregisterMouseObserver (IMouseObserver* observer) { mouseObservers.remove (observer); }
	void registerFocusViewObserver (IFocusViewObserver* observer) { focusViewObservers.add (observer); }
	void unregisterFocusViewObserver (IFocusViewObserver* observer) { focusViewObservers.remove (observer); }
	void setViewAddedRemovedObserver (IViewAddedRemovedObserver* observer) { addedRemovedObserver = observer; }

	// Focus.
	CView* getFocusView () const { return focusView; }
	// The old view hears looseFocus, the new one takeFocus; view listeners are told too, then the
	// focus view observers.
	void setFocusView (CView* view);
	// Moves the focus to the next (or previous) view that wants it, in tree order, wrapping.
	bool advanceNextFocusView (CView* oldFocus, bool reverse = false);
	void setFocusDrawingEnabled (bool state);
	bool focusDrawingEnabled () const { return focusDrawing; }
	void setFocusColor (const CColor& color);
	CColor getFocusColor () const { return focusColor; }
	void setFocusWidth (CCoord width);
	CCoord getFocusWidth () const { return focusWidth; }

	void setCursor (CCursorType type);
	CCursorType getCursor () const { return cursor; }
	void enableTooltips (bool state, uint32_t delayTimeMs = 1000);
	bool tooltipsEnabled () const { return tooltips; }
	uint32_t getTooltipDelay () const { return tooltipDelay; }
	// Shows a tooltip below rect (unzoomed frame coordinates) at once, and hides it; both work
	// whether tooltips are enabled or not.
	void showTooltip (const CRect& rect, const std::string& text);
	void hideTooltip ();
	// The tooltips shown by the frame, or null before any was asked for.
	CTooltipSupport* getTooltipSupport () const { return tooltipSupport.get (); }

	// While a session runs, mouse and keys reach only its view, which the frame adds on top when
	// it is not yet a child. Ending the session removes the view from the frame.
	std::optional<ModalViewSessionID> beginModalViewSession (CView* view);
	// Only the innermost session may end.
	bool endModalViewSession (ModalViewSessionID id);
	CView* getModalView () const;

	// Drags inside the frame: the session takes the mouse from the press that started it until
	// the release (a drop) or Escape (a cancel). False while a drag runs or the frame is closed.
	bool doDrag (const DragDescription& description, const SharedPointer<IDragCallback>& callback);
	// The running drag, or null.
	InFrameDragSession* getDragSession () const { return dragSession.get (); }

	// The run loop of this frame's timers, animations and cross-thread calls; the frame holds a
	// reference. Changing it cancels the running animations.
	void setRunLoop (IRunLoopService* runLoop);
	IRunLoopService* getRunLoop () const { return runLoop; }
	// Null while the frame has no run loop.
	Animation::Animator* getAnimator ();

	// IPlatformFrameCallback
	void platformDrawRect (CDrawContext* context, const CRect& rect) override;
	void platformOnEvent (Event& event) override;
	void platformOnActivate (bool state) override;
	void platformScaleFactorChanged (double newScaleFactor) override;

	// CView
	CFrame* getFrame () const override { return const_cast<CFrame*> (this); }
	void invalidRect (const CRect& rect) override;

	// Called by views as they join and leave the open frame.
	void onViewAttached (CView* view);
	void onViewRemoved (CView* view);

protected:
	bool acceptsMouseFor (const CView* child) const override;

private:
	struct ModalSession
	{
		ModalViewSessionID id;
		CView* view;
	};

	void applySize (const CRect& newSize);
	// The rectangle grown outward to whole device pixels, so that no repaint leaves a partly
	// painted edge behind.
	CRect toDevicePixels (const CRect& rect) const;
	void dispatchMouseEvent (Event& event);
	// Hands the mouse and Escape to the running drag; true when it took the event.
	bool dispatchToDragSession (Event& event);
	void dispatchKeyboardEvent (KeyboardEvent& event);
	void updateHoveredViews (const CPoint& where, const MouseEvent* source);
	void sendEnterExit (CView* view, bool enter, const CPoint& where, const MouseEvent* source);
	void runAfterEventFunctions ();
	void drawFocus (CDrawContext* context);
	CRect focusRect () const;

	VSTGUIEditorInterface* editor;
	SharedPointer<IPlatformFrame> platformFrame;
	CPoint baseSize;
	double zoom {1.};

	bool closing {false};
	int eventDepth {0};
	std::vector<std::function<void ()>> afterEventFunctions;
	CButtonState lastButtons;
	CPoint lastMousePosition;
	Modifiers lastModifiers;
	ViewList hoveredViews;

	DispatchList<IKeyboardHook> keyboardHooks;
	DispatchList<IMouseObserver> mouseObservers;
	DispatchList<IFocusViewObserver> focusViewObservers;
	IViewAddedRemovedObserver* addedRemovedObserver {nullptr};

	CView* focusView {nullptr};
	bool focusDrawing {false};
	CColor focusColor {100, 100, 255, 200};
	CCoord focusWidth {2.};
	CCursorType cursor {kCursorDefault};
	bool tooltips {false};
	uint32_t tooltipDelay {1000};
	std::unique_ptr<CTooltipSupport> tooltipSupport;
	std::unique_ptr<InFrameDragSession> dragSession;

	std::vector<ModalSession> modalSessions;
	ModalViewSessionID nextModalID {1};
	SharedPointer<IRunLoopService> runLoop;
	SharedPointer<Animation::Animator> animator;
};

} // namespace vgui
