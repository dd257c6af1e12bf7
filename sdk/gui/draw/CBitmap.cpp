/*
 * Keeps one picture at one or more pixel densities and measures it in points, which are pixels
 * divided by the scale factor. The first resolution sets the size, and pixel access and PNG
 * writing work on it alone; later ones must agree with it to be added. Failed creation is not
 * reported by the constructors: the bitmap then has no resolutions, measures 0 by 0 and draws
 * nothing, which isLoaded tells. The rest is geometry for nine-part tiling and film strips.
 */
#include "sdk/gui/draw/CBitmap.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/IPlatformFactory.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace vgui {

CBitmap::CBitmap (CCoord width, CCoord height) : CBitmap (CPoint (width, height), 1.) {}

CBitmap::CBitmap (const CPoint& size, double scaleFactor)
{
	// Partial pixels are rounded up, so the size reported later can exceed the one asked for: 10.5
	// points at scale 1.5 need 15.75 pixels, get 16, and measure about 10.67 points. A zero or
	// negative size leaves the bitmap unloaded.
	const CPoint pixels (std::ceil (size.x * scaleFactor), std::ceil (size.y * scaleFactor));
	if (pixels.x <= 0. || pixels.y <= 0.)
		return;
	if (auto platformBitmap = getPlatformFactory ().createBitmap (pixels))
	{
		platformBitmap->setScaleFactor (scaleFactor);
		bitmaps.push_back (std::move (platformBitmap));
	}
}

CBitmap::CBitmap (SharedPointer<IPlatformBitmap> platformBitmap)
{
	if (platformBitmap)
		bitmaps.push_back (std::move (platformBitmap));
}

SharedPointer<CBitmap> CBitmap::loadFromPath (const std::string& path, double scaleFactor)
{
	auto platformBitmap = getPlatformFactory ().createBitmapFromPath (path);
	if (!platformBitmap)
		return nullptr;
	// The scale comes from the caller, not from the file: an image 200 pixels wide loaded with 2
	// is 100 points wide.
	platformBitmap->setScaleFactor (scaleFactor);
	auto bitmap = makeOwned<CBitmap> (std::move (platformBitmap));
	bitmap->setName (std::filesystem::path (path).stem ().string ());
	return bitmap;
}

CCoord CBitmap::getWidth () const
{
	auto* b = getPlatformBitmap ();
	return b ? b->getSize ().x / b->getScaleFactor () : 0.;
}

CCoord CBitmap::getHeight () const
{
	auto* b = getPlatformBitmap ();
	return b ? b->getSize ().y / b->getScaleFactor () : 0.;
}

bool CBitmap::addBitmap (SharedPointer<IPlatformBitmap> platformBitmap)
{
	if (!platformBitmap)
		return false;
	// The first resolution is taken without a size check, because it defines the size the others
	// are held to.
	if (bitmaps.empty ())
	{
		bitmaps.push_back (std::move (platformBitmap));
		return true;
	}
	const double scale = platformBitmap->getScaleFactor ();
	const CPoint points (platformBitmap->getSize ().x / scale, platformBitmap->getSize ().y / scale);
	// Half a point of slack allows for sizes rounded to whole pixels. Beside a first resolution
	// 100 points wide, 201 pixels at scale 2 (100.5 points) pass and 202 (101 points) are refused.
	if (std::abs (points.x - getWidth ()) > 0.5 || std::abs (points.y - getHeight ()) > 0.5)
		return false;
	for (const auto& b : bitmaps)
		if (b->getScaleFactor () == scale)
			return false;
	bitmaps.push_back (std::move (platformBitmap));
	return true;
}

IPlatformBitmap* CBitmap::getBestPlatformBitmapForScaleFactor (double scaleFactor) const
{
	IPlatformBitmap* best = nullptr;
	IPlatformBitmap* largest = nullptr;
	for (const auto& b : bitmaps)
	{
		const double s = b->getScaleFactor ();
		// The small tolerance lets a wanted factor that is a rounding error too high still match.
		// With scales 1, 2 and 3, a wanted 1.5 picks 2, and a wanted 4 falls back to 3. Without
		// resolutions the answer is null.
		if (s >= scaleFactor - 1e-9 && (!best || s < best->getScaleFactor ()))
			best = b.get ();
		if (!largest || s > largest->getScaleFactor ())
			largest = b.get ();
	}
	return best ? best : largest;
}

void CBitmap::draw (CDrawContext* context, const CRect& rect, const CPoint& offset, float alpha)
{
	if (context && isLoaded ())
		context->drawBitmap (*this, rect, offset, alpha);
}

// Nine parts ---------------------------------------------------------------

void CNinePartTiledDescription::calcRects (const CRect& r, CRect result[kPartCount]) const
{
	// These are the four grid lines per axis, with the insets clamped to the rectangle. From 0 to
	// 10 with insets 4 and 3 they are 0, 4, 7, 10. With insets 8 and 6 they are 0, 8, 4, 10, so
	// the middle part would have a negative width and is collapsed below to an empty one.
	const CCoord x[4] = {r.left, std::min (r.left + left, r.right), std::max (r.right - right, r.left), r.right};
	const CCoord y[4] = {r.top, std::min (r.top + top, r.bottom), std::max (r.bottom - bottom, r.top), r.bottom};
	for (int row = 0; row < 3; ++row)
	{
		for (int col = 0; col < 3; ++col)
		{
			// Row by row from the top left, this index matches the order of the Part enum.
			CRect& part = result[row * 3 + col];
			part = CRect (x[col], y[row], x[col + 1], y[row + 1]);
			if (part.right < part.left)
				part.right = part.left;
			if (part.bottom < part.top)
				part.bottom = part.top;
		}
	}
}

