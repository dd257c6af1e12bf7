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
	uint32_t t = pair * m + 0x00800080u;
	t = (t + ((t >> 8) & 0x00ff00ffu)) >> 8;
	return t & 0x00ff00ffu;
}

// A colour as a premultiplied BGRA pixel (ARGB in a little-endian word).
uint32_t premultiplied (double r, double g, double b, double a)
{
	const auto channel = [a] (double c) { return static_cast<uint32_t> (c * a / 255. + 0.5); };
	return (static_cast<uint32_t> (a + 0.5) << 24) | (channel (r) << 16) | (channel (g) << 8) | channel (b);
}

uint32_t premultiplied (const CColor& c)
{
	return premultiplied (c.red, c.green, c.blue, c.alpha);
}

// Source over: a premultiplied colour scaled by its coverage, over the pixel.
inline void blend (uint32_t& pixel, uint32_t source, float coverage)
{
	const auto m = static_cast<uint32_t> (coverage * 255.f + 0.5f);
	const uint32_t sourceRB = scalePair (source & 0x00ff00ffu, m);
	const uint32_t sourceAG = scalePair ((source >> 8) & 0x00ff00ffu, m);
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
	width = newPixels ? std::max (newWidth, 0) : 0;
	height = newPixels ? std::max (newHeight, 0) : 0;
	bytesPerRow = newBytesPerRow;
}

// --- Fills ---------------------------------------------------------------------------------------

