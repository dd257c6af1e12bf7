#pragma once

#include "sdk/gui/controls/CCommandMenuItem.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/vst3/HostRunLoop.h"
#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/iplugview.h"

#include <cstdint>
#include <vector>

namespace vgui {

// A plug-in's VST3 view over a toolkit frame. The host attaches it to its window: the view takes
// the host's Linux run loop from the plug frame (and refuses to open without one), keeps that
// reference until removed() even when the host drops the plug frame first, and gives every
// handler back in removed().
//
// Sizes: the view is (base size × zoom) host pixels, zoom being the host's content scale × the
// user's zoom factor. Every size the frame wants is asked of the host (resizeView); the window
// itself changes only in onSize. While the view's own request runs, an onSize with another size
// is refused.
//
// Context menu: the editor watches the frame's mouse before its views. A press of the right
// button alone asks createContextMenu for a menu and adds a "Zoom" submenu when zoom factors are
// allowed; a menu with entries takes the press (no view sees it) and opens at the click once the
// press has been dispatched, while without entries the press goes on to the views. The zoom
// entries are command entries of the category "Zoom" whose tags index the allowed factors.
//
// Subclasses build the frame's content in open() and take it down in close().
class VSTGUIEditor : public vst3::ImplementsInterfaces<vst3::IPlugView, vst3::IPlugViewContentScaleSupport>,
					 public VSTGUIEditorInterface,
					 public IMouseObserver,
					 public CommandMenuItemTargetAdapter
{
public:
	static constexpr uint32_t kDefaultIdleRateMs = 300;

	// controller: the edit controller the view belongs to (not owned); size: the size before
	// open.
	VSTGUIEditor (void* controller, const vst3::ViewRect& size = {});
	~VSTGUIEditor () override;

	// IPlugView
	vst3::tresult isPlatformTypeSupported (vst3::FIDString type) override;
	vst3::tresult attached (void* parent, vst3::FIDString type) override;
	vst3::tresult removed () override;
	vst3::tresult onWheel (float distance) override;
	vst3::tresult onKeyDown (vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
	vst3::tresult onKeyUp (vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
	vst3::tresult getSize (vst3::ViewRect* size) override;
	vst3::tresult onSize (vst3::ViewRect* newSize) override;
	vst3::tresult onFocus (vst3::TBool state) override;
	vst3::tresult setFrame (vst3::IPlugFrame* frame) override;
	vst3::tresult canResize () override;
	vst3::tresult checkSizeConstraint (vst3::ViewRect* rect) override;

	// IPlugViewContentScaleSupport: the host's display scale, applied to an open frame at once.
	vst3::tresult setContentScaleFactor (ScaleFactor factor) override;

	// VSTGUIEditorInterface: a size the frame wants is asked of the host first.
	bool beforeSizeChange (const CRect& newSize, const CRect& oldSize) override;

	// The user's zoom; an open frame takes content scale × factor, negotiated with the host.
	// False when the host refused the size (the factor is kept for the next open all the same).
	bool setZoomFactor (double factor);
	double getZoomFactor () const { return zoomFactor; }
	double getContentScaleFactor () const { return contentScaleFactor; }
	// The zoom factors the context menu offers (none at first: no zoom submenu).
	void setAllowedZoomFactors (std::vector<double> factors);
	const std::vector<double>& getAllowedZoomFactors () const { return allowedZoomFactors; }

	// CommandMenuItemTargetAdapter: a "Zoom" entry applies the allowed factor its tag indexes.
	bool onCommandMenuItemSelected (CCommandMenuItem* item) override;

	// IMouseObserver: opens the context menu on a right click.
	void onMouseEntered (CView*, CFrame*) override {}
	void onMouseExited (CView*, CFrame*) override {}
	void onMouseEvent (MouseEvent& event, CFrame* frame) override;
	// Asks the host for a new view size in host pixels; false without a plug frame or when the
	// host refuses.
	bool requestResize (const CPoint& newSize);

	void setIdleRate (uint32_t ms) { idleRate = ms; }
	uint32_t getIdleRate () const { return idleRate; }

	CFrame* getFrame () const { return frame; }
	void* getController () const { return controller; }
	vst3::IPlugFrame* getPlugFrame () const { return plugFrame.get (); }
	// The run loop of the open view (null while closed).
	HostRunLoop* getRunLoop () const { return runLoop.get (); }
	const vst3::ViewRect& getRect () const { return rect; }

protected:
	// Builds the frame and opens it on the parent with the config; true when it opened.
	virtual bool open (void* parent, PlatformType type, IPlatformFrameConfig* config) = 0;
	// Takes the frame down.
	virtual void close () = 0;
	// The menu of a right click at where (unzoomed frame coordinates) over view (the deepest
	// view there, or the frame); null or an empty menu for none unless zoom factors are allowed.
	virtual SharedPointer<COptionMenu> createContextMenu (const CPoint& where, CView* view);
	// The view joined and left the host's window (after open, before close).
	virtual void attachedToParent () {}
	virtual void removedFromParent () {}

	// Opens frame on the parent and keeps it as the editor's frame: the frame's size becomes the
	// view rectangle, and the host is asked for it when they differ.
	bool openFrame (CFrame* newFrame, void* parent, PlatformType type, IPlatformFrameConfig* config);
	// Closes the editor's frame.
	void closeFrame ();
	void setRect (const vst3::ViewRect& r) { rect = r; }

private:
	// Runs fn with size requests to the host answered yes at once.
	template <typename Fn>
	void imposingSize (const CPoint& size, Fn&& fn);

	void* controller;
	vst3::ViewRect rect;
	vst3::IPtr<vst3::IPlugFrame> plugFrame;
	SharedPointer<HostRunLoop> runLoop;
	SharedPointer<CFrame> frame;
	IRunLoopService::TimerID idleTimer {IRunLoopService::kInvalidTimer};
	uint32_t idleRate {kDefaultIdleRateMs};
	double contentScaleFactor {1.};
	double zoomFactor {1.};
	std::vector<double> allowedZoomFactors;
	bool resizeInProgress {false};
	CPoint requestedSize;
};

// The host's key as a toolkit key event: keyCode is a VST3 virtual key code, modifiers VST3
// key modifier bits.
KeyboardEvent keyboardEventFromHost (EventType type, vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers);

} // namespace vgui
