/*
 * Builds gradients from colour stops and works out the colour at a position. Positions outside the
 * stops take the nearest end's colour; those between are blended from the two neighbours.
 */
#include "sdk/gui/draw/CGradient.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vgui {

SharedPointer<CGradient> CGradient::create (const ColorStopMap& stops)
{
	auto g = makeOwned<CGradient> ();
	g->stops = stops;
	return g;
}

SharedPointer<CGradient> CGradient::create (double color1Start, double color2Start, const CColor& color1,
											const CColor& color2)
{
	auto g = makeOwned<CGradient> ();
	g->addColorStop (color1Start, color1);
	g->addColorStop (color2Start, color2);
	return g;
}

CColor CGradient::colorAt (double position) const
{
	if (stops.empty ())
		return kTransparentCColor;
	if (position <= stops.begin ()->first)
		return stops.begin ()->second;
	if (position >= std::prev (stops.end ())->first)
		return std::prev (stops.end ())->second;
	// The checks above leave a position strictly between the first and last stop, so both
	// neighbours exist and their positions differ, which keeps the divisor above zero.
	auto upper = stops.upper_bound (position);
	auto lower = std::prev (upper);
	const double t = (position - lower->first) / (upper->first - lower->first);
	// The difference is taken as int, so channels may fall: 200 to 100 at t = 0.25 gives 175.
	auto mix = [t] (uint8_t a, uint8_t b) { return static_cast<uint8_t> (std::lround (a + (b - a) * t)); };
	const auto& a = lower->second;
	const auto& b = upper->second;
	return {mix (a.red, b.red), mix (a.green, b.green), mix (a.blue, b.blue), mix (a.alpha, b.alpha)};
}

} // namespace vgui
