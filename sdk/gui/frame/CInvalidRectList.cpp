#include "sdk/gui/frame/CInvalidRectList.h"

#include <algorithm>

namespace vgui {

bool CInvalidRectList::add (const CRect& rect)
{
	if (rect.isEmpty ())
		return false;
	if (std::any_of (rects.begin (), rects.end (), [&] (const CRect& r) { return r.rectInside (rect); }))
		return false;
	CRect merged = rect;
	// A union may reach entries the original rectangle did not, so merge until none overlaps.
	for (bool changed = true; changed;)
	{
		changed = false;
		for (auto it = rects.begin (); it != rects.end (); ++it)
		{
			if (it->rectOverlap (merged) || merged.rectInside (*it))
			{
				merged.unite (*it);
				rects.erase (it);
				changed = true;
				break;
			}
		}
	}
	rects.push_back (merged);
	return true;
}

CRect CInvalidRectList::bounds () const
{
	CRect result;
	for (const auto& r : rects)
		result.unite (r);
	return result;
}

} // namespace vgui
