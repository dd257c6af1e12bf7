#pragma once

#include "sdk/gui/cairo/CairoFontEngine.h"
#include "sdk/gui/draw/IPlatformFactory.h"

namespace vgui {

// The platform factory on cairo image surfaces, PNG through cairo and fonts through Pango.
class CairoPlatformFactory : public IPlatformFactory
{
public:
	SharedPointer<IPlatformBitmap> createBitmap (const CPoint& sizeInPixels) override;
	SharedPointer<IPlatformBitmap> createBitmapFromPath (const std::string& path) override;
	SharedPointer<IPlatformBitmap> createBitmapFromMemory (const void* data, size_t size) override;
	SharedPointer<IPlatformBitmap> createBitmapFromPNGWhenUsed (std::vector<uint8_t> png) override;
	std::vector<uint8_t> createMemoryPNGRepresentation (IPlatformBitmap& bitmap) override;
	SharedPointer<COffscreenContext> createOffscreenContext (const CPoint& size, double scaleFactor) override;
	IFontEngine& getFontEngine () override;
};

} // namespace vgui
