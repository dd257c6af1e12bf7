#pragma once

#include "sdk/gui/base/CColor.h"
#include "sdk/gui/base/CPoint.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vgui {

// Antialiased fills and strokes drawn straight into premultiplied BGRA pixels (a locked bitmap's,
// see CBitmapPixelAccess), for a view that draws thousands of small shapes into an offscreen
// bitmap, where a path per shape through the draw context costs far more than its pixels.
// Coordinates are device pixels, (0, 0) the top left corner of the first pixel; everything
// outside the pixels is clipped. Each shape is blended over what is there (source over).
class PixelRasterizer
{
public:
	PixelRasterizer () = default;
	PixelRasterizer (uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerRow);

	// Draws into other pixels from now on. The working memory (for the box around the largest
	// shape drawn: 4 bytes a pixel for fills, 1 for strokes, 5 for strokes of several colours) is
	// kept, so one rasterizer kept for pictures drawn again and again allocates only when it meets
	// a larger shape.
	void attach (uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerRow);

	// A colour that changes along y only: `from` at y0 to `to` at y1, linearly between (channels
	// unpremultiplied), kept beyond the ends.
	struct VerticalGradient
	{
		double y0 {0.};
		CColor from;
		double y1 {1.};
		CColor to;
	};

	// Fills a closed polygon (nonzero winding, for shapes whose parts do not overlap), each pixel
	// covered by the exact share of its area inside; where parts winding opposite ways meet in a
	// pixel (a wave crossing its baseline), by the difference of their shares. The coverage is summed down each column and
	// only between the rows an edge crossed, so a wide shape of little height per column (a
	// waveform's area) costs about its own pixels.
	void fillPolygon (std::span<const CPoint> points, const VerticalGradient& paint);

	// Strokes a polyline of points.size () - 1 segments, segment i in colours[i], width device
	// pixels wide with round joins and ends. A pixel's coverage comes from its centre's distance to
	// the nearest segment; where segments overlap a pixel is blended once, in the colour of the
	// segment that covers it most.
	void strokePolyline (std::span<const CPoint> points, std::span<const CColor> colours, double width);

private:
	void addEdge (CPoint a, CPoint b);
	void depositInColumn (int32_t column, double ya, double yb, float area);
	uint32_t& pixelAt (int32_t x, int32_t y) const
	{
		return reinterpret_cast<uint32_t*> (pixels + static_cast<size_t> (y) * bytesPerRow)[x];
	}

	uint8_t* pixels {nullptr};
	int32_t width {0};
	int32_t height {0};
	int32_t bytesPerRow {0};
	// Fills: the box around the shape within the pixels; signed area per pixel of it, column by
	// column (its height + 2 cells each: the last two take what falls below it), and each column's
	// first and last touched cell.
	int32_t boxLeft {0};
	int32_t boxTop {0};
	int32_t boxWidth {0};
	int32_t boxHeight {0};
	std::vector<float> area;
	std::vector<int32_t> columnFirst;
	std::vector<int32_t> columnLast;
	int32_t firstColumn {0};
	int32_t lastColumn {-1};
	int32_t firstRow {0};
	int32_t lastRow {-1};
	std::vector<uint32_t> rowColour;
	// Strokes: the best coverage (0..255) of each pixel of the line's box so far, its segment, the
	// pixels touched and the segments' colours.
	std::vector<uint8_t> strokeCoverage;
	std::vector<uint32_t> strokeSegment;
	std::vector<uint32_t> touched;
	std::vector<uint32_t> segmentColour;
};

} // namespace vgui
