#pragma once

#include "sdk/gui/dnd/DragAndDrop.h"
#include "sdk/gui/views/CView.h"

namespace vgui {

class CFrame;

// Follows a drag over the views of a frame. The target under a position is the drop target of
// the deepest view there that has one; the tracker tells the target it leaves onDragLeave and
// the one it reaches onDragEnter, then onDragMove while the drag stays on it. Positions are the
// frame's event positions (window pixels); targets get them in their view's parent coordinates.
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

	CFrame* frame;
	SharedPointer<CView> targetView;
	SharedPointer<IDropTarget> target;
	SharedPointer<CView> autoScroller;
	DragOperation operation {DragOperation::None};
	CPoint lastWhere;
	bool tracking {false};
};

} // namespace vgui