void PixelRasterizer::fillPolygon (std::span<const CPoint> points, const VerticalGradient& paint)
{
	if (points.size () < 3 || width == 0 || height == 0 || !std::all_of (points.begin (), points.end (), isFinite))
		return;
	// The working memory only grows; every cell used goes back to zero (and every column's range
	// back to empty) before the fill ends.
	const auto cells = static_cast<size_t> (width) * static_cast<size_t> (height + 2);
	if (area.size () < cells)
		area.resize (cells, 0.f);
	if (columnFirst.size () < static_cast<size_t> (width))
	{
		columnFirst.resize (static_cast<size_t> (width), INT_MAX);
		columnLast.resize (static_cast<size_t> (width), -1);
	}
	firstColumn = width;
	lastColumn = -1;
	firstRow = height;
	lastRow = -1;
	for (size_t i = 0; i < points.size (); ++i)
		addEdge (points[i], points[(i + 1) % points.size ()]);

	rowColour.resize (static_cast<size_t> (height));
	const double span = paint.y1 - paint.y0;
	for (int32_t y = firstRow; y <= std::min (lastRow, height - 1); ++y)
	{
		const double t = span != 0. && std::isfinite (span) ? std::clamp ((y + 0.5 - paint.y0) / span, 0., 1.) : 0.;
		const auto mix = [t] (uint8_t from, uint8_t to) { return from + (to - from) * t; };
		rowColour[static_cast<size_t> (y)] =
			premultiplied (mix (paint.from.red, paint.to.red), mix (paint.from.green, paint.to.green),
						   mix (paint.from.blue, paint.to.blue), mix (paint.from.alpha, paint.to.alpha));
	}

	constexpr float kLeastCoverage = 1.f / 512.f;
	for (int32_t x = firstColumn; x <= lastColumn; ++x)
	{
		const auto column = static_cast<size_t> (x);
		float* cell = area.data () + column * static_cast<size_t> (height + 2);
		float sum = 0.f;
		const int32_t last = columnLast[column];
		for (int32_t y = columnFirst[column]; y <= last; ++y)
		{
			sum += cell[y];
			cell[y] = 0.f;
			const float coverage = std::min (1.f, std::fabs (sum));
			if (y < height && coverage > kLeastCoverage)
				blend (pixelAt (x, y), rowColour[static_cast<size_t> (y)], coverage);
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
	float direction = 1.f;
	if (a.x > b.x)
	{
		std::swap (a, b);
		direction = -1.f;
	}
	const double slope = (b.y - a.y) / (b.x - a.x);
	if (!std::isfinite (slope))
		return;
	const auto begin = static_cast<int32_t> (std::floor (std::clamp (a.x, 0., static_cast<double> (width))));
	const auto end = static_cast<int32_t> (std::ceil (std::clamp (b.x, 0., static_cast<double> (width))));
	for (int32_t x = begin; x < end; ++x)
	{
		const double left = std::max (static_cast<double> (x), a.x);
		const double right = std::min (static_cast<double> (x + 1), b.x);
		depositInColumn (x, a.y + (left - a.x) * slope, a.y + (right - a.x) * slope,
						 static_cast<float> (right - left) * direction);
	}
}

void PixelRasterizer::depositInColumn (int32_t column, double ya, double yb, float share)
{
	const double limit = height;
	const double low = std::clamp (std::min (ya, yb), 0., limit);
	const double high = std::clamp (std::max (ya, yb), 0., limit);
	float* cell = area.data () + static_cast<size_t> (column) * static_cast<size_t> (height + 2);
	const auto i0 = static_cast<int32_t> (std::floor (low));
	const auto i1 = static_cast<int32_t> (std::ceil (high));
	if (i1 <= i0 + 1)
	{
		const auto middle = static_cast<float> (0.5 * (low + high) - i0);
		cell[i0] += share * (1.f - middle);
		cell[i0 + 1] += share * middle;
	}
	else
	{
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
			const double beforeLast = second + (i1 - i0 - 3) * s;
			cell[i1 - 1] += share * static_cast<float> (1. - beforeLast - lastShare);
		}
		cell[i1] += share * static_cast<float> (lastShare);
	}
	const auto index = static_cast<size_t> (column);
	columnFirst[index] = std::min (columnFirst[index], i0);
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
	const auto pixelCount = static_cast<size_t> (width) * static_cast<size_t> (height);
	if (strokeCoverage.size () < pixelCount)
	{
		strokeCoverage.resize (pixelCount, 0.f);
		strokeSegment.resize (pixelCount, 0u);
	}
	const double radius = lineWidth / 2.;
	const double reach = radius + 0.5;
	const double reach2 = reach * reach;
	for (size_t i = 0; i < segments; ++i)
	{
		const CPoint a = points[i];
		const CPoint b = points[i + 1];
		if (!isFinite (a) || !isFinite (b))
			continue;
		// The box the segment's pixels lie in, within the pixels.
		const auto within = [] (double v, int32_t size) { return std::clamp (v, 0., static_cast<double> (size)); };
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
				const double t = std::clamp ((px * dx + py * dy) * inverseLength2, 0., 1.);
				const double ex = px - t * dx;
				const double ey = py - t * dy;
				const double distance2 = ex * ex + ey * ey;
				if (distance2 >= reach2)
					continue;
				const double distance = std::sqrt (distance2);
				// The share of the pixel's width (across the line) that the line's width covers.
				const auto coverage =
					static_cast<float> (std::min (0.5, distance + radius) - std::max (-0.5, distance - radius));
				if (!(coverage > 0.f))
					continue;
				const size_t index = static_cast<size_t> (y) * static_cast<size_t> (width) + static_cast<size_t> (x);
				if (coverage <= strokeCoverage[index])
					continue;
				if (strokeCoverage[index] == 0.f)
					touched.push_back (static_cast<uint32_t> (index));
				strokeCoverage[index] = std::min (coverage, 1.f);
				strokeSegment[index] = static_cast<uint32_t> (i);
			}
		}
	}
	std::vector<uint32_t> segmentColour (segments);
	for (size_t i = 0; i < segments; ++i)
		segmentColour[i] = premultiplied (colours[i]);
	for (const uint32_t index : touched)
	{
		const auto x = static_cast<int32_t> (index % static_cast<uint32_t> (width));
		const auto y = static_cast<int32_t> (index / static_cast<uint32_t> (width));
		blend (pixelAt (x, y), segmentColour[strokeSegment[index]], strokeCoverage[index]);
		strokeCoverage[index] = 0.f;
	}
	touched.clear ();
}

} // namespace vgui
