/*
 * Holds the state that drawing depends on and turns shapes, scaled bitmaps and aligned text into
 * the few virtual calls a backend supplies. Polygons, arcs and ellipses become a path that goes
 * through drawPathWithStyle to drawGraphicsPath; the bitmap helpers end in drawBitmap, and aligned
 * text ends in the drawString that takes a point. Transforms have a stack of their own, apart from
 * the saved states. The clip is kept in surface coordinates, so pushing a transform does not move
 * it.
 */
#include "sdk/gui/draw/CDrawContext.h"

#include "sdk/gui/base/UTF8.h"
#include "sdk/gui/draw/IPlatformFactory.h"

#include <algorithm>
#include <cmath>

namespace vgui {

// A scale factor that is not positive becomes 1, since toWholeDevicePixels divides by it. The
// transform stack starts with one entry that popTransform leaves in place, so getCurrentTransform
// has something to read.
CDrawContext::CDrawContext (const CRect& surfaceRect, double scaleFactor)
	: surfaceRect (surfaceRect), scaleFactor (scaleFactor > 0. ? scaleFactor : 1.)
{
	currentState.clipRect = surfaceRect;
	transformStack.emplace_back ();
}

// Transform ----------------------------------------------------------------

CDrawContext::Transform::Transform (CDrawContext& context, const CGraphicsTransform& transform)
	: context (context), pushed (!transform.isInvariant ())
{
	// An invariant transform is not pushed; the flag makes the destructor pop only what this
	// object pushed.
	if (pushed)
		context.pushTransform (transform);
}

CDrawContext::Transform::~Transform ()
{
	if (pushed)
		context.popTransform ();
}

void CDrawContext::pushTransform (const CGraphicsTransform& transform)
{
	// The new transform stands on the right, so it acts on a point first and the older ones
	// follow.
	transformStack.push_back (transformStack.back () * transform);
}

void CDrawContext::popTransform ()
{
	if (transformStack.size () > 1)
		transformStack.pop_back ();
}

CGraphicsTransform CDrawContext::getDeviceTransform () const
{
	return CGraphicsTransform ().scale (scaleFactor, scaleFactor) * getCurrentTransform ();
}

double CDrawContext::getBitmapScaleFactor () const
{
	// The determinant is the scale of areas, so its root is a mean scale of lengths: 2 by 8 gives
	// 16, then 4. The absolute value drops the sign that mirroring brings.
	return scaleFactor * std::sqrt (std::abs (getCurrentTransform ().determinant ()));
}

// State --------------------------------------------------------------------

void CDrawContext::setGlobalAlpha (float alpha)
{
	currentState.globalAlpha = std::clamp (alpha, 0.f, 1.f);
}

CRect CDrawContext::toWholeDevicePixels (const CRect& surfaceRect) const
{
	// To the nearest pixel edge, so that neighbours sharing an edge neither overlap nor leave a
	// gap, and no clip is ever partly covering a pixel.
	auto edge = [this] (CCoord c) { return std::round (c * scaleFactor) / scaleFactor; };
	// With scale factor 1.5 an edge at 3.4 is device pixel 5.1, rounds to 5 and comes back as
	// 3.33.
	return CRect (edge (surfaceRect.left), edge (surfaceRect.top), edge (surfaceRect.right), edge (surfaceRect.bottom));
}

void CDrawContext::setClipRect (const CRect& clip)
{
	// Replaces the former clip instead of narrowing it; only the surface limits the result.
	currentState.clipRect = toWholeDevicePixels (getCurrentTransform ().transformed (CRect (clip).normalize ()));
	currentState.clipRect.bound (surfaceRect);
}

CRect& CDrawContext::getClipRect (CRect& clip) const
{
	// The stored clip was rounded and bounded, so this may differ from the rectangle given to
	// setClipRect.
	clip = getCurrentTransform ().inverse ().transformed (currentState.clipRect);
	return clip.normalize ();
}

void CDrawContext::resetClipRect ()
{
	currentState.clipRect = surfaceRect;
}

void CDrawContext::saveGlobalState ()
{
	// Transforms are not saved here; they are undone by the end of their Transform scope.
	stateStack.push_back (currentState);
}

void CDrawContext::restoreGlobalState ()
{
	if (stateStack.empty ())
		return;
	currentState = std::move (stateStack.back ());
	stateStack.pop_back ();
}

// Derived primitives -------------------------------------------------------

void CDrawContext::drawPathWithStyle (CGraphicsPath& path, CDrawStyle style)
{
	if (style != kDrawStroked)
		drawGraphicsPath (path, kPathFilled);
	if (style != kDrawFilled)
		drawGraphicsPath (path, kPathStroked);
}

void CDrawContext::drawLines (const LineList& lines)
{
	for (const auto& line : lines)
		drawLine (line.first, line.second);
}

void CDrawContext::drawPolygon (const PointList& points, CDrawStyle style)
{
	// A single point has no edge to draw, and front () needs a point to exist.
	if (points.size () < 2)
		return;
	CGraphicsPath path;
	path.beginSubpath (points.front ());
	for (size_t i = 1; i < points.size (); ++i)
		path.addLine (points[i]);
	drawPathWithStyle (path, style);
}

void CDrawContext::drawArc (const CRect& rect, float startAngle, float endAngle, CDrawStyle style)
{
	CGraphicsPath path;
	path.addArc (rect, startAngle, endAngle, true);
	drawPathWithStyle (path, style);
}

void CDrawContext::drawEllipse (const CRect& rect, CDrawStyle style)
{
	CGraphicsPath path;
	path.addEllipse (rect);
	drawPathWithStyle (path, style);
}

SharedPointer<CGraphicsPath> CDrawContext::createRoundRectGraphicsPath (const CRect& rect, CCoord radius) const
{
	auto path = createGraphicsPath ();
	path->addRoundRect (rect, radius);
	return path;
}

// Bitmaps ------------------------------------------------------------------

void CDrawContext::drawBitmapScaled (CBitmap& bitmap, const CRect& src, const CRect& dest, float alpha)
{
	// Also keeps the divisions below from dividing by zero.
	if (src.isEmpty () || dest.isEmpty ())
		return;
	const double sx = dest.getWidth () / src.getWidth ();
	const double sy = dest.getHeight () / src.getHeight ();
	// Map the source part onto dest: scale around the origin, then move it to dest's corner.
	CGraphicsTransform t;
	// A source 20 wide going to 100..140 gives sx = 2, so the local 0..20 drawn below lands on
	// 100..140.
	t.scale (sx, sy).translate (dest.left, dest.top);
	Transform scope (*this, t);
	drawBitmap (bitmap, CRect (0., 0., src.getWidth (), src.getHeight ()), src.getTopLeft (), alpha);
}

void CDrawContext::fillRectWithBitmap (CBitmap& bitmap, const CRect& src, const CRect& dest, float alpha)
{
	// An empty source would give the loops a step of zero, and they would not end.
	if (src.isEmpty () || dest.isEmpty ())
		return;
	for (CCoord y = dest.top; y < dest.bottom; y += src.getHeight ())
	{
		for (CCoord x = dest.left; x < dest.right; x += src.getWidth ())
		{
			// The last tile is cropped, not squeezed: a source 10 wide over 0..25 gives 0..10,
			// 10..20 and 20..25.
			CRect tile (x, y, std::min (x + src.getWidth (), dest.right), std::min (y + src.getHeight (), dest.bottom));
			drawBitmap (bitmap, tile, src.getTopLeft (), alpha);
		}
	}
}

void CDrawContext::drawBitmapNinePartTiled (CBitmap& bitmap, const CRect& dest, const CNinePartTiledDescription& desc,
											float alpha)
{
	CRect sources[CNinePartTiledDescription::kPartCount];
	CRect targets[CNinePartTiledDescription::kPartCount];
	// The same split is applied to the bitmap and to dest, so equal indexes pair a source part
	// with its target.
	desc.calcRects (CRect (CPoint (), bitmap.getSize ()), sources);
	desc.calcRects (dest, targets);
	for (int i = 0; i < CNinePartTiledDescription::kPartCount; ++i)
		fillRectWithBitmap (bitmap, sources[i], targets[i], alpha);
}

// Text ---------------------------------------------------------------------

void CDrawContext::setFont (const CFontDesc* font, CCoord size, int32_t style)
{
	if (!font)
	{
		currentState.font = nullptr;
		return;
	}
	// Overrides go into a copy, so the caller's font keeps its size and style. Without them the
	// caller's object itself is shared, and later changes to it show here.
	if (size > 0. || style >= 0)
	{
		auto copy = makeOwned<CFontDesc> (*font);
		if (size > 0.)
			copy->setSize (size);
		if (style >= 0)
			copy->setStyle (style);
		currentState.font = copy;
	}
	else
		currentState.font = shared (const_cast<CFontDesc*> (font));
}

IFontEngine* CDrawContext::getFontEngine () const
{
	return fontEngine ? fontEngine : &getPlatformFactory ().getFontEngine ();
}

SharedPointer<IPlatformFont> CDrawContext::getPlatformFont () const
{
	if (!currentState.font)
		return nullptr;
	return currentState.font->getPlatformFont (getFontEngine ());
}

CCoord CDrawContext::getStringWidth (std::string_view text)
{
	// Measures with the draw mode's antialiasing, while drawString goes by its own argument.
	auto font = getPlatformFont ();
	return font ? font->getStringWidth (text, currentState.drawMode.antiAliasing ()) : 0.;
}

CCoord CDrawContext::getDrawnStringWidth (std::string_view text, const IPlatformFont& font, bool antialias)
{
	return font.getStringWidth (text, antialias);
}

void CDrawContext::drawString (std::string_view text, const CRect& rect, CHoriTxtAlign hAlign, bool antialias,
							   TextTruncateMode truncate)
{
	auto font = getPlatformFont ();
	if (!font || text.empty () || rect.isEmpty ())
		return;
	std::string truncated;
	if (truncate != kTruncateNone)
	{
		// The view now points into truncated, which therefore has to live until the text is drawn.
		truncated = truncateText (text, rect.getWidth (), *font, truncate, antialias);
		text = truncated;
	}
	// The clip is set directly because setClipRect would replace it; here rect may only narrow the
	// caller's clip, which is put back at the end.
	const CRect savedClip = currentState.clipRect;
	CRect newClip = toWholeDevicePixels (getCurrentTransform ().transformed (rect));
	newClip.bound (savedClip);
	currentState.clipRect = newClip;

	// For a height of 20, ascent 10 and descent 4 the baseline is 10 + 3 = 13 below the top,
	// leaving 3 above and 3 below the text.
	CPoint origin (rect.left, rect.top + rect.getHeight () / 2. + (font->getAscent () - font->getDescent ()) / 2.);
	if (hAlign != kLeftText)
	{
		const CCoord width = getDrawnStringWidth (text, *font, antialias);
		origin.x = hAlign == kRightText ? rect.right - width : rect.left + (rect.getWidth () - width) / 2.;
	}
	drawString (text, origin, antialias);
	currentState.clipRect = savedClip;
}

std::string truncateText (std::string_view text, CCoord maxWidth, const IPlatformFont& font, TextTruncateMode mode,
						  bool antialias)
{
	static constexpr std::string_view kEllipsis = "...";
	if (mode == kTruncateNone || font.getStringWidth (text, antialias) <= maxWidth)
		return std::string (text);
	const bool tail = mode == kTruncateTail;
	const size_t count = utf8::codePointCount (text);
	if (count == 0)
		return {};
	// The candidate that keeps `keep` code points, blanks at the cut removed.
	auto candidate = [&] (size_t keep) {
		std::string kept = tail ? utf8::substring (text, 0, keep) : utf8::substring (text, count - keep);
		// If only blanks are kept, find_last_not_of gives npos, and npos + 1 wraps to 0, which
		// erases them all. The other branch limits npos to the size for the same result.
		if (tail)
			kept.erase (kept.find_last_not_of (' ') + 1);
		else
			kept.erase (0, std::min (kept.find_first_not_of (' '), kept.size ()));
		return tail ? kept + std::string (kEllipsis) : std::string (kEllipsis) + kept;
	};
	// Widths grow with the code points kept: the longest that fits is found by halving.
	size_t low = 0;
	// The whole text is known not to fit, so at most count - 1 code points stay; the check for 0
	// above keeps this from wrapping.
	size_t high = count - 1;
	while (low < high)
	{
		// Rounds up so that low = mid moves on: with low 3 and high 4, rounding down would try 3
		// forever.
		const size_t mid = (low + high + 1) / 2;
		if (font.getStringWidth (candidate (mid), antialias) <= maxWidth)
			low = mid;
		else
			high = mid - 1;
	}
	return candidate (low);
}

// Offscreen ----------------------------------------------------------------

SharedPointer<COffscreenContext> COffscreenContext::create (const CPoint& size, double scaleFactor)
{
	if (size.x <= 0. || size.y <= 0. || scaleFactor <= 0.)
		return nullptr;
	return getPlatformFactory ().createOffscreenContext (size, scaleFactor);
}

} // namespace vgui
