/*
 * Records a path as a list of elements in the order they were added, without breaking curves into
 * segments. Arcs, ellipses and rectangles keep their bounding rectangle and parameters, so addPath
 * has to adjust an arc's angles as well as its rectangle when it applies a transform.
 */
#include "sdk/gui/draw/CGraphicsPath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vgui {

void CGraphicsPath::beginSubpath (const CPoint& start)
{
	elements.push_back ({Element::kBeginSubpath, start});
}

void CGraphicsPath::addLine (const CPoint& to)
{
	elements.push_back ({Element::kLine, to});
}

void CGraphicsPath::addArc (const CRect& rect, double startAngle, double endAngle, bool clockwise)
{
	Element e {Element::kArc};
	e.rect = rect;
	e.startAngle = startAngle;
	e.endAngle = endAngle;
	e.clockwise = clockwise;
	elements.push_back (e);
}

void CGraphicsPath::addEllipse (const CRect& rect)
{
	Element e {Element::kEllipse};
	e.rect = rect;
	elements.push_back (e);
}

void CGraphicsPath::addRect (const CRect& rect)
{
	Element e {Element::kRect};
	e.rect = rect;
	elements.push_back (e);
}

void CGraphicsPath::addRoundRect (const CRect& rect, double radius)
{
	Element e {Element::kRoundRect};
	e.rect = rect;
	// The radius is held between 0 and half the shorter side: 8 in a 40 by 10 rectangle becomes 5.
	e.radius = std::max (0., std::min ({radius, rect.getWidth () / 2., rect.getHeight () / 2.}));
	elements.push_back (e);
}

void CGraphicsPath::closeSubpath ()
{
	elements.push_back ({Element::kCloseSubpath});
}

namespace {

// Moves an arc's angles onto the transformed ellipse: each end keeps its place on the outline,
// and a mirroring transform reverses the direction of travel.
void transformArc (CGraphicsPath::Element& e, const CGraphicsTransform& t)
{
	const CRect r = CRect (e.rect).normalize ();
	const double a = r.getWidth () / 2.;
	const double b = r.getHeight () / 2.;
	// Half the size of the box around the transformed rectangle: a quarter turn of a = 10, b = 5
	// gives newA = 5, newB = 10.
	const double newA = std::abs (t.m11) * a + std::abs (t.m12) * b;
	const double newB = std::abs (t.m21) * a + std::abs (t.m22) * b;
	if (a <= 0. || b <= 0. || newA <= 0. || newB <= 0.)
		return;
	auto mapAngle = [&] (double degrees) {
		const double rad = degrees * std::numbers::pi / 180.;
		const double x = a * std::cos (rad);
		const double y = b * std::sin (rad);
		// The translation is left out because it moves the centre along with the outline and so
		// changes no angle.
		const double vx = t.m11 * x + t.m12 * y;
		const double vy = t.m21 * x + t.m22 * y;
		return std::atan2 (vy / newB, vx / newA) * 180. / std::numbers::pi;
	};
	const bool mirrored = t.determinant () < 0.;
	const double sweep = e.endAngle - e.startAngle;
	e.startAngle = mapAngle (e.startAngle);
	// The end is the new start plus the sweep, since atan2 wraps: mapping both ends of a 0 to 360
	// arc would leave no sweep.
	e.endAngle = e.startAngle + (mirrored ? -sweep : sweep);
	if (mirrored)
		e.clockwise = !e.clockwise;
}

} // namespace

void CGraphicsPath::addPath (const CGraphicsPath& other, const CGraphicsTransform* transform)
{
	for (auto e : other.elements)
	{
		if (transform)
		{
			// Has to come before the rectangle is transformed, because the angles are worked out
			// from the old half axes.
			if (e.type == Element::kArc)
				transformArc (e, *transform);
			transform->transform (e.point);
			transform->transform (e.rect);
		}
		elements.push_back (e);
	}
}

CRect CGraphicsPath::getBoundingBox () const
{
	bool first = true;
	CRect box;
	auto add = [&] (const CRect& r) {
		// The first element sets the box, as joining it to the default rectangle could stretch the
		// result. A path without elements returns that default.
		if (first)
			box = r;
		else
		{
			box.left = std::min (box.left, r.left);
			box.top = std::min (box.top, r.top);
			box.right = std::max (box.right, r.right);
			box.bottom = std::max (box.bottom, r.bottom);
		}
		first = false;
	};
	for (const auto& e : elements)
	{
		switch (e.type)
		{
			case Element::kBeginSubpath:
			case Element::kLine:
				add (CRect (e.point, {0., 0.}));
				break;
			case Element::kCloseSubpath:
				break;
			default:
				// An arc counts with its whole ellipse, so the box can be larger than the part
				// drawn.
				add (CRect (e.rect).normalize ());
				break;
		}
	}
	return box;
}

} // namespace vgui
