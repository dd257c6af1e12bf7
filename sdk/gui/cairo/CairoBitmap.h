#pragma once

#include "sdk/gui/draw/IPlatformBitmap.h"

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vgui {

// A bitmap held in a cairo ARGB32 image surface (premultiplied BGRA in memory).
class CairoBitmap : public IPlatformBitmap
{
public:
	// Takes over the surface reference.
	explicit CairoBitmap (cairo_surface_t* surface);
	~CairoBitmap () override;

	static SharedPointer<CairoBitmap> create (int width, int height);
	// A PNG or JPEG image, told apart by its signature; null when it is neither or unreadable.
	static SharedPointer<CairoBitmap> createFromFile (const std::string& path);
	static SharedPointer<CairoBitmap> createFromMemory (const void* data, size_t size);
	// A PNG image kept encoded until its pixels are first wanted; its size comes from its header.
	// Null when the header is not a PNG's. Pixels that then do not decode read as transparent.
	static SharedPointer<CairoBitmap> createFromPNGWhenUsed (std::vector<uint8_t> png);

	CPoint getSize () const override;
	SharedPointer<IPlatformBitmapPixelAccess> lockPixels () override;

	// Decodes a PNG kept encoded first.
	cairo_surface_t* getSurface () const;
	bool isDecoded () const { return surface != nullptr; }
	bool decodeNow () override;
	std::vector<uint8_t> toPNG () const;

	// The picture resampled once by these factors and kept, so that drawing it scaled down again
	// and again costs a plain copy; null when the factors are not positive. The few most recent
	// renditions are kept until the pixels change.
	cairo_surface_t* getScaledRendition (double scaleX, double scaleY);
	// Forgets the scaled renditions; called whenever the pixels may have changed.
	void dropRenditions ();
	size_t numRenditions () const { return renditions.size (); }

private:
	struct Rendition
	{
		double scaleX;
		double scaleY;
		cairo_surface_t* surface;
	};
	static constexpr size_t kMaxRenditions = 3;
	static SharedPointer<CairoBitmap> adopt (cairo_surface_t* loaded);

	// Null while the PNG in `encoded` of size `encodedSize` is not decoded yet.
	mutable cairo_surface_t* surface;
	mutable std::vector<uint8_t> encoded;
	CPoint encodedSize;
	std::vector<Rendition> renditions; // most recently used last
};

} // namespace vgui
