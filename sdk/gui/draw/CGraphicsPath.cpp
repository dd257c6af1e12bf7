#include "sdk/gui/draw/CGraphicsPath.h"

#include <algorithm>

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
	e.radius = std::max (0., std::min ({radius, rect.getWidth () / 2., rect.getHeight () / 2.}));
	elements.push_back (e);
}

void CGraphicsPath::closeSubpath ()
{
	elements.push_back ({Element::kCloseSubpath});
}

void CGraphicsPath::addPath (const CGraphicsPath& other, const CGraphicsTransform* transform)
{
	for (auto e : other.elements)
	{
		if (transform)
		{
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
				add (CRect (e.rect).normalize ());
				break;
		}
	}
	return box;
}

} // namespace vgui
