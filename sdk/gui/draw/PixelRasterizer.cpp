/*
 * Turns polygons and polylines into per-pixel coverage and blends them over the attached pixels.
 * In a fill, each edge deposits signed shares of area into a grid kept column by column; summing
 * down a column then gives the coverage, which is blended in the colour of its row. A stroke
 * records the best coverage of each pixel over all segments and blends only at the end. The
 * buffers outlive the call, so area and coverage cells must go back to zero or the next shape
 * would show remains of this one.
 */
#include "sdk/gui/draw/PixelRasterizer.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace vgui {

namespace {

bool isFinite (const CPoint& p)
{
	return std::isfinite (p.x) && std::isfinite (p.y);
}

// Two 8-bit channels at bits 0 and 16 times m / 255, rounded.
inline uint32_t scalePair (uint32_t pair, uint32_t m)
{
	// With m at most 255 a channel reaches 255 * 255 + 128 = 65153, which fits its 16 bits, so
	// neither carries into the other. Adding t >> 8 before the last shift makes the division one
	// by 255 instead of 256: 255 times 128 gives 32768, then 32896, then 128.
	uint32_t t = pair * m + 0x00800080u;
	t = (t + ((t >> 8) & 0x00ff00ffu)) >> 8;
	return t & 0x00ff00ffu;
}

// A colour as a premultiplied BGRA pixel (ARGB in a little-endian word).
uint32_t premultiplied (double r, double g, double b, double a)
{
	// Takes doubles so that a mixed gradient colour is rounded once, after multiplying by alpha.
	// No channel then exceeds alpha, which blend relies on.
	const auto channel = [a] (double c) { return static_cast<uint32_t> (c * a / 255. + 0.5); };
	return (static_cast<uint32_t> (a + 0.5) << 24) | (channel (r) << 16) | (channel (g) << 8) | channel (b);
}

uint32_t premultiplied (const CColor& c)
{
	return premultiplied (c.red, c.green, c.blue, c.alpha);
}

// Source over: a premultiplied colour scaled by its coverage (0..255), over the pixel.
inline void blend (uint32_t& pixel, uint32_t source, uint32_t m)
{
	const uint32_t sourceRB = scalePair (source & 0x00ff00ffu, m);
	const uint32_t sourceAG = scalePair ((source >> 8) & 0x00ff00ffu, m);
	// The upper half of sourceAG is the scaled alpha. As no source channel exceeds it, the sums
	// below stay within 255: opaque white at m = 128 adds 128 to the 127 left of a white pixel.
	const uint32_t inverse = 255u - (sourceAG >> 16);
	const uint32_t rb = scalePair (pixel & 0x00ff00ffu, inverse) + sourceRB;
	const uint32_t ag = scalePair ((pixel >> 8) & 0x00ff00ffu, inverse) + sourceAG;
	pixel = rb | (ag << 8);
}

} // namespace

PixelRasterizer::PixelRasterizer (uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerRow)
{
	attach (pixels, width, height, bytesPerRow);
}

void PixelRasterizer::attach (uint8_t* newPixels, int32_t newWidth, int32_t newHeight, int32_t newBytesPerRow)
{
	pixels = newPixels;
	// Null pixels give a size of zero, which makes both drawing methods return before touching
	// memory.
	width = newPixels ? std::max (newWidth, 0) : 0;
	height = newPixels ? std::max (newHeight, 0) : 0;
	bytesPerRow = newBytesPerRow;
}

// --- Fills ---------------------------------------------------------------------------------------

