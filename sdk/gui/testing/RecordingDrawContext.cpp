/*
 * Turns drawing calls into a list of records instead of pixels. Each draw method calls add, which
 * snapshots the context's state into a new record, and then fills in the geometry, mapped through
 * the record's own copy of the transform. Records stay in call order until they are cleared;
 * recordsOf copies out those of one kind, and dump prints them all.
 */
#include "sdk/gui/testing/RecordingDrawContext.h"

#include <algorithm>
#include <sstream>

namespace vgui::testing {
namespace {

std::ostream& operator<< (std::ostream& out, const CRect& r)
{
	return out << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

std::ostream& operator<< (std::ostream& out, const CPoint& p)
{
	return out << "(" << p.x << "," << p.y << ")";
}

} // namespace

const char* toString (DrawRecord::Op op)
{
	switch (op)
	{
		case DrawRecord::Op::Line:
			return "line";
		case DrawRecord::Op::Rect:
			return "rect";
		case DrawRecord::Op::Arc:
			return "arc";
		case DrawRecord::Op::Ellipse:
			return "ellipse";
		case DrawRecord::Op::Polygon:
			return "polygon";
		case DrawRecord::Op::Point:
			return "point";
		case DrawRecord::Op::Clear:
			return "clear";
		case DrawRecord::Op::Bitmap:
			return "bitmap";
		case DrawRecord::Op::Path:
			return "path";
		case DrawRecord::Op::Gradient:
			return "gradient";
		case DrawRecord::Op::Text:
			return "text";
	}
	return "?";
}

std::string DrawRecord::describe () const
{
	std::ostringstream out;
	out << toString (op) << " rect" << rect;
	for (const auto& p : points)
		out << " " << p;
	out << " colour " << toColorString (color) << " width " << lineWidth << " clip" << clip << " alpha " << globalAlpha;
	// Angles, bitmap details and text are filled in by one kind of primitive each, so they are
	// printed for that kind alone.
	if (op == Op::Arc)
		out << " angles " << startAngle << ".." << endAngle;
	if (op == Op::Bitmap)
		out << " bitmap '" << bitmapName << "' offset" << offset << " @" << bitmapScaleFactor << "x alpha " << alpha;
	if (op == Op::Text)
		out << " text '" << text << "' font " << fontName << " " << fontSize;
	return out.str ();
}

RecordingDrawContext::RecordingDrawContext (const CRect& surfaceRect, double scaleFactor)
	: CDrawContext (surfaceRect, scaleFactor)
{}

// Appends a record with the line, clip, alpha and transform state in force now and returns a
// reference into records. The reference holds only until the next add, which may move the vector's
// storage, so a draw method must finish with it before recording again.
DrawRecord& RecordingDrawContext::add (DrawRecord::Op op, const CColor& color)
{
	DrawRecord r;
	r.op = op;
	r.color = color;
	r.lineWidth = getLineWidth ();
	r.lineStyle = getLineStyle ();
	r.drawMode = getDrawMode ();
	r.clip = getAbsoluteClipRect ();
	r.globalAlpha = getGlobalAlpha ();
	r.transform = getCurrentTransform ();
	records.push_back (std::move (r));
	return records.back ();
}

namespace {
// Only kDrawStroked takes the frame colour; any other style records the fill colour.
CColor styleColor (const CDrawContext& c, CDrawStyle style)
{
	return style == kDrawStroked ? c.getFrameColor () : c.getFillColor ();
}
} // namespace

void RecordingDrawContext::drawLine (const CPoint& start, const CPoint& end)
{
	auto& r = add (DrawRecord::Op::Line, getFrameColor ());
	r.points = {r.transform.transformed (start), r.transform.transformed (end)};
	// normalize puts the edges in order, so a line from (10,5) to (2,8) gets the rect (2,5,10,8).
	r.rect = CRect (r.points[0], CPoint ()).setBottomRight (r.points[1]).normalize ();
}

void RecordingDrawContext::drawPolygon (const PointList& points, CDrawStyle style)
{
	auto& r = add (DrawRecord::Op::Polygon, styleColor (*this, style));
	r.style = style;
	for (const auto& p : points)
		r.points.push_back (r.transform.transformed (p));
	CRect box;
	// The box starts at the first corner, or a polygon lying around (20,20) would have its box
	// stretched back to the default rect. With no points the box stays at that default.
	if (!r.points.empty ())
		box = CRect (r.points[0], CPoint ());
	for (const auto& p : r.points)
	{
		box.left = std::min (box.left, p.x);
		box.top = std::min (box.top, p.y);
		box.right = std::max (box.right, p.x);
		box.bottom = std::max (box.bottom, p.y);
	}
	r.rect = box;
}

void RecordingDrawContext::drawRect (const CRect& rect, CDrawStyle style)
{
	auto& r = add (DrawRecord::Op::Rect, styleColor (*this, style));
	r.style = style;
	// The edges are put in order on a copy, because the argument is const and may come with left
	// and right or top and bottom swapped.
	r.rect = r.transform.transformed (CRect (rect).normalize ());
}

void RecordingDrawContext::drawArc (const CRect& rect, float startAngle, float endAngle, CDrawStyle style)
{
	auto& r = add (DrawRecord::Op::Arc, styleColor (*this, style));
	r.style = style;
	r.rect = r.transform.transformed (CRect (rect).normalize ());
	r.startAngle = startAngle;
	r.endAngle = endAngle;
}

void RecordingDrawContext::drawEllipse (const CRect& rect, CDrawStyle style)
{
	auto& r = add (DrawRecord::Op::Ellipse, styleColor (*this, style));
	r.style = style;
	r.rect = r.transform.transformed (CRect (rect).normalize ());
}

void RecordingDrawContext::drawPoint (const CPoint& point, const CColor& color)
{
	auto& r = add (DrawRecord::Op::Point, color);
	r.points = {r.transform.transformed (point)};
	// A point gets a box one unit wide and high, so its rect is not empty.
	r.rect = CRect (r.points[0], CPoint (1., 1.));
}

void RecordingDrawContext::clearRect (const CRect& rect)
{
	auto& r = add (DrawRecord::Op::Clear, kTransparentCColor);
	r.rect = r.transform.transformed (CRect (rect).normalize ());
}

void RecordingDrawContext::drawBitmap (CBitmap& bitmap, const CRect& dest, const CPoint& offset, float alpha)
{
	auto& r = add (DrawRecord::Op::Bitmap, kWhiteCColor);
	r.rect = r.transform.transformed (CRect (dest).normalize ());
	r.bitmapName = bitmap.getName ();
	r.offset = offset;
	r.alpha = alpha;
	// Records the scale of the bitmap variant chosen for this context; when there is none to
	// choose, the field keeps its default of 0.
	if (auto* chosen = bitmap.getBestPlatformBitmapForScaleFactor (getBitmapScaleFactor ()))
		r.bitmapScaleFactor = chosen->getScaleFactor ();
}

void RecordingDrawContext::drawGraphicsPath (CGraphicsPath& path, PathDrawMode mode,
											 const CGraphicsTransform* transformation)
{
	auto& r = add (DrawRecord::Op::Path, mode == kPathStroked ? getFrameColor () : getFillColor ());
	r.pathMode = mode;
	// The extra transform is folded into the record's own, so r.transform holds the combined
	// mapping and the bounding box below goes through both.
	if (transformation)
		r.transform = r.transform * *transformation;
	r.rect = r.transform.transformed (path.getBoundingBox ());
}

void RecordingDrawContext::fillLinearGradient (CGraphicsPath& path, const CGradient& gradient, const CPoint& startPoint,
											   const CPoint& endPoint, bool evenOdd,
											   const CGraphicsTransform* transformation)
{
	const auto& stops = gradient.getColorStops ();
	// One colour has to stand for the whole gradient: that of the first stop, or transparent when
	// there are no stops.
	auto& r = add (DrawRecord::Op::Gradient, stops.empty () ? kTransparentCColor : stops.begin ()->second);
	r.pathMode = evenOdd ? kPathFilledEvenOdd : kPathFilled;
	if (transformation)
		r.transform = r.transform * *transformation;
	// The box and both end points must be mapped after the transforms are combined, so that they
	// share one coordinate system.
	r.rect = r.transform.transformed (path.getBoundingBox ());
	r.points = {r.transform.transformed (startPoint), r.transform.transformed (endPoint)};
}

void RecordingDrawContext::drawString (std::string_view text, const CPoint& point, bool antialias)
{
	auto& r = add (DrawRecord::Op::Text, getFontColor ());
	r.points = {r.transform.transformed (point)};
	r.text = std::string (text);
	// Without a font the name stays empty and the size 0, but the text is still recorded.
	if (const auto* font = getFont ())
	{
		r.fontName = font->getName ();
		r.fontSize = font->getSize ();
		r.fontStyle = font->getStyle ();
	}
	// The text is not measured, so the rect marks only the drawing position and has no width or
	// height.
	r.rect = CRect (r.points[0], CPoint ());
}

std::vector<DrawRecord> RecordingDrawContext::recordsOf (DrawRecord::Op op) const
{
	std::vector<DrawRecord> result;
	for (const auto& r : records)
		if (r.op == op)
			result.push_back (r);
	return result;
}

std::string RecordingDrawContext::dump () const
{
	std::string out;
	for (const auto& r : records)
		out += r.describe () + "\n";
	return out;
}

} // namespace vgui::testing
