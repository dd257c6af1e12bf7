/*
 * Holds a rectangle as four plain edges from which width, height, corners and centre are computed
 * on demand, so there is no second copy of the size to keep in step. The mutators change the edges
 * in place and return the same object, which lets calls be chained. Edges may be stored in reverse
 * order: isEmpty reports such a rectangle as empty, and normalize puts it right. Moving goes
 * through offset and growing or shrinking through inset, so the other overloads are thin wrappers
 * around these two.
 */
#pragma once

#include "sdk/gui/base/CPoint.h"

#include <algorithm>
#include <cmath>

namespace vgui {

// An axis-aligned rectangle; right and bottom are exclusive edges.
struct CRect
{
	CCoord left {0.};
	CCoord top {0.};
	CCoord right {0.};
	CCoord bottom {0.};

	constexpr CRect () = default;
	constexpr CRect (CCoord l, CCoord t, CCoord r, CCoord b) : left (l), top (t), right (r), bottom (b) {}
	// The second argument is a size, not a corner: origin (10, 20) with size (30, 40) gives right
	// 40 and bottom 60.
	constexpr CRect (const CPoint& origin, const CPoint& size)
		: left (origin.x), top (origin.y), right (origin.x + size.x), bottom (origin.y + size.y)
	{}

	constexpr CCoord getWidth () const { return right - left; }
	constexpr CCoord getHeight () const { return bottom - top; }
	// Left stays fixed and right moves. A negative width is stored as it comes and leaves the
	// edges reversed.
	constexpr CRect& setWidth (CCoord w)
	{
		right = left + w;
		return *this;
	}
	constexpr CRect& setHeight (CCoord h)
	{
		bottom = top + h;
		return *this;
	}
	constexpr CPoint getTopLeft () const { return {left, top}; }
	constexpr CPoint getTopRight () const { return {right, top}; }
	constexpr CPoint getBottomLeft () const { return {left, bottom}; }
	constexpr CPoint getBottomRight () const { return {right, bottom}; }
	constexpr CPoint getSize () const { return {getWidth (), getHeight ()}; }
	constexpr CPoint getCenter () const { return {left + getWidth () / 2., top + getHeight () / 2.}; }
	// Moves two edges and leaves right and bottom alone, so the size changes; moveTo is the call
	// that keeps it.
	constexpr CRect& setTopLeft (const CPoint& p)
	{
		left = p.x;
		top = p.y;
		return *this;
	}
	constexpr CRect& setBottomRight (const CPoint& p)
	{
		right = p.x;
		bottom = p.y;
		return *this;
	}
	constexpr CRect& setSize (const CPoint& s)
	{
		setWidth (s.x);
		return setHeight (s.y);
	}

	// Reversed edges count as empty too, not just a zero width or height.
	constexpr bool isEmpty () const { return right <= left || bottom <= top; }

	constexpr CRect& offset (CCoord dx, CCoord dy)
	{
		left += dx;
		right += dx;
		top += dy;
		bottom += dy;
		return *this;
	}
	constexpr CRect& offset (const CPoint& p) { return offset (p.x, p.y); }
	constexpr CRect& offsetInverse (const CPoint& p) { return offset (-p.x, -p.y); }
	constexpr CRect& moveTo (CCoord x, CCoord y) { return offset (x - left, y - top); }
	constexpr CRect& moveTo (const CPoint& p) { return moveTo (p.x, p.y); }
	// Moves the rectangle to the origin, keeping its size.
	constexpr CRect& originize () { return moveTo (0., 0.); }

	// Both sides move by the full amount, so the width shrinks by twice dx. Nothing clamps the
	// result: edges 0 and 10 inset by 6 become 6 and 4, which isEmpty then reports.
	constexpr CRect& inset (CCoord dx, CCoord dy)
	{
		left += dx;
		right -= dx;
		top += dy;
		bottom -= dy;
		return *this;
	}
	constexpr CRect& inset (const CPoint& p) { return inset (p.x, p.y); }
	constexpr CRect& extend (CCoord dx, CCoord dy) { return inset (-dx, -dy); }
	constexpr CRect& extend (const CPoint& p) { return extend (p.x, p.y); }

	// Swaps edges so that left <= right and top <= bottom.
	constexpr CRect& normalize ()
	{
		if (left > right)
			std::swap (left, right);
		if (top > bottom)
			std::swap (top, bottom);
		return *this;
	}

	// True when the point lies inside; the left and top edges belong to the rectangle.
	constexpr bool pointInside (const CPoint& p) const
	{
		// With half-open edges, a point on the border between two adjoining rectangles belongs to
		// just one of them.
		return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
	}
	constexpr bool rectInside (const CRect& r) const
	{
		// Compares edges inclusively, so a rectangle lies inside itself.
		return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
	}
	constexpr bool rectOverlap (const CRect& r) const
	{
		// Strict comparisons keep touching rectangles apart: 0..10 and 10..20 share an edge but do
		// not overlap.
		return r.right > left && r.left < right && r.bottom > top && r.top < bottom;
	}

	// Intersection with another rectangle; an empty result collapses to zero size.
	constexpr CRect& bound (const CRect& r)
	{
		left = std::max (left, r.left);
		top = std::max (top, r.top);
		right = std::min (right, r.right);
		bottom = std::min (bottom, r.bottom);
		// Disjoint operands cross over here: 0..10 bound by 20..30 gives left 20 and right 10, and
		// right is then pulled back to 20.
		if (right < left)
			right = left;
		if (bottom < top)
			bottom = top;
		return *this;
	}
	// Smallest rectangle holding both; an empty operand is ignored.
	constexpr CRect& unite (const CRect& r)
	{
		// Without these two checks a default rectangle would drag the union to the origin. When
		// both are empty, this one stays unchanged.
		if (r.isEmpty ())
			return *this;
		if (isEmpty ())
			return *this = r;
		left = std::min (left, r.left);
		top = std::min (top, r.top);
		right = std::max (right, r.right);
		bottom = std::max (bottom, r.bottom);
		return *this;
	}
	// Centres this rectangle inside another one.
	constexpr CRect& centerInside (const CRect& r)
	{
		// A rectangle larger than r sticks out evenly: width 20 centred in 0..10 starts at -5.
		auto c = r.getCenter ();
		return moveTo (c.x - getWidth () / 2., c.y - getHeight () / 2.);
	}
	CRect& makeIntegral ()
	{
		// Halves round upward for negative values too, so -2.5 becomes -2. Edges are rounded
		// independently, which can change the size: 0.4..1.6 becomes 0..2.
		left = std::floor (left + 0.5);
		top = std::floor (top + 0.5);
		right = std::floor (right + 0.5);
		bottom = std::floor (bottom + 0.5);
		return *this;
	}

	constexpr bool operator== (const CRect&) const = default;
};

} // namespace vgui
