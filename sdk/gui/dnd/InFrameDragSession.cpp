#include "sdk/gui/dnd/InFrameDragSession.h"

#include "sdk/gui/frame/CFrame.h"

namespace vgui {
namespace {

// The drag image, drawn translucent; it never takes the mouse.
class DragImageView : public CView
{
public:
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
	lastPosition = where;
	lastModifiers = modifiers;
	if (callback)
		callback->dragWillBegin (this, toFrameSpace (where));
	placeImage (where);
	operation = tracker.move (description.data, where, modifiers);
}

void InFrameDragSession::move (const CPoint& where, Modifiers modifiers)
{
	if (ended)
		return;
	lastPosition = where;
	lastModifiers = modifiers;
	placeImage (where);
	operation = tracker.move (description.data, where, modifiers);
	if (callback)
		callback->dragMoved (this, toFrameSpace (where));
}

void InFrameDragSession::release (const CPoint& where, Modifiers modifiers)
{
	if (ended)
		return;
	lastPosition = where;
	removeImage ();
	end (tracker.drop (description.data, where, modifiers));
}

void InFrameDragSession::cancel ()
{
	if (ended)
		return;
	removeImage ();
	tracker.leave (description.data, lastPosition, lastModifiers);
	end (DragOperation::None);
}

void InFrameDragSession::abandon ()
{
	ended = true;
	tracker.reset ();
	removeImage ();
	callback = nullptr;
}

void InFrameDragSession::end (DragOperation result)
{
	ended = true;
	operation = result;
	if (auto cb = std::move (callback))
		cb->dragEnded (this, toFrameSpace (lastPosition), result);
}

bool InFrameDragSession::setBitmap (const SharedPointer<CBitmap>& bitmap, const CPoint& offset)
{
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
			view->forget ();
			return;
		}
		imageView = view;
	}
	const CPoint p = toFrameSpace (where);
	CRect r = imageView->getViewSize ();
	r.moveTo (CPoint (p.x + description.bitmapOffset.x, p.y + description.bitmapOffset.y));
	imageView->setViewSize (r);
	imageView->setMouseableArea (r);
}

void InFrameDragSession::removeImage ()
{
	if (auto* view = std::exchange (imageView, nullptr); view && view->getParentView () == frame)
		frame->removeView (view);
}

} // namespace vgui
