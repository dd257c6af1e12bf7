/*
 * Declares the callback interfaces through which other code can follow a view or a view container
 * without deriving from it. The view and container listeners are each paired with an adapter whose
 * callbacks have empty bodies, so a listener can derive from the adapter and override just what it
 * needs. The event listener holds a single callback and has no adapter.
 */
#pragma once

#include "sdk/gui/base/CRect.h"

namespace vgui {

class CView;
class CViewContainer;
struct Event;

// The callbacks are pure, so a direct implementer must supply all of them. One added here also
// needs an empty body in ViewListenerAdapter, or the classes derived from that adapter turn
// abstract.
class IViewListener
{
public:
	virtual ~IViewListener () = default;
	virtual void viewSizeChanged (CView* view, const CRect& oldSize) = 0;
	virtual void viewAttached (CView* view) = 0;
	virtual void viewRemoved (CView* view) = 0;
	virtual void viewLostFocus (CView* view) = 0;
	virtual void viewTookFocus (CView* view) = 0;
	virtual void viewWillDelete (CView* view) = 0;
	virtual void viewOnMouseEnabled (CView* view, bool state) = 0;
};

class ViewListenerAdapter : public IViewListener
{
public:
	void viewSizeChanged (CView* view, const CRect& oldSize) override {}
	void viewAttached (CView* view) override {}
	void viewRemoved (CView* view) override {}
	void viewLostFocus (CView* view) override {}
	void viewTookFocus (CView* view) override {}
	void viewWillDelete (CView* view) override {}
	void viewOnMouseEnabled (CView* view, bool state) override {}
};

class IViewContainerListener
{
public:
	virtual ~IViewContainerListener () = default;
	virtual void viewContainerViewAdded (CViewContainer* container, CView* view) = 0;
	virtual void viewContainerViewRemoved (CViewContainer* container, CView* view) = 0;
	virtual void viewContainerViewZOrderChanged (CViewContainer* container, CView* view) = 0;
	virtual void viewContainerTransformChanged (CViewContainer* container) = 0;
};

class ViewContainerListenerAdapter : public IViewContainerListener
{
public:
	void viewContainerViewAdded (CViewContainer* container, CView* view) override {}
	void viewContainerViewRemoved (CViewContainer* container, CView* view) override {}
	void viewContainerViewZOrderChanged (CViewContainer* container, CView* view) override {}
	void viewContainerTransformChanged (CViewContainer* container) override {}
};

// Sees every event on its way to a view before the view does, and may consume it.
class IViewEventListener
{
public:
	virtual ~IViewEventListener () = default;
	// The callback returns nothing, so changing the event through this reference is how a listener
	// answers the caller.
	virtual void viewOnEvent (CView* view, Event& event) = 0;
};

} // namespace vgui