void PixelRasterizer::fillPolygon (std::span<const CPoint> points, const VerticalGradient& paint)
{
	if (points.size () < 3 || width == 0 || height == 0 || !std::all_of (points.begin (), points.end (), isFinite))
		return;
	// Only the box around the points, within the pixels, takes working memory; it only grows, and
	// every cell used goes back to zero (every column's range back to empty) before the fill ends.
	double minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
	for (const CPoint& p : points)
	{
		minX = std::min (minX, p.x);
		maxX = std::max (maxX, p.x);
		minY = std::min (minY, p.y);
		maxY = std::max (maxY, p.y);
	}
	const auto within = [] (double v, int32_t size) { return std::clamp (v, 0., static_cast<double> (size)); };
	// Clamping to the pixels makes a shape wholly outside them collapse to zero width or height,
	// and it is dropped below.
	boxLeft = static_cast<int32_t> (std::floor (within (minX, width)));
	boxTop = static_cast<int32_t> (std::floor (within (minY, height)));
	boxWidth = static_cast<int32_t> (std::ceil (within (maxX, width))) - boxLeft;
	boxHeight = static_cast<int32_t> (std::ceil (within (maxY, height))) - boxTop;
	if (boxWidth <= 0 || boxHeight <= 0)
		return;
	// Columns lie boxHeight + 2 cells apart. This stride changes from shape to shape, which works
	// only because every cell is zero between fills.
	const auto cells = static_cast<size_t> (boxWidth) * static_cast<size_t> (boxHeight + 2);
	if (area.size () < cells)
		area.resize (cells, 0.f);
	if (columnFirst.size () < static_cast<size_t> (boxWidth))
	{
		columnFirst.resize (static_cast<size_t> (boxWidth), INT_MAX);
		columnLast.resize (static_cast<size_t> (boxWidth), -1);
	}
	firstColumn = boxWidth;
	lastColumn = -1;
	firstRow = boxHeight;
	lastRow = -1;
	// The modulo joins the last point to the first; only in a closed outline do a column's
	// deposits cancel out below the shape.
	for (size_t i = 0; i < points.size (); ++i)
		addEdge (points[i], points[(i + 1) % points.size ()]);

	rowColour.resize (static_cast<size_t> (boxHeight));
	const double span = paint.y1 - paint.y0;
	for (int32_t y = firstRow; y <= std::min (lastRow, boxHeight - 1); ++y)
	{
		const double centre = boxTop + y + 0.5;
		// Sampled at the row's centre: with y0 = 0 and y1 = 10, pixel row 2 has t = 0.25. Equal
		// ends give t = 0, so the from colour throughout.
		const double t = span != 0. && std::isfinite (span) ? std::clamp ((centre - paint.y0) / span, 0., 1.) : 0.;
		const auto mix = [t] (uint8_t from, uint8_t to) { return from + (to - from) * t; };
		rowColour[static_cast<size_t> (y)] =
			premultiplied (mix (paint.from.red, paint.to.red), mix (paint.from.green, paint.to.green),
						   mix (paint.from.blue, paint.to.blue), mix (paint.from.alpha, paint.to.alpha));
	}

	for (int32_t x = firstColumn; x <= lastColumn; ++x)
	{
		const auto column = static_cast<size_t> (x);
		float* cell = area.data () + column * static_cast<size_t> (boxHeight + 2);
		float sum = 0.f;
		const int32_t last = columnLast[column];
		for (int32_t y = columnFirst[column]; y <= last; ++y)
		{
			// The sum so far is this pixel's signed coverage. Spare cells below the box are summed
			// and cleared too, but not drawn.
			sum += cell[y];
			cell[y] = 0.f;
			// The sign only reflects which way round the points run, so it is dropped; overlapping
			// parts are capped at full coverage.
			const auto m = static_cast<uint32_t> (std::min (1.f, std::fabs (sum)) * 255.f + 0.5f);
			if (y < boxHeight && m > 0)
				blend (pixelAt (boxLeft + x, boxTop + y), rowColour[static_cast<size_t> (y)], m);
		}
		columnFirst[column] = INT_MAX;
		columnLast[column] = -1;
	}
}

// An edge leaves, in each column it crosses, the signed share of each cell's area below it; the
// sums down a column then give each pixel's coverage (edges along a column leave nothing).
void PixelRasterizer::addEdge (CPoint a, CPoint b)
{
	if (a.x == b.x)
		return;
	// Edges are walked from left to right; the sign keeps the original direction, so that a
	// shape's upper and lower edges cancel.
	float direction = 1.f;
	if (a.x > b.x)
	{
		std::swap (a, b);
		direction = -1.f;
	}
	const double slope = (b.y - a.y) / (b.x - a.x);
	if (!std::isfinite (slope))
		return;
	const double boxRight = boxLeft + boxWidth;
	const auto begin = static_cast<int32_t> (std::floor (std::clamp (a.x, static_cast<double> (boxLeft), boxRight)));
	const auto end = static_cast<int32_t> (std::ceil (std::clamp (b.x, static_cast<double> (boxLeft), boxRight)));
	for (int32_t x = begin; x < end; ++x)
	{
		// End columns get only the width the edge spans in them: from x = 0.25 to 2.5 the widths
		// are 0.75, 1 and 0.5.
		const double left = std::max (static_cast<double> (x), a.x);
		const double right = std::min (static_cast<double> (x + 1), b.x);
		depositInColumn (x - boxLeft, a.y + (left - a.x) * slope - boxTop, a.y + (right - a.x) * slope - boxTop,
						 static_cast<float> (right - left) * direction);
	}
}

