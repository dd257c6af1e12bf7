/*
 * Provides the coordinate pair that serves as both position and size. The offset functions and
 * compound operators change the point and return it, so calls chain, while the plain operators
 * return a new one.
 */
#pragma once

#include <cmath>

namespace vgui {

using CCoord = double;

// A point or a size in view coordinates (y grows downwards).
struct CPoint
{
	CCoord x {0.};
	CCoord y {0.};

	constexpr CPoint () = default;
	constexpr CPoint (CCoord x, CCoord y) : x (x), y (y) {}

	constexpr CPoint& offset (CCoord dx, CCoord dy)
	{
		x += dx;
		y += dy;
		return *this;
	}
	constexpr CPoint& offset (const CPoint& p) { return offset (p.x, p.y); }
	constexpr CPoint& offsetInverse (const CPoint& p) { return offset (-p.x, -p.y); }
	CPoint& makeIntegral ()
	{
		// Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
		x = std::round (x);
		y = std::round (y);
		return *this;
	}

	constexpr CPoint operator+ (const CPoint& p) const { return {x + p.x, y + p.y}; }
	constexpr CPoint operator- (const CPoint& p) const { return {x - p.x, y - p.y}; }
	constexpr CPoint operator- () const { return {-x, -y}; }
	constexpr CPoint& operator+= (const CPoint& p) { return offset (p); }
	constexpr CPoint& operator-= (const CPoint& p) { return offsetInverse (p); }
	// Compares exactly, so computed coordinates may differ by rounding alone.
	constexpr bool operator== (const CPoint&) const = default;
};

} // namespace vgui
