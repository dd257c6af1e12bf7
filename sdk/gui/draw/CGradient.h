#pragma once

#include "sdk/gui/base/CBaseObject.h"
#include "sdk/gui/base/CColor.h"

#include <map>

namespace vgui {

// Colour stops at positions 0..1, kept sorted; equal positions keep their insertion order.
class CGradient : public CBaseObject
{
public:
	using ColorStopMap = std::multimap<double, CColor>;

	static SharedPointer<CGradient> create (const ColorStopMap& stops);
	static SharedPointer<CGradient> create (double color1Start, double color2Start, const CColor& color1,
											const CColor& color2);

	void addColorStop (double start, const CColor& color) { stops.emplace (start, color); }
	const ColorStopMap& getColorStops () const { return stops; }
	// The interpolated colour at a position, channels blended linearly.
	CColor colorAt (double position) const;

private:
	ColorStopMap stops;
};

} // namespace vgui
