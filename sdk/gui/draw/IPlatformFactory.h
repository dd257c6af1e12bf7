#pragma once

#include "sdk/gui/base/CBaseObject.h"
#include "sdk/gui/base/CRect.h"
#include "sdk/gui/draw/IPlatformBitmap.h"
#include "sdk/gui/draw/IPlatformFont.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vgui {

class COffscreenContext;

// What the drawing layer needs from the platform: bitmaps, offscreen contexts and fonts.
class IPlatformFactory
{
public:
	virtual ~IPlatformFactory () = default;

	// A transparent bitmap of the given size in pixels.
	virtual SharedPointer<IPlatformBitmap> createBitmap (const CPoint& sizeInPixels) = 0;
	// A bitmap read from a PNG or JPEG file; null when the file is missing or unreadable.
	virtual SharedPointer<IPlatformBitmap> createBitmapFromPath (const std::string& path) = 0;
	virtual SharedPointer<IPlatformBitmap> createBitmapFromMemory (const void* data, size_t size) = 0;
	// A PNG file image kept encoded until the bitmap's pixels are first drawn or read (its size
	// comes from its header); null when the header is not a PNG's.
	virtual SharedPointer<IPlatformBitmap> createBitmapFromPNGWhenUsed (std::vector<uint8_t> png) = 0;
	// The bitmap as a PNG file image; empty on failure.
	virtual std::vector<uint8_t> createMemoryPNGRepresentation (IPlatformBitmap& bitmap) = 0;
	// An offscreen context of size (points) × scale factor pixels, cleared to transparent.
	virtual SharedPointer<COffscreenContext> createOffscreenContext (const CPoint& size, double scaleFactor) = 0;
	// The process's shared font engine.
	virtual IFontEngine& getFontEngine () = 0;
};

IPlatformFactory& getPlatformFactory ();

} // namespace vgui