void PixelRasterizer::depositInColumn (int32_t column, double ya, double yb, float share)
{
	const double limit = boxHeight;
	// An edge wholly above the box puts its full share in cell 0, so the rows under it still count
	// as inside; one wholly below uses cell boxHeight, which is not drawn.
	const double low = std::clamp (std::min (ya, yb), 0., limit);
	const double high = std::clamp (std::max (ya, yb), 0., limit);
	float* cell = area.data () + static_cast<size_t> (column) * static_cast<size_t> (boxHeight + 2);
	const auto i0 = static_cast<int32_t> (std::floor (low));
	const auto i1 = static_cast<int32_t> (std::ceil (high));
	if (i1 <= i0 + 1)
	{
		// Within one row the mean depth splits the share: from 2 to 2.5 the middle is 0.25, so
		// cell 2 gets 0.75 of it and cell 3 the rest.
		const auto middle = static_cast<float> (0.5 * (low + high) - i0);
		cell[i0] += share * (1.f - middle);
		cell[i0 + 1] += share * middle;
	}
	else
	{
		// Over several rows each cell holds the step in coverage from the row above. From 0.5 to
		// 2.5, s is 0.5 and first and lastShare are 0.0625; the cells get 0.0625, 0.4375, 0.4375
		// and 0.0625, which sum to 0.0625, 0.5, 0.9375 and 1.
		const double s = 1. / (high - low);
		const double f0 = low - i0;
		const double first = 0.5 * s * (1. - f0) * (1. - f0);
		const double f1 = high - i1 + 1.;
		const double lastShare = 0.5 * s * f1 * f1;
		cell[i0] += share * static_cast<float> (first);
		if (i1 == i0 + 2)
		{
			cell[i0 + 1] += share * static_cast<float> (1. - first - lastShare);
		}
		else
		{
			const double second = s * (1.5 - f0);
			cell[i0 + 1] += share * static_cast<float> (second - first);
			for (int32_t k = i0 + 2; k < i1 - 1; ++k)
				cell[k] += share * static_cast<float> (s);
			// Coverage of row i1 - 2, as each full row after the second adds s; the next cell
			// makes up the difference to 1 - lastShare.
			const double beforeLast = second + (i1 - i0 - 3) * s;
			cell[i1 - 1] += share * static_cast<float> (1. - beforeLast - lastShare);
		}
		cell[i1] += share * static_cast<float> (lastShare);
	}
	const auto index = static_cast<size_t> (column);
	columnFirst[index] = std::min (columnFirst[index], i0);
	// The one-row case writes cell i0 + 1 even when i1 equals i0, so the range must include it to
	// get it cleared.
	columnLast[index] = std::max (columnLast[index], std::max (i0 + 1, i1));
	firstColumn = std::min (firstColumn, column);
	lastColumn = std::max (lastColumn, column);
	firstRow = std::min (firstRow, i0);
	lastRow = std::max (lastRow, columnLast[index]);
}

// --- Strokes -------------------------------------------------------------------------------------

