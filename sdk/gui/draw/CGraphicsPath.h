#pragma once

#include "sdk/gui/base/CBaseObject.h"
#include "sdk/gui/base/CGraphicsTransform.h"

#include <vector>

namespace vgui {

// A device-independent list of path elements; backends turn it into their own paths.
// Angles are in degrees on a y-down screen: 0 is 3 o'clock and positive angles turn clockwise.
class CGraphicsPath : public CBaseObject
{
public:
	struct Element
	{
		enum Type
		{
			kBeginSubpath,
			kLine,
			kArc,
			kEllipse,
			kRect,
			kRoundRect,
			kCloseSubpath
		};
		Type type;
		CPoint point {}; // kBeginSubpath, kLine
		CRect rect {};   // kArc, kEllipse, kRect, kRoundRect
		double startAngle {0.};
		double endAngle {0.};
		bool clockwise {true};
		double radius {0.}; // kRoundRect
	};
	using ElementList = std::vector<Element>;

	void beginSubpath (const CPoint& start);
	void addLine (const CPoint& to);
	// An arc of the ellipse inscribed in rect from startAngle to endAngle. It joins the current
	// point with a straight line, as a subpath would.
	void addArc (const CRect& rect, double startAngle, double endAngle, bool clockwise);
	void addEllipse (const CRect& rect);
	void addRect (const CRect& rect);
	void addRoundRect (const CRect& rect, double radius);
	void closeSubpath ();
	// Appends another path's elements, optionally transformed. Arcs are exact under transforms
	// that keep ellipses axis-aligned (scales, mirrors, quarter turns); a mirror reverses them.
	void addPath (const CGraphicsPath& other, const CGraphicsTransform* transform = nullptr);

	const ElementList& getElements () const { return elements; }
	bool isEmpty () const { return elements.empty (); }
	void clear () { elements.clear (); }
	// A box that holds the whole path (arcs count with their full rectangle).
	CRect getBoundingBox () const;

private:
	ElementList elements;
};

} // namespace vgui
