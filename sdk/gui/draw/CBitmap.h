#pragma once

#include "sdk/gui/base/CBaseObject.h"
#include "sdk/gui/base/CColor.h"
#include "sdk/gui/base/CRect.h"
#include "sdk/gui/draw/IPlatformBitmap.h"

#include <string>
#include <vector>

namespace vgui {

class CDrawContext;

// An image with one or more resolutions of the same picture. Its size is in points: the first
// resolution's pixel size divided by its scale factor.
class CBitmap : public CBaseObject
{
public:
	CBitmap () = default;
	// A transparent bitmap of width × height points at scale factor 1.
	CBitmap (CCoord width, CCoord height);
	// A transparent bitmap of size points at the given scale factor.
	CBitmap (const CPoint& size, double scaleFactor);
	explicit CBitmap (SharedPointer<IPlatformBitmap> platformBitmap);

	// Reads a PNG or JPEG file; null when it does not load. The name becomes the file's stem.
	static SharedPointer<CBitmap> loadFromPath (const std::string& path, double scaleFactor = 1.);

	CCoord getWidth () const;
	CCoord getHeight () const;
	CPoint getSize () const { return {getWidth (), getHeight ()}; }
	bool isLoaded () const { return !bitmaps.empty (); }

	// Adds a further resolution; refused when its size in points differs from the first one's,
	// or when a resolution of the same scale factor exists.
	bool addBitmap (SharedPointer<IPlatformBitmap> platformBitmap);
	IPlatformBitmap* getPlatformBitmap () const { return bitmaps.empty () ? nullptr : bitmaps.front ().get (); }
	// The smallest resolution whose scale factor reaches the wanted one, else the largest.
	IPlatformBitmap* getBestPlatformBitmapForScaleFactor (double scaleFactor) const;
	size_t getNumResolutions () const { return bitmaps.size (); }
	IPlatformBitmap* getPlatformBitmapAt (size_t index) const
	{
		return index < bitmaps.size () ? bitmaps[index].get () : nullptr;
	}

	// Draws the part of the bitmap that starts at offset (points) into rect, unscaled.
	virtual void draw (CDrawContext* context, const CRect& rect, const CPoint& offset = {}, float alpha = 1.f);

	// A name for diagnostics and recorded drawing.
	const std::string& getName () const { return name; }
	void setName (std::string n) { name = std::move (n); }

private:
	std::vector<SharedPointer<IPlatformBitmap>> bitmaps;
	std::string name;
};

// The four insets that cut a bitmap into nine parts: corners are drawn as they are, edges and
// the centre are tiled to fill the destination.
struct CNinePartTiledDescription
{
	enum Part
	{
		kPartTopLeft,
		kPartTop,
		kPartTopRight,
		kPartLeft,
		kPartCenter,
		kPartRight,
		kPartBottomLeft,
		kPartBottom,
		kPartBottomRight,
		kPartCount
	};

	CCoord left {0.};
	CCoord top {0.};
	CCoord right {0.};
	CCoord bottom {0.};

	constexpr CNinePartTiledDescription () = default;
	constexpr CNinePartTiledDescription (CCoord left, CCoord top, CCoord right, CCoord bottom)
		: left (left), top (top), right (right), bottom (bottom)
	{}

	// Splits a rectangle into the nine parts (empty parts when the insets do not fit).
	void calcRects (const CRect& bitmapRect, CRect result[kPartCount]) const;

	bool operator== (const CNinePartTiledDescription&) const = default;
};

// A bitmap that always draws itself nine-part tiled.
class CNinePartTiledBitmap : public CBitmap
{
public:
	CNinePartTiledBitmap (SharedPointer<IPlatformBitmap> platformBitmap, const CNinePartTiledDescription& offsets)
		: CBitmap (std::move (platformBitmap)), offsets (offsets)
	{}

	const CNinePartTiledDescription& getPartOffsets () const { return offsets; }
	void setPartOffsets (const CNinePartTiledDescription& o) { offsets = o; }
	void draw (CDrawContext* context, const CRect& rect, const CPoint& offset = {}, float alpha = 1.f) override;

private:
	CNinePartTiledDescription offsets;
};

// Reads and writes single pixels of a bitmap's first resolution while it lives.
class CBitmapPixelAccess : public CBaseObject
{
public:
	// Null when the bitmap has no pixels. With alwaysPremultiplied false, colours are read and
	// written unpremultiplied.
	static SharedPointer<CBitmapPixelAccess> create (CBitmap* bitmap, bool alwaysPremultiplied = true);

	uint32_t getBitmapWidth () const { return width; }
	uint32_t getBitmapHeight () const { return height; }
	uint8_t* getAddress () const { return access->getAddress (); }
	uint32_t getBytesPerRow () const { return access->getBytesPerRow (); }
	IPlatformBitmapPixelAccess::PixelFormat getPixelFormat () const { return access->getPixelFormat (); }

	bool setPosition (uint32_t x, uint32_t y);
	uint32_t getX () const { return x; }
	uint32_t getY () const { return y; }
	// Moves to the next pixel, row by row; false past the last one.
	bool operator++ ();
	void getColor (CColor& color) const;
	void setColor (const CColor& color);

private:
	CBitmapPixelAccess (SharedPointer<IPlatformBitmapPixelAccess> access, uint32_t width, uint32_t height,
						bool premultiplied);
	uint8_t* pixel () const { return access->getAddress () + y * access->getBytesPerRow () + x * 4; }

	SharedPointer<IPlatformBitmapPixelAccess> access;
	uint32_t width;
	uint32_t height;
	bool premultiplied;
	uint32_t x {0};
	uint32_t y {0};
};

// The offset of a film-strip frame for a normalized value, as knobs and switches draw them:
// frame = floor (value × (frames - 1)), counted from the top (or from the bottom when inverse).
CPoint filmStripOffset (float value, int32_t frameCount, CCoord frameHeight, bool inverse = false);

// Writes the bitmap's first resolution as a PNG file.
bool writePNGFile (CBitmap& bitmap, const std::string& path);

} // namespace vgui
