/*
 * Runs one drag from its start to its end, giving the tracker window pixels and the callback and
 * drag image frame coordinates. During a move the drag is either offered to the platform, or
 * followed by the image and the tracker, which picks the drop target. release, cancel and abandon
 * all set ended, after which move, release and cancel return at once. The frame must outlive the
 * session, which keeps a plain pointer to it and uses it even in the destructor.
 */
#include "sdk/gui/dnd/InFrameDragSession.h"

#include "sdk/gui/frame/CFrame.h"

namespace vgui {
namespace {

// The drag image, drawn translucent; it never takes the mouse.
class DragImageView : public CView
{
public:
	// The bitmap must not be null, since its size is read at once; placeImage checks this first.
	// With the mouse disabled, the image is passed over by the tracker's search for mouse-enabled
	// views, though it lies under the pointer.
	explicit DragImageView (CBitmap* bitmap) : CView (CRect (0, 0, bitmap->getWidth (), bitmap->getHeight ()))
	{
		setMouseEnabled (false);
		setBackground (bitmap);
		setAlphaValue (0.8f);
	}
};

} // namespace

InFrameDragSession::InFrameDragSession (CFrame* frame, const DragDescription& description,
										SharedPointer<IDragCallback> callback)
	: frame (frame), description (description), callback (std::move (callback)), tracker (frame)
{}

InFrameDragSession::~InFrameDragSession ()
{
	removeImage ();
}

CPoint InFrameDragSession::toFrameSpace (const CPoint& where) const
{
	return frame->toChildSpace (where);
}

void InFrameDragSession::start (const CPoint& where, Modifiers modifiers)
{
	// The position is stored before the callback runs, because a setBitmap call from dragWillBegin
	// places the new image there.
	lastPosition = where;
	lastModifiers = modifiers;
	if (callback)
		callback->dragWillBegin (this, toFrameSpace (where));
	placeImage (where);
	operation = tracker.move (description.data, where, modifiers);
}

bool InFrameDragSession::carriesOnlyFiles () const
{
	auto* data = description.data.get ();
	if (!data || data->getCount () == 0)
		return false;
	// One text or binary item among the paths is enough to keep the whole drag in the frame.
	for (uint32_t i = 0; i < data->getCount (); ++i)
		if (data->getDataType (i) != IDataPackage::kFilePath)
			return false;
	return true;
}

bool InFrameDragSession::moveOutside (const CPoint& where)
{
	auto* platform = frame->getPlatformFrame ();
	if (!platform || frame->getViewSize ().pointInside (where) || !carriesOnlyFiles ())
		return false;
	if (!outside)
	{
		// Leaving the frame: its views hear the drag go.
		tracker.leave (description.data, lastPosition, lastModifiers);
		removeImage ();
	}
	outside = platform->externalDragMove (description, where);
	return outside;
}

void InFrameDragSession::move (const CPoint& where, Modifiers modifiers)
{
	if (ended)
		return;
	const bool wasOutside = outside;
	if (!moveOutside (where))
	{
		if (wasOutside)
			if (auto* platform = frame->getPlatformFrame ())
				platform->externalDragLeave ();
		placeImage (where);
		operation = tracker.move (description.data, where, modifiers);
	}
	lastPosition = where;
	lastModifiers = modifiers;
	if (callback)
		callback->dragMoved (this, toFrameSpace (where));
}

void InFrameDragSession::release (const CPoint& where, Modifiers modifiers)
{
	if (ended)
		return;
	lastPosition = where;
	// The image goes before the drop, so it is no longer among the frame's views while the
	// target's onDrop runs.
	removeImage ();
	auto* platform = frame->getPlatformFrame ();
	if (outside && platform)
	{
		// The other program answers when it is done; this session is gone by then.
		ended = true;
		platform->externalDragDrop (
			[cb = std::move (callback), pos = toFrameSpace (where)] (DragOperation result) mutable {
				if (auto endCallback = std::move (cb))
					endCallback->dragEnded (nullptr, pos, result);
			});
		return;
	}
	end (tracker.drop (description.data, where, modifiers));
}

void InFrameDragSession::cancel ()
{
	if (ended)
		return;
	removeImage ();
	if (outside)
	{
		if (auto* platform = frame->getPlatformFrame ())
			platform->externalDragLeave ();
	}
	else
		tracker.leave (description.data, lastPosition, lastModifiers);
	// The source hears dragEnded last, after the leave has been passed on.
	end (DragOperation::None);
}

void InFrameDragSession::abandon ()
{
	if (outside && !ended)
		if (auto* platform = frame->getPlatformFrame ())
			platform->externalDragLeave ();
	ended = true;
	// Neither onDragLeave nor dragEnded is called from here; the image is still taken out of the
	// frame.
	tracker.reset ();
	removeImage ();
	callback = nullptr;
}

void InFrameDragSession::end (DragOperation result)
{
	// Set before the callback, so that a setBitmap call from dragEnded stores the bitmap without
	// putting an image back.
	ended = true;
	operation = result;
	if (auto cb = std::move (callback))
		cb->dragEnded (this, toFrameSpace (lastPosition), result);
}

bool InFrameDragSession::setBitmap (const SharedPointer<CBitmap>& bitmap, const CPoint& offset)
{
	// An image view is built for one bitmap and its size, so a new bitmap needs a new view.
	removeImage ();
	description.bitmap = bitmap;
	description.bitmapOffset = offset;
	if (!ended)
		placeImage (lastPosition);
	return true;
}

void InFrameDragSession::placeImage (const CPoint& where)
{
	if (!description.bitmap)
		return;
	if (!imageView)
	{
		auto* view = new DragImageView (description.bitmap);
		if (!frame->addView (view))
		{
			// The frame did not take the view, so the reference from new is given up here.
			// imageView stays null and the next move tries again.
			view->forget ();
			return;
		}
		imageView = view;
	}
	const CPoint p = toFrameSpace (where);
	CRect r = imageView->getViewSize ();
	// With the pointer at (100, 50) in frame space and an offset of (-8, -8), the image's top left
	// lands at (92, 42).
	r.moveTo (CPoint (p.x + description.bitmapOffset.x, p.y + description.bitmapOffset.y));
	imageView->setViewSize (r);
	imageView->setMouseableArea (r);
}

void InFrameDragSession::removeImage ()
{
	// imageView is cleared before the view is removed, so a second call does nothing.
	if (auto* view = std::exchange (imageView, nullptr); view && view->getParentView () == frame)
		frame->removeView (view);
}

} // namespace vgui
