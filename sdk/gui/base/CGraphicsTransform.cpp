/*
 * Builds, combines and inverts affine transforms and applies them to points and rectangles.
 * Scaling and rotation multiply a new matrix on the left of the current one, so each step acts on
 * the result of the earlier steps.
 */
#include "sdk/gui/base/CGraphicsTransform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vgui {

CGraphicsTransform CGraphicsTransform::operator* (const CGraphicsTransform& b) const
{
	// The offset of b passes through the linear part of a: scaling by 2 after a shift of 5 gives a
	// shift of 10.
	const auto& a = *this;
	return {a.m11 * b.m11 + a.m12 * b.m21, a.m11 * b.m12 + a.m12 * b.m22,      a.m21 * b.m11 + a.m22 * b.m21,
			a.m21 * b.m12 + a.m22 * b.m22, a.m11 * b.dx + a.m12 * b.dy + a.dx, a.m21 * b.dx + a.m22 * b.dy + a.dy};
}

CGraphicsTransform& CGraphicsTransform::translate (double x, double y)
{
	// A shift applied last leaves the linear part alone, so no product is needed.
	dx += x;
	dy += y;
	return *this;
}

CGraphicsTransform& CGraphicsTransform::scale (double x, double y)
{
	*this = CGraphicsTransform (x, 0., 0., y, 0., 0.) * *this;
	return *this;
}

CGraphicsTransform& CGraphicsTransform::rotate (double degrees)
{
	const double rad = degrees * std::numbers::pi / 180.;
	const double c = std::cos (rad), s = std::sin (rad);
	*this = CGraphicsTransform (c, -s, s, c, 0., 0.) * *this;
	return *this;
}

CGraphicsTransform& CGraphicsTransform::rotate (double degrees, const CPoint& center)
{
	// Moves the centre to the origin, turns there and moves it back, so the centre itself stays
	// put.
	translate (-center.x, -center.y);
	rotate (degrees);
	return translate (center.x, center.y);
}

CGraphicsTransform CGraphicsTransform::inverse () const
{
	const double det = determinant ();
	if (det == 0. || !std::isfinite (det))
		return {};
	const double i11 = m22 / det, i12 = -m12 / det, i21 = -m21 / det, i22 = m11 / det;
	// The offset is undone through the inverted linear part: x' = 2x + 10 inverts to 0.5x' - 5.
	return {i11, i12, i21, i22, -(i11 * dx + i12 * dy), -(i21 * dx + i22 * dy)};
}

CPoint& CGraphicsTransform::transform (CPoint& p) const
{
	// Both results are computed before p is written, since y needs the old x.
	const double x = m11 * p.x + m12 * p.y + dx;
	const double y = m21 * p.x + m22 * p.y + dy;
	p = {x, y};
	return p;
}

CRect& CGraphicsTransform::transform (CRect& r) const
{
	CPoint corners[4] = {r.getTopLeft (), r.getTopRight (), r.getBottomLeft (), r.getBottomRight ()};
	for (auto& c : corners)
		transform (c);
	// Starting from a real corner keeps the box tight, and after a mirror the minima and maxima
	// put left and top first again.
	r.left = r.right = corners[0].x;
	r.top = r.bottom = corners[0].y;
	for (const auto& c : corners)
	{
		r.left = std::min (r.left, c.x);
		r.right = std::max (r.right, c.x);
		r.top = std::min (r.top, c.y);
		r.bottom = std::max (r.bottom, c.y);
	}
	return r;
}

CGraphicsTransform makeVerticalMirror (const CRect& r)
{
	// With top 10 and bottom 30, y = 10 maps to 30 and back.
	return {1., 0., 0., -1., 0., r.top + r.bottom};
}

CGraphicsTransform makeHorizontalMirror (const CRect& r)
{
	return {-1., 0., 0., 1., r.left + r.right, 0.};
}

} // namespace vgui
