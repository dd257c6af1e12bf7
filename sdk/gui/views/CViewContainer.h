#pragma once

#include "sdk/gui/base/CColor.h"
#include "sdk/gui/base/CGraphicsTransform.h"
#include "sdk/gui/views/CView.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vgui {

// Which views getViewAt and getViewsAt consider.
class GetViewOptions
{
public:
	enum Flags : uint32_t
	{
		kNone = 0,
		kMouseEnabled = 1 << 0,
		kIncludeViewContainer = 1 << 1,
		kDeep = 1 << 2,
		kIncludeInvisible = 1 << 3
	};

	constexpr GetViewOptions (uint32_t flags = kNone) : flags (flags) {}

	// Look inside child containers.
	GetViewOptions& deep (bool state = true) { return set (kDeep, state); }
	// Only views that take the mouse.
	GetViewOptions& mouseEnabled (bool state = true) { return set (kMouseEnabled, state); }
	// Containers are answers too, after the views inside them.
	GetViewOptions& includeViewContainer (bool state = true) { return set (kIncludeViewContainer, state); }
	GetViewOptions& includeInvisible (bool state = true) { return set (kIncludeInvisible, state); }

	bool getDeep () const { return flags & kDeep; }
	bool getMouseEnabled () const { return flags & kMouseEnabled; }
	bool getIncludeViewContainer () const { return flags & kIncludeViewContainer; }
	bool getIncludeInvisible () const { return flags & kIncludeInvisible; }

private:
	GetViewOptions& set (Flags f, bool state)
	{
		flags = state ? (flags | f) : (flags & ~f);
		return *this;
	}
	uint32_t flags;
};

using ViewList = std::vector<SharedPointer<CView>>;

// A view holding child views. Children live in the container's own coordinates: relative to its
// top-left corner and then through its transform.
class CViewContainer : public CView
{
public:
	explicit CViewContainer (const CRect& size);
	// Copies the children with newCopy.
	CViewContainer (const CViewContainer& other);
	~CViewContainer () override;

	// Adds on top and takes over the caller's reference; false (keeping nothing) when the view
	// is null or already has a parent. A subclass that overrides one of the two overrides both.
	virtual bool addView (CView* view);
	// Adds just below before, or on top when before is not a child.
	virtual bool addView (CView* view, CView* before);
	// Without forget the caller gets the container's reference.
	virtual bool removeView (CView* view, bool withForget = true);
	virtual bool removeAll (bool withForget = true);
	// Moves a child to an index of the drawing order (0 = bottom), clamped to the last.
	virtual bool changeViewZOrder (CView* view, uint32_t newIndex);
	bool isChild (const CView* view, bool deep = false) const;
	uint32_t getNbViews () const { return static_cast<uint32_t> (children.size ()); }
	CView* getView (uint32_t index) const { return index < children.size () ? children[index].get () : nullptr; }
	// Bottom to top.
	const ViewList& getChildren () const { return children; }
	void forEachChild (const std::function<void (CView*)>& fn) const;
	template <typename T>
	void getChildViewsOfType (std::vector<T*>& result, bool deep = false) const
	{
		for (const auto& child : children)
		{
			if (auto* t = dynamic_cast<T*> (child.get ()))
				result.push_back (t);
			if (deep)
				if (auto* c = child->asViewContainer ())
					c->getChildViewsOfType<T> (result, deep);
		}
	}

	// where is in parent coordinates, like the view size. Answers the views under it: the
	// topmost sibling first, and inside a container its views before the container itself.
	bool getViewsAt (const CPoint& where, ViewList& views, const GetViewOptions& options = {}) const;
	// The first of getViewsAt, or null.
	CView* getViewAt (const CPoint& where, const GetViewOptions& options = {}) const;

	void setTransform (const CGraphicsTransform& t);
	const CGraphicsTransform& getTransform () const { return transform; }
	// From parent coordinates to the children's.
	CPoint toChildSpace (const CPoint& where) const;
	CRect toParentSpace (const CRect& childRect) const;