void CNinePartTiledBitmap::draw (CDrawContext* context, const CRect& rect, const CPoint& offset, float alpha)
{
	// The parts fill rect as a whole, so offset has no effect here.
	if (context && isLoaded ())
		context->drawBitmapNinePartTiled (*this, rect, offsets, alpha);
}

// Pixel access -------------------------------------------------------------

CBitmapPixelAccess::CBitmapPixelAccess (SharedPointer<IPlatformBitmapPixelAccess> access, uint32_t width,
										uint32_t height, bool premultiplied)
	: access (std::move (access)), width (width), height (height), premultiplied (premultiplied)
{}

SharedPointer<CBitmapPixelAccess> CBitmapPixelAccess::create (CBitmap* bitmap, bool alwaysPremultiplied)
{
	auto* platformBitmap = bitmap ? bitmap->getPlatformBitmap () : nullptr;
	if (!platformBitmap)
		return nullptr;
	auto access = platformBitmap->lockPixels ();
	if (!access)
		return nullptr;
	// These are pixels, not the points that CBitmap's getWidth and getHeight answer.
	const auto size = platformBitmap->getSize ();
	return owned (new CBitmapPixelAccess (std::move (access), static_cast<uint32_t> (size.x),
										  static_cast<uint32_t> (size.y), alwaysPremultiplied));
}

bool CBitmapPixelAccess::setPosition (uint32_t newX, uint32_t newY)
{
	// A refused position leaves the current one unchanged.
	if (newX >= width || newY >= height)
		return false;
	x = newX;
	y = newY;
	return true;
}

bool CBitmapPixelAccess::operator++ ()
{
	if (x + 1 < width)
		return setPosition (x + 1, y);
	// In a 3 by 2 bitmap, (2, 0) goes on to (0, 1), while (2, 1) asks for (0, 2), is refused and
	// stays. Since access starts at (0, 0), a loop handles the pixel first and advances
	// afterwards.
	return setPosition (0, y + 1);
}

void CBitmapPixelAccess::getColor (CColor& color) const
{
	const uint8_t* p = pixel ();
	color = CColor (p[2], p[1], p[0], p[3]);
	// Alpha 0 would divide by zero and alpha 255 changes nothing, so both skip the conversion.
	if (!premultiplied && color.alpha != 0 && color.alpha != 255)
	{
		auto unmultiply = [a = color.alpha] (uint8_t c) {
			// Adding a / 2 rounds to nearest: a stored 64 at alpha 128 gives 16384 / 128 = 128.
			// The cap catches stored values above their alpha.
			return static_cast<uint8_t> (std::min (255, (c * 255 + a / 2) / a));
		};
		color = CColor (unmultiply (color.red), unmultiply (color.green), unmultiply (color.blue), color.alpha);
	}
}

void CBitmapPixelAccess::setColor (const CColor& color)
{
	CColor c = color;
	if (!premultiplied)
	{
		// The reverse step: 128 at alpha 128 gives 16511 / 255, stored as 64. At alpha 0 every
		// channel becomes 0, so the colour itself is lost.
		auto multiply = [a = color.alpha] (uint8_t v) { return static_cast<uint8_t> ((v * a + 127) / 255); };
		c = CColor (multiply (c.red), multiply (c.green), multiply (c.blue), c.alpha);
	}
	uint8_t* p = pixel ();
	p[0] = c.blue;
	p[1] = c.green;
	p[2] = c.red;
	p[3] = c.alpha;
}

// Helpers ------------------------------------------------------------------

CPoint filmStripOffset (float value, int32_t frameCount, CCoord frameHeight, bool inverse)
{
	if (frameCount < 2 || frameHeight <= 0.)
		return {};
	const double v = std::clamp (static_cast<double> (value), 0., 1.);
	const double span = frameHeight * (frameCount - 1);
	double y = std::floor ((inverse ? 1. - v : v) * span);
	// Steps back to the top of the frame that y falls in. For five frames of height 40 the span is
	// 160: value 0.6 gives 96, less 16 is 80, the third frame; value 1 gives 160, the last.
	y -= std::fmod (y, frameHeight);
	return {0., y};
}

bool writePNGFile (CBitmap& bitmap, const std::string& path)
{
	auto* platformBitmap = bitmap.getPlatformBitmap ();
	if (!platformBitmap)
		return false;
	// Encoding comes before the file is opened, so a failed encoding leaves an existing file
	// untouched.
	const auto png = getPlatformFactory ().createMemoryPNGRepresentation (*platformBitmap);
	if (png.empty ())
		return false;
	std::ofstream out (path, std::ios::binary | std::ios::trunc);
	out.write (reinterpret_cast<const char*> (png.data ()), static_cast<std::streamsize> (png.size ()));
	return static_cast<bool> (out);
}

} // namespace vgui
