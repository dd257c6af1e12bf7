#pragma once

#include "sdk/gui/draw/CDrawContext.h"

#include <string>
#include <vector>

namespace vgui::testing {

// One primitive as a recording context saw it. Geometry is in surface coordinates: after the
// context's transform, before its scale factor.
struct DrawRecord
{
	enum class Op
	{
		Line,
		Rect,
		Arc,
		Ellipse,
		Polygon,
		Point,
		Clear,
		Bitmap,
		Path,
		Gradient,
		Text
	};

	Op op {Op::Line};
	CRect rect;                 // bounding box of the primitive (Bitmap: the destination)
	std::vector<CPoint> points; // Line: start and end; Polygon: corners; Point, Text: the point
	CDrawStyle style {kDrawStroked};
	CDrawContext::PathDrawMode pathMode {CDrawContext::kPathFilled};
	double startAngle {0.};
	double endAngle {0.};
	CColor color; // the colour that paints: frame, fill or font colour
	CCoord lineWidth {1.};
	CLineStyle lineStyle;
	CDrawMode drawMode;
	CRect clip;
	float globalAlpha {1.f};
	float alpha {1.f}; // Bitmap: the bitmap's own alpha
	std::string bitmapName;
	CPoint offset; // Bitmap: the offset into the bitmap (points)
	double bitmapScaleFactor {0.};
	std::string fontName;
	CCoord fontSize {0.};
	int32_t fontStyle {0};
	std::string text;
	CGraphicsTransform transform;

	// One line, for failure messages.
	std::string describe () const;
};

const char* toString (DrawRecord::Op op);

// A draw context that draws nothing and records every primitive with the state it ran under.
class RecordingDrawContext : public CDrawContext
{
public:
	explicit RecordingDrawContext (const CRect& surfaceRect, double scaleFactor = 1.);

	using CDrawContext::drawLine;
	using CDrawContext::drawString;
	void drawLine (const CPoint& start, const CPoint& end) override;
	void drawPolygon (const PointList& points, CDrawStyle style = kDrawStroked) override;
	void drawRect (const CRect& rect, CDrawStyle style = kDrawStroked) override;
	void drawArc (const CRect& rect, float startAngle, float endAngle, CDrawStyle style = kDrawStroked) override;
	void drawEllipse (const CRect& rect, CDrawStyle style = kDrawStroked) override;
	void drawPoint (const CPoint& point, const CColor& color) override;
	void clearRect (const CRect& rect) override;
	void drawBitmap (CBitmap& bitmap, const CRect& dest, const CPoint& offset = {}, float alpha = 1.f) override;
	void drawGraphicsPath (CGraphicsPath& path, PathDrawMode mode = kPathFilled,
						   const CGraphicsTransform* transformation = nullptr) override;
	void fillLinearGradient (CGraphicsPath& path, const CGradient& gradient, const CPoint& startPoint,
							 const CPoint& endPoint, bool evenOdd = false,
							 const CGraphicsTransform* transformation = nullptr) override;
	void drawString (std::string_view text, const CPoint& point, bool antialias = true) override;

	const std::vector<DrawRecord>& getRecords () const { return records; }
	std::vector<DrawRecord> recordsOf (DrawRecord::Op op) const;
	void clear () { records.clear (); }
	// Every record, one per line.
	std::string dump () const;

private:
	DrawRecord& add (DrawRecord::Op op, const CColor& color);

	std::vector<DrawRecord> records;
};

} // namespace vgui::testing