	virtual void setBackgroundColor (const CColor& color);
	CColor getBackgroundColor () const { return backgroundColor; }
	// Draws the background inside rect (coordinates relative to the container's top-left).
	virtual void drawBackgroundRect (CDrawContext* context, const CRect& rect);
	void setAutosizingEnabled (bool state) { autosizingEnabled = state; }
	bool getAutosizingEnabled () const { return autosizingEnabled; }

	void registerViewContainerListener (IViewContainerListener* l) { containerListeners.add (l); }
	void unregisterViewContainerListener (IViewContainerListener* l) { containerListeners.remove (l); }

	// The child that the current mouse press is tracking, or null.
	CView* getMouseDownView () const { return mouseDownView; }
	// Forgets the tracked press here and in the tracked containers below, sending nothing.
	void endMouseTracking ();
	// The topmost child under a point (children's coordinates) that takes the mouse.
	CView* mouseTargetAt (const CPoint& childPoint, const CButtonState& buttons = {}) const;
	// Appends the views under a point (this container's parent's coordinates) that the mouse
	// reaches, outermost first: the topmost child that takes it, then that child's own chain. A
	// transparent container in which no view takes the mouse lets the point through to the
	// children below it, as a press passes it. False when no child takes the mouse.
	bool mouseChainAt (const CPoint& where, const CButtonState& buttons, ViewList& chain) const;
	// Repaints childRect (children's coordinates).
	virtual void invalidateChildRect (const CRect& childRect);

	// CView
	void draw (CDrawContext* context) override;
	void drawRect (CDrawContext* context, const CRect& updateRect) override;
	void setViewSize (const CRect& rect, bool invalid = true) override;
	CPoint& localToFrame (CPoint& point) const override;
	CPoint& frameToLocal (CPoint& point) const override;
	CViewContainer* asViewContainer () override { return this; }
	const CViewContainer* asViewContainer () const override { return this; }
	bool attached (CView* parent) override;
	bool removed (CView* parent) override;
	CView* newCopy () const override { return new CViewContainer (*this); }

	// Presses and wheel steps go to the topmost child under the mouse; when it does not handle
	// them they go on to the child below only if it is transparent. Moves and the up go to the
	// child that handled the press (wherever the mouse is), else to the child under it.
	void onMouseDownEvent (MouseDownEvent& event) override;
	void onMouseMoveEvent (MouseMoveEvent& event) override;
	void onMouseUpEvent (MouseUpEvent& event) override;
	void onMouseWheelEvent (MouseWheelEvent& event) override;
	CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseCancel () override;
	bool onWheel (const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
				  const CButtonState& buttons) override;

protected:
	// Whether a child may receive mouse events at all.
	virtual bool acceptsMouseFor (const CView* child) const { return true; }
	void dispatchDownToChildren (MouseDownEvent& event);
	void dispatchMoveOrUpToChildren (MouseDownUpMoveEvent& event);
	void dispatchWheelToChildren (MouseWheelEvent& event);
	void clearMouseDownView () { mouseDownView = nullptr; }
	// Whether a child takes the mouse at a point (children's coordinates).
	bool takesMouseAt (const CView* child, const CPoint& childPoint, const CButtonState& buttons) const;

private:
	// Offers the event to the children under it, topmost first, until one consumes it or one that
	// is not transparent leaves it; answers the one that consumed it.
	template <typename EventT>
	SharedPointer<CView> offerToChildren (EventT& event);
	void applyAutosize (const CRect& oldSize);
	CRect childSpaceSize (const CRect& size) const;
	template <typename Fn>
	void forEachContainerListener (Fn&& fn)
	{
		containerListeners.forEach (fn);
	}

	ViewList children;
	CGraphicsTransform transform;
	CColor backgroundColor {kTransparentCColor};
	bool autosizingEnabled {true};
	CView* mouseDownView {nullptr};
	MouseDownUpMoveEvent* pendingEvent {nullptr};
	MouseWheelEvent* pendingWheel {nullptr};
	DispatchList<IViewContainerListener> containerListeners;
};

} // namespace vgui
