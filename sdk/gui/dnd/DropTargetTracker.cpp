#include "sdk/gui/dnd/DropTargetTracker.h"

#include "sdk/gui/frame/CFrame.h"

namespace vgui {

CView* DropTargetTracker::findTargetView (const CPoint& where, SharedPointer<IDropTarget>& found) const
{
	ViewList views;
	frame->getViewsAt (where, views, GetViewOptions ().deep ().mouseEnabled ().includeViewContainer ());
	for (const auto& view : views)
		if ((found = view->getDropTarget ()))
			return view.get ();
	if ((found = frame->getDropTarget ()))
		return frame;
	return nullptr;
}

DragEventData DropTargetTracker::eventFor (IDataPackage* data, const CPoint& where, Modifiers modifiers) const
{
	DragEventData event {data, where, modifiers};
	if (targetView && targetView.get () != frame)
		if (auto* parent = targetView->getParentView ())
			parent->frameToLocal (event.pos);
	return event;
}

DragOperation DropTargetTracker::move (IDataPackage* data, const CPoint& where, Modifiers modifiers)
{
	tracking = true;
	lastWhere = where;
	updateAutoScroller (where);
	SharedPointer<IDropTarget> found;
	auto* view = findTargetView (where, found);
	if (view != targetView.get () || found != target)
	{
		leaveTarget (data, where, modifiers);
		// Leaving the old target ended the tracking; it goes on with the new one.
		tracking = true;
		targetView = shared (view);
		target = found;
		operation = target ? target->onDragEnter (eventFor (data, where, modifiers)) : DragOperation::None;
		return operation;
	}
	operation = target ? target->onDragMove (eventFor (data, where, modifiers)) : DragOperation::None;
	return operation;
}

DragOperation DropTargetTracker::drop (IDataPackage* data, const CPoint& where, Modifiers modifiers)
{
	if (!tracking || where != lastWhere)
		move (data, where, modifiers);
	endAutoScroll ();
	if (!target)
		return DragOperation::None;
	if (operation == DragOperation::None)
	{
		// Refused: the target hears the drag go, as after a cancel.
		leave (data, where, modifiers);
		return DragOperation::None;
	}
	const auto event = eventFor (data, where, modifiers);
	const auto offered = operation;
	auto dropTarget = std::move (target);
	reset ();
	return dropTarget->onDrop (event) ? offered : DragOperation::None;
}

void DropTargetTracker::leave (IDataPackage* data, const CPoint& where, Modifiers modifiers)
{
	endAutoScroll ();
	leaveTarget (data, where, modifiers);
}

void DropTargetTracker::leaveTarget (IDataPackage* data, const CPoint& where, Modifiers modifiers)
{
	if (target)
		target->onDragLeave (eventFor (data, where, modifiers));
	target = nullptr;
	targetView = nullptr;
	operation = DragOperation::None;
	tracking = false;
}

void DropTargetTracker::updateAutoScroller (const CPoint& where)
{
	ViewList views;
	frame->getViewsAt (where, views, GetViewOptions ().deep ().includeViewContainer ());
	for (const auto& view : views)
		if (auto* scroller = dynamic_cast<IDragAutoScroller*> (view.get ()))
		{
			if (view != autoScroller)
			{
				endAutoScroll ();
				autoScroller = view;
			}
			if (scroller->dragAutoScroll (where))
				return;
			endAutoScroll ();
		}
	endAutoScroll ();
}

void DropTargetTracker::endAutoScroll ()
{
	if (auto scroller = std::move (autoScroller))
	{
		autoScroller = nullptr;
		if (auto* s = dynamic_cast<IDragAutoScroller*> (scroller.get ()))
			s->dragAutoScrollEnded ();
	}
}

void DropTargetTracker::reset ()
{
	endAutoScroll ();
	tracking = false;
	target = nullptr;
	targetView = nullptr;
	operation = DragOperation::None;
}

} // namespace vgui
