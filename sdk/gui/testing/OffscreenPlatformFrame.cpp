/*
 * Keeps the state of a frame that has no window and repaints only what was invalidated. Invalid
 * rectangles gather in one list until render or paintPending takes them and hands each to the
 * frame callback between beginDraw and endDraw. When there is no back buffer, render makes one and
 * replaces the list with the whole surface.
 */
#include "sdk/gui/testing/OffscreenPlatformFrame.h"

namespace vgui::testing {

OffscreenPlatformFrame::OffscreenPlatformFrame (IPlatformFrameCallback* frame, const CRect& size)
	: frame (frame), size (size)
{}

bool OffscreenPlatformFrame::getSize (CRect& outSize) const
{
	outSize = size;
	return true;
}

bool OffscreenPlatformFrame::setSize (const CRect& newSize)
{
	// A move keeps the back buffer; a new size drops it, so the next render makes one that fits.
	if (newSize.getSize () != size.getSize ())
		backBuffer = nullptr;
	size = newSize;
	return true;
}

bool OffscreenPlatformFrame::invalidRect (const CRect& rect)
{
	++invalidations;
	pending.add (rect);
	return true;
}

bool OffscreenPlatformFrame::getCurrentMousePosition (CPoint& where) const
{
	where = mousePosition;
	return true;
}

bool OffscreenPlatformFrame::getCurrentMouseButtons (CButtonState& buttons) const
{
	buttons = mouseButtons;
	return true;
}

bool OffscreenPlatformFrame::setMouseCursor (CCursorType type)
{
	cursor = type;
	return true;
}

void OffscreenPlatformFrame::setMouseState (const CPoint& where, const CButtonState& buttons)
{
	mousePosition = where;
	mouseButtons = buttons;
}

void OffscreenPlatformFrame::paintPending (CDrawContext& context)
{
	// The list is copied and emptied before painting, so a rectangle invalidated during a paint
	// stays pending for the next call.
	auto rects = pending.data ();
	pending.clear ();
	if (!frame)
		return;
	context.beginDraw ();
	for (const auto& r : rects)
	{
		++paints;
		frame->platformDrawRect (&context, r);
	}
	context.endDraw ();
}

CBitmap* OffscreenPlatformFrame::render ()
{
	if (!backBuffer)
	{
		backBuffer = COffscreenContext::create (size.getSize (), 1.);
		if (!backBuffer)
			return nullptr;
		pending.clear ();
		pending.add (CRect (0., 0., size.getWidth (), size.getHeight ()));
	}
	paintPending (*backBuffer);
	return backBuffer->getBitmap ();
}

} // namespace vgui::testing
