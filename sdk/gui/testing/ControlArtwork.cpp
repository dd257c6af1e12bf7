/*
 * Draws control images into offscreen bitmaps, stacking the states of a control from top to bottom
 * in equal cells. Each function works out the bitmap size from the cell size and the number of
 * states, then paints within a callback that first calls prepare and then loops over the cells.
 * Buttons, switches, rockers and handles share the plate helper, so they have the same face and
 * outline; lit parts use the accent colour.
 */
#include "sdk/gui/testing/ControlArtwork.h"

#include "sdk/gui/draw/CDrawContext.h"

#include <algorithm>

namespace vgui::testing {
namespace {

// Runs first in each drawing callback. The non-integral mode keeps fractional coordinates, such as
// 18 percent of a knob's side, from being rounded to whole units.
void prepare (CDrawContext& c)
{
	c.setDrawMode (kAntiAliasing | kNonIntegralMode);
}

// A rounded plate filling rect, lit or not.
void plate (CDrawContext& c, const CRect& rect, bool lit)
{
	// The inset leaves room for the outline, which is stroked centred on the path and so reaches
	// half a point beyond it. Without it, the strokes of neighbouring cells or segments would run
	// into each other.
	auto path = c.createRoundRectGraphicsPath (CRect (rect).inset (1., 1.), 4.);
	c.setFillColor (lit ? ControlArtwork::kAccent : ControlArtwork::kFace);
	c.drawGraphicsPath (*path, CDrawContext::kPathFilled);
	c.setFrameColor (ControlArtwork::kEdge);
	c.setLineWidth (1.);
	c.drawGraphicsPath (*path, CDrawContext::kPathStroked);
}

// Draws a triangle around the cell's centre. A direction of 1 points up or right and -1 points
// down or left, since y grows downwards. In a cell of 40 by 20, s is 5: the tip lies 5 from the
// centre, the base 2.5 on the other side, and the base is 10 long.
void arrow (CDrawContext& c, const CRect& cell, double direction, bool vertical, bool lit)
{
	const CPoint m = cell.getCenter ();
	const double s = std::min (cell.getWidth (), cell.getHeight ()) / 4.;
	CDrawContext::PointList points;
	if (vertical)
		points = {{m.x - s, m.y + direction * s / 2.}, {m.x + s, m.y + direction * s / 2.}, {m.x, m.y - direction * s}};
	else
		points = {{m.x - direction * s / 2., m.y - s}, {m.x - direction * s / 2., m.y + s}, {m.x + direction * s, m.y}};
	c.setFillColor (lit ? kWhiteCColor : ControlArtwork::kEdge);
	c.drawPolygon (points, kDrawFilled);
}

} // namespace

SharedPointer<CBitmap> ControlArtwork::knobStrip (CCoord side, int32_t frames, double scaleFactor)
{
	return renderBitmapOffscreen ({side, side * frames}, scaleFactor, [&] (CDrawContext& c) {
		prepare (c);
		for (int32_t i = 0; i < frames; ++i)
		{
			const CRect cell = CRect (0., 0., side, side).offset (0., i * side);
			const CRect body = CRect (cell).inset (side * 0.18, side * 0.18);
			c.setFillColor (kFace);
			c.drawEllipse (body, kDrawFilled);
			c.setFrameColor (kEdge);
			c.setLineWidth (1.);
			c.drawEllipse (body, kDrawStroked);
			// Spreads the frames evenly over 0 to 1, both ends included: with 5 frames, frame 2
			// gets 0.5. A single frame gets 0, which also avoids a division by zero.
			const float value = frames > 1 ? static_cast<float> (i) / (frames - 1) : 0.f;
			c.setLineWidth (side * 0.08);
			c.setFrameColor ({40, 44, 50, 255});
			// The full 270 degree track goes down first, and the value arc is painted over it with
			// the same rectangle and line width. At a value of 0.5 that arc runs from 135 to 270
			// degrees.
			c.drawArc (CRect (cell).inset (side * 0.07, side * 0.07), 135.f, 405.f, kDrawStroked);
			if (value > 0.f)
			{
				c.setFrameColor (kAccent);
				c.drawArc (CRect (cell).inset (side * 0.07, side * 0.07), 135.f, 135.f + 270.f * value, kDrawStroked);
			}
			// The pointer.
			CGraphicsPath pointer;
			const CPoint m = cell.getCenter ();
			pointer.beginSubpath ({m.x, m.y});
			pointer.addLine ({m.x + side * 0.3, m.y});
			CGraphicsTransform turn;
			// The pointer is built lying along the positive x axis, which is angle 0, so turning
			// it about the centre by the value arc's end angle makes it point at the end of that
			// arc.
			turn.rotate (135. + 270. * value, m);
			CGraphicsPath turned;
			turned.addPath (pointer, &turn);
			c.setFrameColor (kWhiteCColor);
			c.setLineWidth (side * 0.06);
			c.drawGraphicsPath (turned, CDrawContext::kPathStroked);
		}
	});
}

SharedPointer<CBitmap> ControlArtwork::twoStates (const CPoint& size, double scaleFactor)
{
	return renderBitmapOffscreen ({size.x, size.y * 2.}, scaleFactor, [&] (CDrawContext& c) {
		prepare (c);
		for (int i = 0; i < 2; ++i)
		{
			const CRect cell = CRect (CPoint (), size).offset (0., i * size.y);
			plate (c, cell, false);
			// The dot's radius follows the shorter side, so it stays a circle inside the plate for
			// any proportions: a 40 by 20 button gets a radius of 3.6.
			const CCoord r = std::min (size.x, size.y) * 0.18;
			const CPoint m = cell.getCenter ();
			c.setFillColor (i ? kAccent : CColor (30, 34, 40, 255));
			c.drawEllipse (CRect (m.x - r, m.y - r, m.x + r, m.y + r), kDrawFilled);
		}
	});
}

SharedPointer<CBitmap> ControlArtwork::switchPositions (const CPoint& size, int32_t count, double scaleFactor)
{
	// A square switch counts as vertical.
	const bool vertical = size.y >= size.x;
	return renderBitmapOffscreen ({size.x, size.y * count}, scaleFactor, [&] (CDrawContext& c) {
		prepare (c);
		for (int32_t i = 0; i < count; ++i)
		{
			const CRect cell = CRect (CPoint (), size).offset (0., i * size.y);
			// Each image draws all segments and lights the one whose number matches the image.
			// With a size of 20 by 60 and 3 positions, image 1 covers y 60 to 120 and its lit
			// segment covers 80 to 100.
			for (int32_t s = 0; s < count; ++s)
			{
				CRect segment = cell;
				if (vertical)
				{
					segment.top = cell.top + s * size.y / count;
					segment.setHeight (size.y / count);
				}
				else
				{
					segment.left = cell.left + s * size.x / count;
					segment.setWidth (size.x / count);
				}
				plate (c, segment, s == i);
			}
		}
	});
}

SharedPointer<CBitmap> ControlArtwork::rocker (const CPoint& size, bool vertical, double scaleFactor)
{
	return renderBitmapOffscreen ({size.x, size.y * 3.}, scaleFactor, [&] (CDrawContext& c) {
		prepare (c);
		for (int i = 0; i < 3; ++i)
		{
			const CRect cell = CRect (CPoint (), size).offset (0., i * size.y);
			plate (c, cell, false);
			CRect first = cell;
			CRect second = cell;
			// The down (or left) arrow on the lower (or left) half.
			if (vertical)
				second.bottom = first.top = cell.getCenter ().y;
			else
				first.right = second.left = cell.getCenter ().x;
			// Both arrows point away from the centre. Image 0 lights the first, image 2 the
			// second, and image 1 lights neither, as the rest position.
			arrow (c, first, -1., vertical, i == 0);
			arrow (c, second, 1., vertical, i == 2);
		}
	});
}

SharedPointer<CBitmap> ControlArtwork::sliderHandle (const CPoint& size, double scaleFactor)
{
	return renderBitmapOffscreen (size, scaleFactor, [&] (CDrawContext& c) {
		prepare (c);
		plate (c, CRect (CPoint (), size), false);
		c.setFrameColor (kAccent);
		c.setLineWidth (2.);
		const CPoint m = CRect (CPoint (), size).getCenter ();
		// The accent line runs along the longer side and stops 3 points short of both ends; a
		// square handle gets a horizontal line.
		if (size.y <= size.x)
			c.drawLine ({3., m.y}, {size.x - 3., m.y});
		else
			c.drawLine ({m.x, 3.}, {m.x, size.y - 3.});
	});
}

SharedPointer<CBitmap> ControlArtwork::sliderTrack (const CPoint& size, bool vertical, double scaleFactor)
{
	return renderBitmapOffscreen (size, scaleFactor, [&] (CDrawContext& c) {
		prepare (c);
		const CPoint m = CRect (CPoint (), size).getCenter ();
		// The groove is 4 points thick whatever the size, centred across the track and 2 points
		// short of its ends. The corner radius of 2 is half the thickness, which makes the ends
		// fully round.
		const CRect groove =
			vertical ? CRect (m.x - 2., 2., m.x + 2., size.y - 2.) : CRect (2., m.y - 2., size.x - 2., m.y + 2.);
		c.setFillColor ({24, 26, 30, 255});
		c.drawGraphicsPath (*c.createRoundRectGraphicsPath (groove, 2.), CDrawContext::kPathFilled);
	});
}

} // namespace vgui::testing
