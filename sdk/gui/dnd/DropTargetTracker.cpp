/*
 * Turns a stream of drag positions into enter, move, leave and drop calls on the drop targets of a
 * frame's views. Each move looks up the target under the position and compares it with the current
 * one, which then goes on, is told to leave, or is kept in enclosing because its view holds the
 * new one. drop and leave finish the drag from that state, while reset only clears it. The
 * auto-scroller runs beside this with its own lookup, so it need not belong to the target's view.
 */
#include "sdk/gui/dnd/DropTargetTracker.h"

#include "sdk/gui/frame/CFrame.h"

namespace vgui {

// The view returned and found are either both set or both null. The frame's own target is the
// fallback when no view at the position has one.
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
	return eventFor (targetView.get (), data, where, modifiers);
}

DragEventData DropTargetTracker::eventFor (CView* view, IDataPackage* data, const CPoint& where,
										   Modifiers modifiers) const
{
	DragEventData event {data, where, modifiers};
	if (view && view != frame)
		if (auto* parent = view->getParentView ())
			parent->frameToLocal (event.pos);
	return event;
}

// The search starts at inner's parent, so a view does not hold itself, and a null inner is held by
// nothing.
bool DropTargetTracker::holds (const CView* outer, const CView* inner)
{
	for (const CView* view = inner ? inner->getParentView () : nullptr; view; view = view->getParentView ())
		if (view == outer)
			return true;
	return false;
}

void DropTargetTracker::leaveEnclosing (IDataPackage* data, const CPoint& where, Modifiers modifiers)
{
	while (!enclosing.empty ())
	{
		// The entry is taken off the list before its target is called, so a target that calls back
		// into the tracker no longer finds it there.
		auto entered = std::move (enclosing.back ());
		enclosing.pop_back ();
		entered.target->onDragLeave (eventFor (entered.view.get (), data, where, modifiers));
	}
}

DragOperation DropTargetTracker::move (IDataPackage* data, const CPoint& where, Modifiers modifiers)
{
	tracking = true;
	lastWhere = where;
	// This comes before the target lookup, so any scrolling done here already counts when the
	// views under the position are searched.
	updateAutoScroller (where);
	SharedPointer<IDropTarget> found;
	auto* view = findTargetView (where, found);
	// The target object is compared as well as the view: a view that now hands out another target
	// gets a leave and an enter, not a move.
	if (view != targetView.get () || found != target)
	{
		if (target && targetView && targetView.get () != frame && view != frame && holds (targetView.get (), view))
		{
			// Over a child of the target's view: the target stays entered around the child's.
			enclosing.push_back ({targetView, target});
			target = nullptr;
			targetView = nullptr;
		}
		else
			leaveTarget (data, where, modifiers);
		// The entered targets the drag left hear it go; one it came back to takes it again.
		while (!enclosing.empty ())
		{
			auto& outer = enclosing.back ();
			if (outer.view.get () == view && outer.target == found)
			{
				targetView = std::move (outer.view);
				target = std::move (outer.target);
				enclosing.pop_back ();
				tracking = true;
				operation = target->onDragMove (eventFor (data, where, modifiers));
				return operation;
			}
			// This target's view still surrounds the new one, so it stays entered, and so do the
			// entries before it.
			if (holds (outer.view.get (), view))
				break;
			auto entered = std::move (outer);
			enclosing.pop_back ();
			entered.target->onDragLeave (eventFor (entered.view.get (), data, where, modifiers));
		}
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
	// A drop at the last position reuses the answer of the last move; elsewhere the target and
	// operation are first brought up to date.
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
	// The state is moved into locals and cleared before onDrop, so code run by the drop finds the
	// tracker idle. The surrounding targets are put back afterwards for leaveEnclosing.
	auto dropTarget = std::move (target);
	auto around = std::move (enclosing);
	reset ();
	const bool taken = dropTarget->onDrop (event);
	// The drag has ended for the targets around the one that took it.
	enclosing = std::move (around);
	leaveEnclosing (data, where, modifiers);
	return taken ? offered : DragOperation::None;
}

void DropTargetTracker::leave (IDataPackage* data, const CPoint& where, Modifiers modifiers)
{
	endAutoScroll ();
	leaveTarget (data, where, modifiers);
	leaveEnclosing (data, where, modifiers);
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
			// A scroller that declines is ended and the next view in the list is tried, so at most
			// one stays remembered.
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
	// Drop targets are forgotten silently, but the auto-scroller still hears that the drag ended.
	endAutoScroll ();
	tracking = false;
	enclosing.clear ();
	target = nullptr;
	targetView = nullptr;
	operation = DragOperation::None;
}

} // namespace vgui
