#pragma once

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/frame/CInvalidRectList.h"
#include "sdk/gui/frame/IPlatformFrame.h"

#include <cstdint>
#include <functional>

namespace vgui::testing {

// A platform frame with no window: it collects invalid rectangles and paints them into a back
// buffer on request; the mouse state is whatever the test last set.
class OffscreenPlatformFrame : public IPlatformFrame
{
public:
	OffscreenPlatformFrame (IPlatformFrameCallback* frame, const CRect& size);

	bool getSize (CRect& size) const override;
	bool setSize (const CRect& size) override;
	bool invalidRect (const CRect& rect) override;
	bool getCurrentMousePosition (CPoint& where) const override;
	bool getCurrentMouseButtons (CButtonState& buttons) const override;
	bool setMouseCursor (CCursorType type) override;
	double getScaleFactor () const override { return 1.; }
	void onFrameClosed () override { frame = nullptr; }
	// Selectors come from the factory a test set (none without one).
	using FileSelectorFactory = std::function<CNewFileSelector*(CFrame* frame, int32_t style)>;
	void setFileSelectorFactory (FileSelectorFactory factory) { fileSelectorFactory = std::move (factory); }
	CNewFileSelector* createFileSelector (CFrame* frame, int32_t style) override
	{
		return fileSelectorFactory ? fileSelectorFactory (frame, style) : nullptr;
	}

	// Paints every pending rectangle into the back buffer and answers it.
	CBitmap* render ();
	// Paints every pending rectangle into the given context instead (a recording one, say).
	void paintPending (CDrawContext& context);

	void setMouseState (const CPoint& where, const CButtonState& buttons);
	CCursorType getCursor () const { return cursor; }
	const CInvalidRectList& getPendingRects () const { return pending; }
	// Rectangles painted so far.
	uint64_t numPaints () const { return paints; }
	// invalidRect calls so far.
	uint64_t numInvalidations () const { return invalidations; }
	void resetCounters () { paints = invalidations = 0; }

private:
	IPlatformFrameCallback* frame;
	CRect size;
	CInvalidRectList pending;
	SharedPointer<COffscreenContext> backBuffer;
	CPoint mousePosition;
	CButtonState mouseButtons;
	CCursorType cursor {kCursorDefault};
	uint64_t paints {0};
	uint64_t invalidations {0};
	FileSelectorFactory fileSelectorFactory;
};

} // namespace vgui::testing
