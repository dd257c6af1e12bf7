/*
 * Hands out cairo-backed bitmaps and offscreen contexts, and the font engine, behind the
 * platform-neutral interface, leaving the work to the cairo classes. The factory keeps no state of
 * its own; it and the font engine are function-local statics, built on first use and shared by
 * later callers.
 */
#include "sdk/gui/cairo/CairoPlatformFactory.h"

#include "sdk/gui/cairo/CairoBitmap.h"
#include "sdk/gui/cairo/CairoDrawContext.h"

#include <cmath>
#include <utility>

namespace vgui {

SharedPointer<IPlatformBitmap> CairoPlatformFactory::createBitmap (const CPoint& sizeInPixels)
{
	// Fractional sizes round up so that the bitmap covers the whole area: 10.2 by 5 gives 11 by 5
	// pixels.
	return CairoBitmap::create (static_cast<int> (std::ceil (sizeInPixels.x)),
								static_cast<int> (std::ceil (sizeInPixels.y)));
}

SharedPointer<IPlatformBitmap> CairoPlatformFactory::createBitmapFromPath (const std::string& path)
{
	return CairoBitmap::createFromFile (path);
}

SharedPointer<IPlatformBitmap> CairoPlatformFactory::createBitmapFromMemory (const void* data, size_t size)
{
	return CairoBitmap::createFromMemory (data, size);
}

SharedPointer<IPlatformBitmap> CairoPlatformFactory::createBitmapFromPNGWhenUsed (std::vector<uint8_t> png)
{
	return CairoBitmap::createFromPNGWhenUsed (std::move (png));
}

std::vector<uint8_t> CairoPlatformFactory::createMemoryPNGRepresentation (IPlatformBitmap& bitmap)
{
	// A bitmap of another implementation fails the cast and gives an empty vector instead of an
	// error.
	auto* cairoBitmap = dynamic_cast<CairoBitmap*> (&bitmap);
	return cairoBitmap ? cairoBitmap->toPNG () : std::vector<uint8_t> {};
}

SharedPointer<COffscreenContext> CairoPlatformFactory::createOffscreenContext (const CPoint& size, double scaleFactor)
{
	return CairoOffscreenContext::create (size, scaleFactor);
}

IFontEngine& CairoPlatformFactory::getFontEngine ()
{
	static CairoFontEngine engine;
	return engine;
}

IPlatformFactory& getPlatformFactory ()
{
	static CairoPlatformFactory factory;
	return factory;
}

} // namespace vgui
