#pragma once

#include "sdk/gui/dnd/DragAndDrop.h"
#include "sdk/gui/views/CView.h"

#include <vector>

namespace vgui {

class CFrame;

// Follows a drag over the views of a frame. The target under a position is the drop target of
// the deepest view there that has one; the tracker tells the target it leaves onDragLeave and
// the one it reaches onDragEnter, then onDragMove while the drag stays on it. Positions are the
// frame's event positions (window pixels); targets get them in their view's parent coordinates.
// A target whose view holds the next target's view stays entered while the drag is over its
// children, as a container's drop target hears the drags over its children: it hears
// onDragLeave when the drag leaves its view or ends, and takes the drag again (onDragMove) when
// the drag comes back to it from a child.
// The innermost auto-scrolling view under the drag hears where it is, whatever the target.
class DropTargetTracker
{
public:
	explicit DropTargetTracker (CFrame* frame) : frame (frame) {}

	// The operation the target under the drag would take (None without a target).
	DragOperation move (IDataPackage* data, const CPoint& where, Modifiers modifiers);
	// Drops on the target under the drag; answers the operation taken, None when refused.
	DragOperation drop (IDataPackage* data, const CPoint& where, Modifiers modifiers);
	// The drag left the frame or was cancelled: the current target hears onDragLeave.
	void leave (IDataPackage* data, const CPoint& where, Modifiers modifiers);
	// Forgets the target without telling it (its frame is closing).
	void reset ();

	CView* getTargetView () const { return targetView; }

private:
	CView* findTargetView (const CPoint& where, SharedPointer<IDropTarget>& found) const;
	// The target hears onDragLeave and is forgotten.
	void leaveTarget (IDataPackage* data, const CPoint& where, Modifiers modifiers);
	void updateAutoScroller (const CPoint& where);
	void endAutoScroll ();
	DragEventData eventFor (IDataPackage* data, const CPoint& where, Modifiers modifiers) const;
	DragEventData eventFor (CView* view, IDataPackage* data, const CPoint& where, Modifiers modifiers) const;
	// The entered targets around the current one hear the drag go, innermost first.
	void leaveEnclosing (IDataPackage* data, const CPoint& where, Modifiers modifiers);
	static bool holds (const CView* outer, const CView* inner);

	CFrame* frame;
	SharedPointer<CView> targetView;
	SharedPointer<IDropTarget> target;
	// The entered targets whose views hold the current target's view, outermost first.
	struct Entered
	{
		SharedPointer<CView> view;
		SharedPointer<IDropTarget> target;
	};
	std::vector<Entered> enclosing;
	SharedPointer<CView> autoScroller;
	DragOperation operation {DragOperation::None};
	CPoint lastWhere;
	bool tracking {false};
};

} // namespace vgui
