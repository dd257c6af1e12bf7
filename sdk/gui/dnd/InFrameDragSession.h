#pragma once

#include "sdk/gui/dnd/DropTargetTracker.h"

namespace vgui {

class CFrame;

// A drag that never leaves the frame: the frame hands it the mouse until the release, which
// drops on the target under it, or Escape and lost tracking, which cancel. The source's callback
// hears dragWillBegin, dragMoved for each move and dragEnded with the operation taken (None when
// nothing took the items). The drag image follows the mouse above every view.
//
// A drag of file paths only goes on outside the window when the platform carries drags to other
// programs: the program under the pointer is offered the paths, and dragEnded reports the
// operation it performed (later, once it said so). Other items never leave the frame.
class InFrameDragSession : public IDraggingSession
{
public:
	InFrameDragSession (CFrame* frame, const DragDescription& description, SharedPointer<IDragCallback> callback);
	~InFrameDragSession () override;

	// Positions are the frame's event positions (window pixels).
	void start (const CPoint& where, Modifiers modifiers);
	void move (const CPoint& where, Modifiers modifiers);
	void release (const CPoint& where, Modifiers modifiers);
	void cancel ();
	// The frame is closing: nobody is told anything any more.
	void abandon ();

	bool setBitmap (const SharedPointer<CBitmap>& bitmap, const CPoint& offset) override;

	CView* getImageView () const { return imageView; }
	CView* getTargetView () const { return tracker.getTargetView (); }
	DragOperation getOperation () const { return operation; }
	const DragDescription& getDescription () const { return description; }

private:
	CPoint toFrameSpace (const CPoint& where) const;
	bool carriesOnlyFiles () const;
	// Outside the window with a drag the platform takes on: true when it did.
	bool moveOutside (const CPoint& where);
	void placeImage (const CPoint& where);
	void removeImage ();
	void end (DragOperation result);

	CFrame* frame;
	DragDescription description;
	SharedPointer<IDragCallback> callback;
	DropTargetTracker tracker;
	CView* imageView {nullptr};
	CPoint lastPosition;
	Modifiers lastModifiers;
	DragOperation operation {DragOperation::None};
	bool ended {false};
	bool outside {false};
};

} // namespace vgui
