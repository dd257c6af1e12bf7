#pragma once

#include "sdk/gui/base/CRect.h"

namespace vgui {

// An affine transform: x' = m11·x + m12·y + dx, y' = m21·x + m22·y + dy.
struct CGraphicsTransform
{
	double m11 {1.};
	double m12 {0.};
	double m21 {0.};
	double m22 {1.};
	double dx {0.};
	double dy {0.};

	constexpr CGraphicsTransform () = default;
	constexpr CGraphicsTransform (double m11, double m12, double m21, double m22, double dx, double dy)
		: m11 (m11), m12 (m12), m21 (m21), m22 (m22), dx (dx), dy (dy)
	{}

	// Each operation applies after the transform built so far.
	CGraphicsTransform& translate (double x, double y);
	CGraphicsTransform& translate (const CPoint& p) { return translate (p.x, p.y); }
	CGraphicsTransform& scale (double x, double y);
	CGraphicsTransform& scale (const CPoint& p) { return scale (p.x, p.y); }
	// Clockwise on screen (y down), in degrees.
	CGraphicsTransform& rotate (double degrees);
	CGraphicsTransform& rotate (double degrees, const CPoint& center);

	bool isInvariant () const { return *this == CGraphicsTransform {}; }
	// True when the transform only scales (possibly mirrored) and translates.
	bool isAxisAligned () const { return m12 == 0. && m21 == 0.; }
	double determinant () const { return m11 * m22 - m12 * m21; }
	// The inverse; a singular transform answers the identity.
	CGraphicsTransform inverse () const;

	CPoint& transform (CPoint& p) const;
	CPoint transformed (CPoint p) const { return transform (p); }
	// Transforms the four corners and keeps their bounding box.
	CRect& transform (CRect& r) const;
	CRect transformed (CRect r) const { return transform (r); }

	// (a * b) applies b first, then a.
	CGraphicsTransform operator* (const CGraphicsTransform& other) const;
	constexpr bool operator== (const CGraphicsTransform&) const = default;
};

// Mirrors the y axis inside a rectangle: y' = top + bottom - y.
CGraphicsTransform makeVerticalMirror (const CRect& r);
// Mirrors the x axis inside a rectangle: x' = left + right - x.
CGraphicsTransform makeHorizontalMirror (const CRect& r);

} // namespace vgui
