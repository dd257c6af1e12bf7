#pragma once

#include "sdk/gui/base/CRect.h"

#include <vector>

namespace vgui {

// Rectangles waiting for a repaint. Overlapping rectangles merge into their union, so no two
// entries overlap and none is empty.
class CInvalidRectList
{
public:
	// False when the rectangle was empty or already covered.
	bool add (const CRect& rect);
	void clear () { rects.clear (); }
	bool empty () const { return rects.empty (); }
	size_t size () const { return rects.size (); }
	const std::vector<CRect>& data () const { return rects; }
	// The union of all entries.
	CRect bounds () const;

private:
	std::vector<CRect> rects;
};

} // namespace vgui