void PixelRasterizer::strokePolyline (std::span<const CPoint> points, std::span<const CColor> colours, double lineWidth)
{
	if (points.size () < 2 || width == 0 || height == 0 || !(lineWidth > 0.) || !std::isfinite (lineWidth))
		return;
	const size_t segments = std::min (points.size () - 1, colours.size ());
	if (segments == 0)
		return;
	const double radius = lineWidth / 2.;
	const double reach = radius + 0.5;
	const double reach2 = reach * reach;
	const auto within = [] (double v, int32_t size) { return std::clamp (v, 0., static_cast<double> (size)); };
	// Only the box the line's pixels lie in, within the pixels, takes working memory (one byte a
	// pixel, four more when the segments' colours differ); it only grows and is left zero.
	double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
	for (size_t i = 0; i <= segments; ++i)
		if (isFinite (points[i]))
		{
			minX = std::min (minX, points[i].x);
			maxX = std::max (maxX, points[i].x);
			minY = std::min (minY, points[i].y);
			maxY = std::max (maxY, points[i].y);
		}
	// Fails when no point is finite, because the bounds are then still inverted.
	if (!(minX <= maxX))
		return;
	const auto left = static_cast<int32_t> (std::floor (within (minX - reach, width)));
	const auto top = static_cast<int32_t> (std::floor (within (minY - reach, height)));
	const int32_t boxW = static_cast<int32_t> (std::ceil (within (maxX + reach, width))) - left;
	const int32_t boxH = static_cast<int32_t> (std::ceil (within (maxY + reach, height))) - top;
	if (boxW <= 0 || boxH <= 0)
		return;
	const bool oneColour = std::all_of (colours.begin (), colours.begin () + static_cast<std::ptrdiff_t> (segments),
										[&] (const CColor& c) { return c == colours[0]; });
	const auto boxPixels = static_cast<size_t> (boxW) * static_cast<size_t> (boxH);
	if (strokeCoverage.size () < boxPixels)
		strokeCoverage.resize (boxPixels, 0);
	// Old entries may stay in strokeSegment: a touched pixel has its entry written before it is
	// read.
	if (!oneColour && strokeSegment.size () < boxPixels)
		strokeSegment.resize (boxPixels, 0u);
	for (size_t i = 0; i < segments; ++i)
	{
		const CPoint a = points[i];
		const CPoint b = points[i + 1];
		// Only the segments at such a point are left out; the others are still drawn.
		if (!isFinite (a) || !isFinite (b))
			continue;
		// The box the segment's pixels lie in.
		const auto firstX = static_cast<int32_t> (std::floor (within (std::min (a.x, b.x) - reach, width)));
		const auto lastX = static_cast<int32_t> (std::ceil (within (std::max (a.x, b.x) + reach, width)));
		const auto firstY = static_cast<int32_t> (std::floor (within (std::min (a.y, b.y) - reach, height)));
		const auto lastY = static_cast<int32_t> (std::ceil (within (std::max (a.y, b.y) + reach, height)));
		const double dx = b.x - a.x;
		const double dy = b.y - a.y;
		const double length2 = dx * dx + dy * dy;
		const double inverseLength2 = length2 > 0. ? 1. / length2 : 0.;
		for (int32_t y = firstY; y < lastY; ++y)
		{
			const double py = y + 0.5 - a.y;
			for (int32_t x = firstX; x < lastX; ++x)
			{
				const double px = x + 0.5 - a.x;
				// Past either end, clamping t measures the distance from the end point, which
				// rounds ends and joins. A segment of zero length has t = 0 and becomes a dot.
				const double t = std::clamp ((px * dx + py * dy) * inverseLength2, 0., 1.);
				const double ex = px - t * dx;
				const double ey = py - t * dy;
				const double distance2 = ex * ex + ey * ey;
				if (distance2 >= reach2)
					continue;
				const double distance = std::sqrt (distance2);
				// The share of the pixel's width (across the line) that the line's width covers.
				const double coverage = std::min (0.5, distance + radius) - std::max (-0.5, distance - radius);
				if (!(coverage > 0.))
					continue;
				const auto level = static_cast<uint8_t> (std::min (coverage, 1.) * 255. + 0.5);
				const size_t index =
					static_cast<size_t> (y - top) * static_cast<size_t> (boxW) + static_cast<size_t> (x - left);
				// On a tie the earlier segment keeps the pixel. Level 0 stops here too, so touched
				// lists a pixel once, and only if it has coverage.
				if (level <= strokeCoverage[index])
					continue;
				if (strokeCoverage[index] == 0)
					touched.push_back (static_cast<uint32_t> (index));
				strokeCoverage[index] = level;
				if (!oneColour)
					strokeSegment[index] = static_cast<uint32_t> (i);
			}
		}
	}
	segmentColour.resize (oneColour ? 1 : segments);
	for (size_t i = 0; i < segmentColour.size (); ++i)
		segmentColour[i] = premultiplied (colours[i]);
	// Blending waits for all segments so that a translucent line does not build up at its joins.
	// The index must be split by the same boxW that formed it.
	for (const uint32_t index : touched)
	{
		const auto x = left + static_cast<int32_t> (index % static_cast<uint32_t> (boxW));
		const auto y = top + static_cast<int32_t> (index / static_cast<uint32_t> (boxW));
		blend (pixelAt (x, y), segmentColour[oneColour ? 0 : strokeSegment[index]], strokeCoverage[index]);
		strokeCoverage[index] = 0;
	}
	touched.clear ();
}

} // namespace vgui
